/*
 * The statistics dialog lists the receipts, and every action of its buttons is also in the grid's
 * pop-up menu. It reaches the other records windows through recordsForms: the query window narrows
 * this list, a double click opens the current receipt's lines, and 日结 opens the closing. The
 * export writes the list with a progress dialog and writes the grid's number columns as numbers.
 * Delete asks first and is enabled only for an administrator.
 */
#include "XstjUnit.h"

#include "Columns.h"
#include "Conventions.h"
#include "Export.h"
#include "Fonts.h"
#include "Forms.h"
#include "Handlers.h"
#include "Ledger.h"
#include "Messages.h"
#include "RecordsForms.h"
#include "RjUnit.h"
#include "SalesRecords.h"
#include "TillWindow.h"
#include "WindowSetup.h"
#include "XscxUnit.h"
#include "XsmxUnit.h"

#include <QCoreApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QStyle>

TXstjForm::TXstjForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 717, 514);

    const QFont font = pixelFont(QStringLiteral("宋体"), 15);
    const std::pair<QToolButton *, QStyle::StandardPixmap> buttons[] = {
        {SpeedButton1, QStyle::SP_FileDialogContentsView},
        {SpeedButton3, QStyle::SP_BrowserReload},
        {SpeedButton2, QStyle::SP_DialogSaveButton},
        {SpeedButton4, QStyle::SP_TrashIcon},
    };
    for (const auto &[button, picture] : buttons) {
        button->setFont(font);
        button->setIcon(style()->standardIcon(picture));
    }
    SpeedButton5->setFont(font);
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    DBGridEh1->setColumns({
        {QStringLiteral("序号"), QString(), 50},
        {QStringLiteral("单号"), Columns::number, 90},
        {QStringLiteral("时间"), Columns::time, 155},
        {QStringLiteral("数量"), Columns::quantity, 60, GridColumn::Number, true},
        {QStringLiteral("金额"), Columns::amount, 100, GridColumn::Number, true},
        {QStringLiteral("折后"), Columns::discounted, 100, GridColumn::Number, true},
        {QStringLiteral("收银员"), Columns::cashier, 90},
    });
    DBGridEh1->setNumberEmptyRows(false);
    // Ten years of a busy shop number their receipts in seven digits.
    DBGridEh1->setWidestText(0, QStringLiteral("0000000"));
    // Receipt numbers are sized for fourteen digits, and times for a full date and time of day.
    DBGridEh1->setWidestText(1, QStringLiteral("00000000000000"));
    DBGridEh1->setWidestText(2, QStringLiteral("0000-00-00 00:00:00"));
    DBGridEh1->setFitColumnsToWidth(true);
    DBGridEh1->setDoubleClickAnywhere(true);
    DBGridEh1->setFooterVisible(true);
    // The list reads only the rows in view: its cost does not grow with the history.
    ADOQuery1.setWindowed(true);
    DBGridEh1->setQuery(&ADOQuery1);

    suiPopupMenu1 = new QMenu(this);
    suiPopupMenu1->setObjectName(QStringLiteral("suiPopupMenu1"));
    suiPopupMenu1->addAction(N1);
    suiPopupMenu1->addAction(N2);
    // addSeparator returns the separators as actions; they are kept and named so they can be found
    // like the other items.
    N3 = suiPopupMenu1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    suiPopupMenu1->addAction(N4);
    N5 = suiPopupMenu1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    suiPopupMenu1->addAction(N6);
    N7 = suiPopupMenu1->addSeparator();
    N7->setObjectName(QStringLiteral("N7"));
    suiPopupMenu1->addAction(N8);
    suiPopupMenu1->addAction(N9);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        suiPopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(at));
    });

    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TXstjForm::SpeedButton1Click);
    connectHandler(SpeedButton3, &QAbstractButton::clicked, this, &TXstjForm::SpeedButton3Click);
    connectHandler(SpeedButton4, &QAbstractButton::clicked, this, &TXstjForm::SpeedButton4Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TXstjForm::SpeedButton2Click);
    // Each menu item runs the operation of the button with its caption.
    connectHandler(N1, &QAction::triggered, this, &TXstjForm::SpeedButton1Click);
    connectHandler(N2, &QAction::triggered, this, &TXstjForm::SpeedButton3Click);
    connectHandler(N4, &QAction::triggered, this, &TXstjForm::SpeedButton2Click);
    connectHandler(N6, &QAction::triggered, this, &TXstjForm::SpeedButton4Click);
    connectHandler(DBGridEh1, &DataGrid::gridDoubleClicked, this, &TXstjForm::DBGridEh1DblClick);
    connectHandler(SpeedButton5, &QAbstractButton::clicked, this, &TXstjForm::SpeedButton5Click);
    connectHandler(N9, &QAction::triggered, this, &TXstjForm::SpeedButton5Click);
    connectHandler(N8, &QAction::triggered, this, &TXstjForm::N8Click);

    // The main window loads the list before every showing; nothing of the (long)
    // history of receipts is read at start-up.
    ADOConnection1.open();
    ADOQuery1.setSql(sqlText(Sql::Receipts));
}

