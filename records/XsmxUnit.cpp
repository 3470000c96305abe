/*
 * The details dialog shows one receipt's lines in a windowed grid with a footer. execFor reopens
 * the connection, remembers the number and loads the lines. On showing, the title is taken from
 * the statistics window's Edit1, and the pop-up item N1 reprints the remembered receipt.
 */
#include "XsmxUnit.h"

#include "Columns.h"
#include "Forms.h"
#include "Handlers.h"
#include "Messages.h"
#include "RecordsForms.h"
#include "SalesRecords.h"
#include "SqlTexts.h"
#include "TillWindow.h"
#include "WindowSetup.h"
#include "XstjUnit.h"

#include <QMenu>

TXsmxForm::TXsmxForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 901, 559);
    DBGridEh1->setColumns({
        {QStringLiteral("序号"), QString(), 50},
        {QStringLiteral("客户"), Columns::customer, 100},
        {QStringLiteral("电话"), Columns::phone, 120},
        {QStringLiteral("品名"), Columns::goodsName, 200},
        {QStringLiteral("单价"), Columns::price, 70, GridColumn::Number},
        {QStringLiteral("数量"), Columns::quantity, 80, GridColumn::Number, true},
        {QStringLiteral("金额"), Columns::amount, 105, GridColumn::Number, true},
        {QStringLiteral("折后"), Columns::discounted, 105, GridColumn::Number, true},
    });
    DBGridEh1->setNumberEmptyRows(false);
    DBGridEh1->setFitColumnsToWidth(true);
    DBGridEh1->setFooterVisible(true);
    // The list reads only the rows in view: its cost does not grow with the history.
    ADOQuery1.setWindowed(true);
    DBGridEh1->setQuery(&ADOQuery1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(N1);
    addAction(N1); // Ctrl+P anywhere in the window
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(at));
    });
    connectHandler(N1, &QAction::triggered, this, &TXsmxForm::N1Click);

    // The lines are loaded by the statistics window before every showing; nothing of
    // the (long) history of lines is read at start-up.
    ADOConnection1.open();
    ADOQuery1.setSql(sqlText(Sql::Lines));
}

int TXsmxForm::execFor(const std::optional<QString> &number) {
    // The connection is reopened so each showing reads the lines afresh.
    ADOConnection1.close();
    ADOConnection1.open();
    // The number is kept for N1Click; without a number it stays empty and the list opens empty.
    opened_ = number;
    loadReceiptLines(ADOQuery1, number);
    return exec();
}

void TXsmxForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    runHandler(this, [this] { FormShow(); });
}

void TXsmxForm::FormShow() {
    // The title uses the statistics window's Edit1, which its double click sets just before
    // execFor; an empty number leaves only the label.
    setWindowTitle(QStringLiteral("单号：") + recordsForms().xstj->openedReceiptNumber());
}

void TXsmxForm::N1Click() {
    if (!opened_) {
        Messages::show(this, QStringLiteral("没有可重打的小票！"), Messages::Icon::Warning);
        return;
    }
    // The copy is of the receipt whose lines were opened, not of a grid row.
    forms().till->printReceiptCopy(*opened_);
}
