#pragma once

#include "ui_XstjUnit.h"

#include "Database.h"

#include <QDialog>

class QMenu;

// 销售统计: the printed receipts with their sums; the way to the query window, the
// details of a receipt, deleting and the spreadsheet export.
class TXstjForm : public QDialog, private Ui::TXstjForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TXstjForm::DBGridEh1;
    using Ui::TXstjForm::Edit1;
    using Ui::TXstjForm::N1;
    using Ui::TXstjForm::N2;
    using Ui::TXstjForm::N4;
    using Ui::TXstjForm::N6;
    using Ui::TXstjForm::N8;
    using Ui::TXstjForm::N9;
    using Ui::TXstjForm::SpeedButton1;
    using Ui::TXstjForm::SpeedButton2;
    using Ui::TXstjForm::SpeedButton3;
    using Ui::TXstjForm::SpeedButton4;
    using Ui::TXstjForm::SpeedButton5;

    explicit TXstjForm(QWidget *parent = nullptr);

    // The main window's 统计: the list read again, oldest receipt first, and the
    // window opened modally.
    int execOldestFirst();
    // The same without opening the window: the list read again, oldest first.
    void loadOldestFirst();
    // The query window's choice: the list narrowed to the receipts whose `column`
    // (单号 or 收银员) contains `text`.
    void narrowList(const QString &column, const QString &text);
    // The receipt number whose details were opened last (Edit1 keeps it).
    QString openedReceiptNumber() const;
    // Deleting receipts is for an administrator only.
    void applyPermission(bool admin);

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1}; // xstj: the list

    // The grid's pop-up menu: N1 查询, N2 刷新, N3 —, N4 导出, N5 —, N6 删除, N7 —,
    // N8 重打小票, N9 日结.
    QMenu *suiPopupMenu1 = nullptr;
    QAction *N3 = nullptr;
    QAction *N5 = nullptr;
    QAction *N7 = nullptr;

private slots:
    void SpeedButton1Click(); // 查询
    void SpeedButton3Click(); // 刷新
    void SpeedButton4Click(); // 删除
    void SpeedButton2Click(); // 导出
    void DBGridEh1DblClick(); // the lines of the current receipt
    void SpeedButton5Click(); // 日结
    void N8Click();           // 重打小票: a copy of the current receipt

private:
    // The fields the export writes as numbers: the grid's number columns.
    QStringList exportedNumbers() const;
};
