/*
 * Shows the closing of a range of days and two bar charts of recent discounted totals. The date
 * boxes hold the range: firstDay and lastDay read it in order, showDays sets it with the boxes'
 * signals blocked, and loadSummary reads it into ADOQuery1 for the grid, the status bar, printing
 * and the export. loadAll reopens the connection before reading the summary and both charts, so
 * the constructor only opens it and shows today. showBars fills a Chart that setUpChart built once
 * and picks the value axis step with wholeStep.
 */
#include "RjUnit.h"

#include "Clock.h"
#include "ClosingReport.h"
#include "Columns.h"
#include "Conventions.h"
#include "Export.h"
#include "Fonts.h"
#include "Forms.h"
#include "Handlers.h"
#include "Messages.h"
#include "PrintError.h"
#include "TillWindow.h"
#include "WindowSetup.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The value axis counts whole yuan: its step is 1, 2 or 5 times a power of ten, never
// below 1, so that no two labels read the same (a day of 3 yuan, or none, would
// otherwise give the labels 0 0 1 1 …).
double wholeStep(double highest) {
    // A step of at least a fifth of the highest value keeps the axis to about five labels, with 1
    // as the floor. Example: highest 1234 gives least 246.8 and power 100, so 100 and 200 are too
    // small and 500 is returned.
    const double least = std::max(highest / 5, 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= least)
            return m * power;
    }
    // This is reached when least is above five times its power: highest 4800 gives least 960 and
    // power 100, so the step is 1000.
    return 10 * power;
}

} // namespace

TRjForm::TRjForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 900, 640);

    const QFont font = pixelFont(QStringLiteral("宋体"), 15);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, Label2, DateEdit1, DateEdit2})
        w->setFont(font);
    const std::pair<QToolButton *, QStyle::StandardPixmap> buttons[] = {
        {SpeedButton2, QStyle::SP_ArrowForward},
        {SpeedButton1, QStyle::SP_BrowserReload},
        {SpeedButton3, QStyle::SP_FileIcon},
        {SpeedButton4, QStyle::SP_DialogSaveButton},
    };
    for (const auto &[button, picture] : buttons) {
        button->setFont(font);
        button->setIcon(style()->standardIcon(picture));
    }
    PageControl1->setFont(font);

    setUpChart(daily_, TabSheet1, QStringLiteral("近30天每天的折后金额"));
    setUpChart(monthly_, TabSheet2, QStringLiteral("近12个月每月的折后金额"));

    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TRjForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TRjForm::SpeedButton2Click);
    connectHandler(SpeedButton3, &QAbstractButton::clicked, this, &TRjForm::SpeedButton3Click);
    connectHandler(SpeedButton4, &QAbstractButton::clicked, this, &TRjForm::SpeedButton4Click);
    connectHandler(DateEdit1, &QDateEdit::dateChanged, this, &TRjForm::DateEditChange);
    connectHandler(DateEdit2, &QDateEdit::dateChanged, this, &TRjForm::DateEditChange);

    // Nothing of the records is read before the window is opened; the boxes show today.
    ADOConnection1.open();
    const QDate today = Clock::now().date();
    // showDays only fills the boxes; with their signals blocked, no DateEditChange reads the
    // closing here.
    showDays(today, today);
}

TRjForm::~TRjForm() = default;

void TRjForm::setUpChart(Chart &c, QWidget *page, const QString &title) {
    // The chart lives in its view, the series and axes in the chart, the bars in the
    // series.
    auto chart = std::make_unique<QChart>();
    // The chart stays owned by the unique_ptr until the view takes it below, so it is freed if an
    // earlier step throws; the series, bar set and axes are its children and go with it.
    c.chart = chart.get();
    c.chart->setTitle(title);
    c.chart->setTitleFont(pixelFont(QStringLiteral("宋体"), 15, true));
    c.chart->legend()->hide();
    c.chart->setAnimationOptions(QChart::NoAnimation);
    c.chart->setMargins(QMargins(4, 4, 4, 4));
    auto *series = new QBarSeries(c.chart);
    c.set = new QBarSet(QStringLiteral("折后"), series);
    c.set->setColor(QColor(66, 133, 204));
    series->append(c.set);
    series->setBarWidth(0.7);
    c.chart->addSeries(series);
    c.categories = new QBarCategoryAxis(c.chart);
    c.categories->setLabelsFont(pixelFont(QStringLiteral("宋体"), 12));
    c.chart->addAxis(c.categories, Qt::AlignBottom);
    series->attachAxis(c.categories);
    c.values = new QValueAxis(c.chart);
    c.values->setLabelsFont(pixelFont(QStringLiteral("宋体"), 12));
    c.values->setLabelFormat(QStringLiteral("%.0f"));
    // Dynamic ticks anchored at 0 fall on multiples of the interval that showBars sets, so the
    // labels read 0, step, 2·step …
    c.values->setTickType(QValueAxis::TicksDynamic);
    c.values->setTickAnchor(0);
    c.values->setTitleText(QStringLiteral("元"));
    c.values->setTitleFont(pixelFont(QStringLiteral("宋体"), 12));
    c.chart->addAxis(c.values, Qt::AlignLeft);
    series->attachAxis(c.values);

    c.view = new QChartView(chart.release(), page);
    c.view->setObjectName(page->objectName() + QStringLiteral("Chart"));
    c.view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.view);
}

