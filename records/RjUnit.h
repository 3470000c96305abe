#pragma once

#include "ui_RjUnit.h"

#include "ClosingQueries.h"
#include "Database.h"

#include <QDate>
#include <QDialog>
#include <vector>

class QBarSet;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QValueAxis;

// 日结: the day's closing. For a chosen day (or days) the receipts per cashier and in
// total: receipts, quantity, amount, discounted amount, the first and last receipt; and
// bar charts of the discounted totals of the last 30 days and the last 12 months. The
// closing prints on the receipt printer and exports to a spreadsheet file.
class TRjForm : public QDialog, private Ui::TRjForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TRjForm::DateEdit1;
    using Ui::TRjForm::DateEdit2;
    using Ui::TRjForm::DBGridEh1;
    using Ui::TRjForm::PageControl1;
    using Ui::TRjForm::SpeedButton1;
    using Ui::TRjForm::SpeedButton3;
    using Ui::TRjForm::SpeedButton4;

    explicit TRjForm(QWidget *parent = nullptr);
    ~TRjForm() override;

    // The statistics window's 日结: the closing of today read, the window opened modally.
    int execToday();
    // Reads the closing of the days the date boxes show, and the charts up to today.
    void loadAll();

    // The days the date boxes choose (the first not after the last).
    QDate firstDay() const;
    QDate lastDay() const;
    void setDays(QDate first, QDate last);

    // The bars each chart shows now.
    const std::vector<Closing::Bar> &dailyBars() const { return daily_.bars; }
    const std::vector<Closing::Bar> &monthlyBars() const { return monthly_.bars; }
    QChartView *dailyChart() const { return daily_.view; }
    QChartView *monthlyChart() const { return monthly_.view; }

    // The length of the charts.
    static constexpr int chartDays = 30;
    static constexpr int chartMonths = 12;

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1}; // the closing: a row per cashier, then the row of all
    Query ADOQuery2{ADOConnection1}; // dynr: the shop name of the printed closing

private slots:
    void SpeedButton1Click(); // 刷新: the records read again
    void SpeedButton2Click(); // 今天
    void SpeedButton3Click(); // 打印
    void SpeedButton4Click(); // 导出
    void DateEditChange();    // another day chosen

private:
    struct Chart {
        QChartView *view = nullptr;
        QChart *chart = nullptr;
        QBarSet *set = nullptr;
        QBarCategoryAxis *categories = nullptr;
        QValueAxis *values = nullptr;
        std::vector<Closing::Bar> bars;
    };
    void setUpChart(Chart &chart, QWidget *page, const QString &title);
    void showBars(Chart &chart, std::vector<Closing::Bar> bars, bool days);
    // Shows the days in the date boxes without reading the closing.
    void showDays(QDate first, QDate last);
    void loadSummary();
    void loadCharts();

    Chart daily_;
    Chart monthly_;
};
