#pragma once

#include "ui_XtUnit.h"

#include "Database.h"

#include <QDialog>

class BackupTab;
class PrinterTab;

// 系统设置: the users, the goods with their prices, the print content, the receipt
// printer and the copies of the data.
class TXtForm : public QDialog, private Ui::TXtForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TXtForm::DBGridEh1;
    using Ui::TXtForm::DBGridEh2;
    using Ui::TXtForm::Edit1;
    using Ui::TXtForm::Memo1;
    using Ui::TXtForm::PageControl1;
    using Ui::TXtForm::SpeedButton1;
    using Ui::TXtForm::SpeedButton2;
    using Ui::TXtForm::SpeedButton3;
    using Ui::TXtForm::SpeedButton4;
    using Ui::TXtForm::SpeedButton5;
    using Ui::TXtForm::SpeedButton6;
    using Ui::TXtForm::SpeedButton7;
    using Ui::TXtForm::SpeedButton8;
    using Ui::TXtForm::TabSheet1;
    using Ui::TXtForm::TabSheet2;
    using Ui::TXtForm::TabSheet3;

    explicit TXtForm(QWidget *parent = nullptr);

    // The main window's 设置: the window opens modally on the users tab.
    int execOnUsersTab();

    // Re-makes the connection and opens the users, goods and print-content queries
    // again, after another window has written users or goods.
    void reconnectData();
    // The same when the window is showing; a hidden window reconnects when it is next
    // shown instead, so a line added at the till does not re-read the goods table for
    // grids nobody looks at.
    void reconnectWhenSeen();

    // Every closing (title bar, Escape) hides the window and refreshes the main
    // window's goods and cashier lists.
    void done(int result) override;

    // The print content, the printer, a copy of the data and adding or deleting users
    // are for an administrator only.
    void applyPermission(bool admin);
    // The users list positioned on the user that the modify-user dialog changes.
    Query &currentUserRow();
    // The goods list positioned on the goods that the modify-goods dialog changes.
    Query &currentGoodsRow();

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1}; // username
    Query ADOQuery2{ADOConnection1}; // spxx
    Query ADOQuery3{ADOConnection1}; // dynr

    // 打印机, the fourth tab: the receipt printer (PrinterTab.h).
    PrinterTab *TabSheet4 = nullptr;
    // 备份, the fifth: the daily copies and a copy made now (BackupTab.h).
    BackupTab *TabSheet5 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool stale_ = false; // written by another window since the last reconnect
    void FormCreate();
    void FormClose();
    void SpeedButton1Click(); // add user
    void SpeedButton2Click(); // modify user (also a double click on the users grid)
    void SpeedButton3Click(); // delete user
    void SpeedButton4Click(); // add goods
    void SpeedButton5Click(); // modify goods (also a double click on the goods grid)
    void SpeedButton6Click(); // delete goods
    void SpeedButton7Click(); // save print content
    void SpeedButton8Click(); // permission explanation
};