void TRjForm::showBars(Chart &c, std::vector<Closing::Bar> bars, bool days) {
    QStringList labels;
    QList<qreal> values;
    qreal highest = 0;
    for (const Closing::Bar &b : bars) {
        // Days as "MM-dd", months as "yyyy-MM"; the labels of a category axis must differ.
        labels << (days ? b.label.mid(5) : b.label);
        // A non-finite total draws as 0, so highest, and with it the axis range, stays finite.
        const qreal v = std::isfinite(double(b.total)) ? qreal(b.total) : 0;
        values << v;
        highest = std::max(highest, v);
    }
    // The old bars are removed first, because appending alone would add to them.
    c.set->remove(0, c.set->count());
    c.set->append(values);
    c.categories->setCategories(labels);
    c.categories->setLabelsAngle(days ? -90 : 0);
    const double step = wholeStep(highest);
    c.values->setTickInterval(step);
    // The top is the first multiple of the step at or above the highest bar, and at least one
    // step. For example, 1234 with a step of 500 gives 1500, and an empty or all-zero chart gives
    // 0 to 1.
    c.values->setRange(0, std::max(1.0, std::ceil(highest / step)) * step);
    c.bars = std::move(bars);
}

QDate TRjForm::firstDay() const {
    // Either box may hold the earlier day, so min and max give the range in order.
    return std::min(DateEdit1->date(), DateEdit2->date());
}

QDate TRjForm::lastDay() const {
    return std::max(DateEdit1->date(), DateEdit2->date());
}

void TRjForm::showDays(QDate first, QDate last) {
    // Set by the program: no DateEditChange for each box.
    const QSignalBlocker blockFirst(DateEdit1);
    const QSignalBlocker blockLast(DateEdit2);
    // DateEdit1 gets the earlier day, so the boxes themselves are in order after the program sets
    // them.
    DateEdit1->setDate(std::min(first, last));
    DateEdit2->setDate(std::max(first, last));
}

void TRjForm::setDays(QDate first, QDate last) {
    showDays(first, last);
    loadSummary();
}

int TRjForm::execToday() {
    PageControl1->setCurrentIndex(0);
    // SpeedButton2Click puts today in the boxes and reads everything before the window shows.
    SpeedButton2Click();
    return exec();
}

void TRjForm::loadAll() {
    // Receipts other tills recorded since the last look count too.
    ADOConnection1.close();
    ADOConnection1.open();
    loadSummary();
    loadCharts();
}

void TRjForm::loadSummary() {
    // firstDay and lastDay read the boxes, so the grid and the status text name the same range.
    Closing::openSummary(ADOQuery1, firstDay(), lastDay());
    DBGridEh1->load(&ADOQuery1);
    StatusBar1->showMessage(QStringLiteral("%1 的日结，读取于 %2")
                                .arg(Closing::daysText(firstDay(), lastDay()), timeText()));
}

void TRjForm::loadCharts() {
    const QDate today = Clock::now().date();
    // The charts end at today, whatever days the boxes show.
    showBars(daily_, Closing::dailyTotals(ADOConnection1, today, chartDays), true);
    showBars(monthly_, Closing::monthlyTotals(ADOConnection1, today, chartMonths), false);
}

void TRjForm::SpeedButton1Click() {
    loadAll();
}

void TRjForm::SpeedButton2Click() {
    const QDate today = Clock::now().date();
    showDays(today, today);
    loadAll();
}

void TRjForm::DateEditChange() {
    loadSummary();
}

void TRjForm::SpeedButton3Click() {
    // What is printed is what the window shows, read again just before.
    loadSummary();
    const int paper = forms().till->receiptPaperWidth();
    // Only 0 refuses to print; 58 prints on 58 mm paper and any other value on 76 mm.
    if (paper == 0)
        throw PrintError(QStringLiteral("主窗口的打印宽度不是 58 或 76，无法打印日结单"));
    ADOQuery2.close();
    ADOQuery2.setSql(sqlText(Sql::PrintContent));
    ADOQuery2.open();
    ADOQuery2.first();
    const QString shop = ADOQuery2.fieldText(Columns::shopName);
    ClosingReport::make(paper == 58 ? ReceiptWidth::Mm58 : ReceiptWidth::Mm76, shop, ADOQuery1,
                        Clock::now())
        ->print();
}

void TRjForm::SpeedButton4Click() {
    const QString chosen = ExportDialog::chooseFile(this);
    if (chosen.isEmpty())
        return;
    // The export writes the closing read afresh for the boxes' days, not what was loaded before
    // the dialog.
    loadSummary();
    // The figures go into the sheet as numbers; the names and times as text.
    const QStringList numbers = {Columns::receiptCount, Columns::quantity, Columns::amount,
                                 Columns::discounted};
    // exportFileName always appends ".xls", so "closing" becomes "closing.xls". The message
    // follows only a true result, and a failure throws past it.
    if (exportList(ADOQuery1, exportFileName(chosen), {}, numbers))
        Messages::show(this, QStringLiteral("成功导出全部数据!"), Messages::Icon::None);
}
