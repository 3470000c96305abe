#pragma once

#include "Database.h"
#include "Ledger.h"
#include "SqlTexts.h"
#include "TillWindow.h"
#include "ui_MainUnit.h"

#include <QWidget>
#include <array>
#include <optional>
#include <utility>

class QLabel;
class QTimer;
class ReceiptForm;
enum class ReceiptVariant;
enum class ReceiptWidth;

// The cashier's window: receipt number, clock, customer and phone, the entry line,
// the lines of the current sale, the totals and payment, printing and the way to the
// settings and the sales records. It is the application's main window.
class TMainForm : public QWidget, private Ui::TMainForm, public TillWindow {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TMainForm::CheckBox1;
    using Ui::TMainForm::CheckBox2;
    using Ui::TMainForm::CheckBox3;
    using Ui::TMainForm::ComboBox1;
    using Ui::TMainForm::ComboBox2;
    using Ui::TMainForm::ComboBox3;
    using Ui::TMainForm::ComboBox4;
    using Ui::TMainForm::ComboBox5;
    using Ui::TMainForm::ComboBox6;
    using Ui::TMainForm::DBGridEh1;
    using Ui::TMainForm::Edit1;
    using Ui::TMainForm::Edit10;
    using Ui::TMainForm::Edit11;
    using Ui::TMainForm::Edit12;
    using Ui::TMainForm::Edit2;
    using Ui::TMainForm::Edit3;
    using Ui::TMainForm::Edit4;
    using Ui::TMainForm::Edit5;
    using Ui::TMainForm::Edit6;
    using Ui::TMainForm::Edit9;
    using Ui::TMainForm::Label13;
    using Ui::TMainForm::Label14;
    using Ui::TMainForm::Label15;
    using Ui::TMainForm::Memo1;
    using Ui::TMainForm::SpeedButton1;
    using Ui::TMainForm::SpeedButton2;
    using Ui::TMainForm::SpeedButton3;
    using Ui::TMainForm::SpeedButton4;
    using Ui::TMainForm::SpeedButton5;
    using Ui::TMainForm::SpeedButton6;
    using Ui::TMainForm::SpeedButton7;
    using Ui::TMainForm::SpeedButton9;
    using Ui::TMainForm::StatusBar1;

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Text of a status bar panel (0: web address, 1: permission, 2: hot keys).
    void setStatusPanel(int panel, const QString &text);
    QString statusPanel(int panel) const;

    // What the other windows ask of this one.
    // The goods list of the entry line (ComboBox1), filled from the goods table again.
    void refillGoodsList() override;
    // The cashier list (ComboBox6), filled from the users table again.
    void refillCashierList() override;
    // The shop name and remarks (Edit5, Memo1) as the settings window saved them.
    void showPrintContent(const QString &shopName, const QString &remarks) override;
    // The width box (ComboBox5): 58, 76 or 0.
    int receiptPaperWidth() const override;
    // A copy of a recorded receipt, in the variant of CheckBox2 and CheckBox3.
    void printReceiptCopy(const QString &number) override;
    // The receipt number is editable for an administrator only; shop name and remarks
    // are shown, never edited here.
    void applyPermission(bool admin);
    // The login: the lines a previous run left unprinted are dropped.
    void dropLeftoverSale();
    // The login succeeded: the cashier box and the status bar show who and with which
    // permission (the web address in the first panel).
    void showLoggedIn(const QString &cashier, const QString &permission);

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1}; // spxx
    Query ADOQuery2{ADOConnection1}; // xsxx
    Query ADOQuery3{ADOConnection1}; // dynr
    Query ADOQuery4{ADOConnection1}; // xstj
    Query ADOQuery5{ADOConnection1}; // xsmx
    Query ADOQuery6{ADOConnection1}; // id
    Query ADOQuery7{ADOConnection1}; // username
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    // A sale with lines not yet printed is closed only when the cashier confirms.
    void closeEvent(QCloseEvent *event) override;
    // The paid box selects its text when it gets the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void Timer1Timer();
    // The hot key F1: the help file from the data directory.
    void HelpKeyPressed();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void ComboBox5Change();
    void ComboBox3Change();
    void SpeedButton1Click();
    void SpeedButton7Click();

    // Entry line
    void ComboBox1Click();
    void Edit3KeyUp();
    void Edit4KeyUp();
    void ComboBox2KeyUp();
    void ComboBox2Click();
    void SpeedButton9Click();

    // Current sale
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void DBGridEh1CellClick();
    // The Delete key on the sale grid: 删除 for the selected line.
    void DBGridEh1DeleteKey();
    void ComboBox4KeyUp();
    void ComboBox4Change();

    // Printing
    void SpeedButton6Click();
    void SpeedButton5Click();

private:
    // Each query with the SQL text it is opened with.
    std::array<std::pair<Query *, Sql>, 7> baseQueries();
    void lineRecompute();
    void setPaidText(const QString &text);
    void resetEntryLine(bool amountsToo);
    void mainReconnect();
    void settingsReconnect();
    bool entryComplete() const;
    SaleEntry enteredLine() const;
    void warnEmptyFields();
    void totalsRefresh();
    // Printing: the variant the two switches choose (none for phone without customer),
    // one receipt form filled and printed, the recorded sale cleared.
    std::optional<ReceiptVariant> chosenVariant() const;
    void printReceipt(ReceiptForm &form, ReceiptWidth width, int copies, const ReceiptRecord &sale);
    // The receipt row and its customer fields as the print action records them.
    ReceiptRecord receiptRecord() const;
    // After the records are committed: totals, paid, change and customer emptied, the
    // next receipt number reserved (the box left empty when that fails).
    void clearRecordedSale();

    // Selling by keys (MainKeys.cpp): the keys of the entry line, the paid box and the
    // sale grid, the tab order and the keys of the buttons.
    void setupSellingKeys();
    // Enter in a box of the entry line: 修改 while a line is being changed, otherwise
    // 添加; in an empty goods name box of a sale with lines, the way to the paid box.
    void entryLineEnter(QWidget *box);
    // The paid box with its amount selected, so that typing replaces it.
    void goToPaid();
    // The sale grid with a line selected (F2), and back to the goods name.
    void goToGrid();
    // Enter on the grid: the selected line into the entry line, to be changed.
    void chooseLineForChange();
    // Whether a line is being changed: 修改 is enabled and the entry line says which.
    bool changingLine() const;
    // Enters or leaves the change of the current line: the buttons and the note
    // beside the entry line follow (the grid shows the line selected).
    void setChangeState(bool changing);
    // Esc: the change of a line is given up; the entry line is empty as after 添加.
    void leaveChangeState();
    // After a printed sale: no line is being changed, the goods name has the focus.
    void readyForNextSale();
    // The note under the goods name: the line being changed and what the last price
    // lookup found missing.
    void showEntryNote();
    void setLookupNote(const QString &text);

    void showTotalQuantity(const QString &text);
    void fitToControls();
    void fitToScreen();
    void writeSettings(std::initializer_list<std::pair<QString, const char *>> values);

    std::array<QLabel *, 3> statusPanels_{};
    QLabel *entryNote_ = nullptr;
    int changeRow_ = -1; // 0-based row being changed, -1 when none
    QString lookupNote_;
    QRect quantityLabel_; // the total quantity label as the form places it
    bool shown_ = false;
    // The goods table as it stood when the goods list was last filled from it.
    TableStamp goodsListStamp_;
};