int TXstjForm::execOldestFirst() {
    loadOldestFirst();
    return exec();
}

void TXstjForm::loadOldestFirst() {
    // The list is read through reconnect with the oldest-first text; 刷新 below uses the plain
    // receipts text instead.
    reconnect(ADOConnection1, {{&ADOQuery1, Sql::ReceiptsByTime}});
}

void TXstjForm::narrowList(const QString &column, const QString &text) {
    // The match is by containment, so "12" keeps every receipt whose chosen column contains "12".
    likeLookup(ADOQuery1, Tables::receipts, column, text);
}

QString TXstjForm::openedReceiptNumber() const {
    // Edit1 is set by each double click, so this is the number opened last, empty when that row
    // had none.
    return Edit1->text();
}

void TXstjForm::applyPermission(bool admin) {
    SpeedButton4->setEnabled(admin);
    // N6 runs the same delete as SpeedButton4, so both are switched together.
    N6->setEnabled(admin);
}

void TXstjForm::SpeedButton1Click() {
    // The query window calls narrowList on this window when it accepts.
    recordsForms().xscx->execQuery();
}

void TXstjForm::SpeedButton3Click() {
    reconnect(ADOConnection1, {{&ADOQuery1, Sql::Receipts}});
}

void TXstjForm::SpeedButton4Click() {
    // A closed or empty list asks nothing and deletes nothing.
    if (!ADOQuery1.isOpen() || ADOQuery1.isEmpty())
        return;
    if (!Messages::show(this, QStringLiteral("确定要删除选中的销售信息？"), Messages::Icon::Warning,
                        Messages::Buttons::OkCancel))
        return;
    SalesLedger(ADOConnection1).deleteReceipt(ADOQuery1);
}

QStringList TXstjForm::exportedNumbers() const {
    QStringList fields;
    // Here these are quantity, amount and discounted; the receipt number and the cashier stay text
    // in the sheet.
    for (const GridColumn &column : DBGridEh1->columns()) {
        if (column.display == GridColumn::Number)
            fields << column.field;
    }
    return fields;
}

void TXstjForm::SpeedButton2Click() {
    const QString chosen = ExportDialog::chooseFile(this);
    if (chosen.isEmpty())
        return;
    // Shown only when the export takes a while; the window stays alive meanwhile.
    QProgressDialog progress(QStringLiteral("正在导出销售数据……"), QStringLiteral("取消"), 0,
                             ADOQuery1.recordCount() + 1, this);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only after 500 ms, so a short export shows none.
    progress.setMinimumDuration(500);
    const bool done = exportList(
        ADOQuery1, exportFileName(chosen),
        [&progress](int step, int steps) {
            // The maximum is set from what exportList reports, the rows plus one step for the
            // file, even if recordCount differed.
            progress.setMaximum(steps);
            progress.setValue(step);
            // Until the dialog shows (and keeps the window from input), no click may reach
            // the window in the middle of the export: another export, a delete.
            QCoreApplication::processEvents(
                progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            // A cancel makes exportList stop and return false, so no success message follows.
            return !progress.wasCanceled();
        },
        exportedNumbers());
    // reset hides the dialog before the message box. A throw from exportList skips this line, and
    // the local dialog is destroyed as the stack unwinds.
    progress.reset();
    if (done)
        Messages::show(this, QStringLiteral("成功导出全部数据!"), Messages::Icon::None);
}

void TXstjForm::DBGridEh1DblClick() {
    const std::optional<QString> number = currentReceiptNumber(ADOQuery1);
    // Edit1 is set before the details open, since their title reads it; a row without a number
    // leaves it empty and opens an empty list.
    Edit1->setText(number.value_or(QString()));
    recordsForms().xsmx->execFor(number);
}

void TXstjForm::SpeedButton5Click() {
    // The closing opens on today's range, not on this list's receipts.
    recordsForms().rj->execToday();
}

void TXstjForm::N8Click() {
    const std::optional<QString> number = currentReceiptNumber(ADOQuery1);
    // A row without a number cannot be reprinted.
    if (!number) {
        Messages::show(this, QStringLiteral("请先选中要重打的小票！"), Messages::Icon::Warning);
        return;
    }
    forms().till->printReceiptCopy(*number);
}
