/*
 * The settings window, with tabs for users, goods, print content, printer and backup. It opens one
 * connection with three queries: users, goods and print content. The two grids browse the first
 * two, and the shop name and remarks edit the third. The add and modify dialogs work on the
 * current rows through currentUserRow, currentGoodsRow and reconnectData. Data changed elsewhere
 * while the window is hidden is marked stale_ and re-read on the next show. Closing refreshes the
 * till's goods and cashier lists.
 */
#include "XtUnit.h"

#include "AdminForms.h"
#include "AdminRules.h"
#include "BackupTab.h"
#include "Columns.h"
#include "Conventions.h"
#include "Fonts.h"
#include "FormLook.h"
#include "Forms.h"
#include "Handlers.h"
#include "Messages.h"
#include "PrinterTab.h"
#include "QxsmUnit.h"
#include "SptjUnit.h"
#include "SpxgUnit.h"
#include "TillWindow.h"
#include "WindowSetup.h"
#include "YhtjUnit.h"
#include "YhxgUnit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The picture of the permission button: a person with a key, 80 × 80 pixels.
QPixmap personWithKey() {
    // Filled transparent first so the corners outside the drawing show the button's background.
    QPixmap pixmap(80, 80);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The person: head and shoulders.
    p.setPen(QPen(QColor(40, 70, 130), 2));
    p.setBrush(QColor(90, 140, 210));
    QPainterPath body;
    body.moveTo(8, 74);
    body.cubicTo(8, 50, 20, 44, 32, 44);
    body.cubicTo(44, 44, 56, 50, 56, 74);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(250, 215, 175));
    p.drawEllipse(QPointF(32, 28), 13, 14);
    // The key: a ring and a bit, in gold.
    p.setPen(QPen(QColor(150, 110, 10), 2));
    p.setBrush(QColor(240, 190, 40));
    p.drawEllipse(QPointF(62, 48), 9, 9);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(62, 48), 3, 3);
    p.setBrush(QColor(240, 190, 40));
    p.drawRect(QRectF(59, 56, 6, 20));
    p.drawRect(QRectF(65, 66, 6, 4));
    p.drawRect(QRectF(65, 72, 5, 4));
    return pixmap;
}

} // namespace

TXtForm::TXtForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 454, 356);
    useSongFont(this);
    SpeedButton8->setIcon(QIcon(personWithKey()));
    Memo1->setFont(pixelFont(QStringLiteral("宋体"), 13));
    paintRed(Label1);
    paintRed(Label2);
    // The printer and backup tabs follow the designer's tabs. Captions are fitted only after both
    // are added, so all five are measured.
    TabSheet4 = new PrinterTab(PageControl1);
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet4, QStringLiteral("打印机"));
    TabSheet5 = new BackupTab(PageControl1);
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    PageControl1->addTab(TabSheet5, QStringLiteral("备份"));
    fitTabCaptions(PageControl1);

    // A column with an empty field name holds row numbers (序号); the numbers are widths in pixels.
    DBGridEh1->setColumns({{QStringLiteral("序号"), QString(), 50},
                           {QStringLiteral("用户名"), Columns::userName, 135},
                           {QStringLiteral("权限"), Columns::permission, 130}});
    DBGridEh1->setNumberEmptyRows(true);
    DBGridEh1->setFitColumnsToWidth(true);
    DBGridEh2->setColumns({{QStringLiteral("序号"), QString(), 50},
                           {QStringLiteral("品名"), Columns::goodsName, 175},
                           {QStringLiteral("单价"), Columns::price, 90, GridColumn::Number}});
    DBGridEh2->setNumberEmptyRows(false);
    DBGridEh2->setFitColumnsToWidth(true);

    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TXtForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TXtForm::SpeedButton2Click);
    // Double-clicking a user or a goods row does the same as its modify button.
    connectHandler(DBGridEh1, &DataGrid::gridDoubleClicked, this, &TXtForm::SpeedButton2Click);
    connectHandler(SpeedButton3, &QAbstractButton::clicked, this, &TXtForm::SpeedButton3Click);
    connectHandler(SpeedButton4, &QAbstractButton::clicked, this, &TXtForm::SpeedButton4Click);
    connectHandler(SpeedButton5, &QAbstractButton::clicked, this, &TXtForm::SpeedButton5Click);
    connectHandler(DBGridEh2, &DataGrid::gridDoubleClicked, this, &TXtForm::SpeedButton5Click);
    connectHandler(SpeedButton6, &QAbstractButton::clicked, this, &TXtForm::SpeedButton6Click);
    connectHandler(SpeedButton7, &QAbstractButton::clicked, this, &TXtForm::SpeedButton7Click);
    connectHandler(SpeedButton8, &QAbstractButton::clicked, this, &TXtForm::SpeedButton8Click);

    // Errors while the window is created end the start-up: not caught here.
    FormCreate();
}

void TXtForm::FormCreate() {
    // The connection opens before the queries, and the grids get their queries only once the
    // queries are open.
    ADOConnection1.open();
    ADOQuery1.setSql(sqlText(Sql::Users));
    ADOQuery2.setSql(sqlText(Sql::Goods));
    ADOQuery3.setSql(sqlText(Sql::PrintContent));
    ADOQuery1.open();
    ADOQuery2.open();
    ADOQuery3.open();
    DBGridEh1->setQuery(&ADOQuery1);
    DBGridEh2->setQuery(&ADOQuery2);

    // The shop name and remarks come from the print-content query's current row.
    Edit1->setText(ADOQuery3.fieldText(Columns::shopName));
    Memo1->setPlainText(ADOQuery3.fieldText(Columns::remarks));
}

int TXtForm::execOnUsersTab() {
    PageControl1->setCurrentWidget(TabSheet1);
    return exec();
}

void TXtForm::reconnectData() {
    // Cleared first, so a reconnect that throws is not retried on every show.
    stale_ = false;
    reconnect(
        ADOConnection1,
        {{&ADOQuery1, Sql::Users}, {&ADOQuery2, Sql::Goods}, {&ADOQuery3, Sql::PrintContent}});
}

void TXtForm::reconnectWhenSeen() {
    // While hidden, the reconnect is put off to showEvent, so the grids are not re-read unseen.
    if (isVisible())
        reconnectData();
    else
        stale_ = true;
}

void TXtForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (stale_)
        runHandler(this, [this] { reconnectData(); });
}

void TXtForm::done(int result) {
    QDialog::done(result);
    // The till's lists are refreshed after every close, accepted or rejected, and after the dialog
    // has finished closing.
    runHandler(this, [this] { FormClose(); });
}

void TXtForm::applyPermission(bool admin) {
    // Other handlers read these states back: SpeedButton2Click reads the add button's enabled
    // state, and SpeedButton7Click reads the shop name's read-only state.
    setEditable(Edit1, admin);
    setEditable(Memo1, admin);
    SpeedButton1->setEnabled(admin);
    SpeedButton3->setEnabled(admin);
    TabSheet4->setEditable(admin);
    TabSheet5->setEditable(admin);
}

Query &TXtForm::currentUserRow() {
    // The current row is the query's own cursor, the row selected in the users grid.
    return ADOQuery1;
}

Query &TXtForm::currentGoodsRow() {
    return ADOQuery2;
}

void TXtForm::FormClose() {
    TillWindow *till = forms().till;
    till->refillGoodsList();
    till->refillCashierList();
}

void TXtForm::SpeedButton1Click() {
    adminForms().yhtj->execEmpty();
}

void TXtForm::SpeedButton2Click() {
    // An empty users list (a file without the built-in "admin") has nobody to modify.
    if (ADOQuery1.recordCount() == 0)
        return;
    // Only who may add users may change a permission: the login disabled the add
    // button for an ordinary user.
    adminForms().yhxg->execFor(ADOQuery1.fieldText(Columns::userName),
                               ADOQuery1.fieldText(Columns::permission), SpeedButton1->isEnabled());
}

void TXtForm::SpeedButton3Click() {
    if (!Messages::show(this, QStringLiteral("确定要删除选中的用户？"), Messages::Icon::Warning,
                        Messages::Buttons::OkCancel))
        return;
    // The check comes after the confirmation and compares case-sensitively, so only "admin"
    // exactly is kept.
    if (isProtectedUser(ADOQuery1.fieldText(Columns::userName))) {
        Messages::show(this, QStringLiteral("管理员不能被删除！"), Messages::Icon::Error);
        return;
    }
    ADOQuery1.remove();
}

void TXtForm::SpeedButton4Click() {
    adminForms().sptj->showEmptyBeside(this);
}

void TXtForm::SpeedButton5Click() {
    if (ADOQuery2.recordCount() == 0) {
        Messages::show(this, QStringLiteral("商品信息为空！"), Messages::Icon::None);
        return;
    }
    // The stored price is reformatted through modifyPriceText before the dialog shows it.
    adminForms().spxg->execFor(ADOQuery2.fieldText(Columns::goodsName),
                               modifyPriceText(ADOQuery2.fieldText(Columns::price)));
}

void TXtForm::SpeedButton6Click() {
    if (ADOQuery2.recordCount() == 0) {
        Messages::show(this, QStringLiteral("商品信息为空！"), Messages::Icon::Warning,
                       Messages::Buttons::OkCancel);
        return;
    }
    if (!Messages::show(this, QStringLiteral("确定要删除选中的商品？"), Messages::Icon::Warning,
                        Messages::Buttons::OkCancel))
        return;
    // Deletes the goods row the grid has selected.
    ADOQuery2.remove();
}

void TXtForm::SpeedButton7Click() {
    // The login made the shop name read-only for an ordinary user.
    if (Edit1->isReadOnly()) {
        Messages::show(this, QStringLiteral("您没有权限设置打印内容！"), Messages::Icon::None);
        return;
    }
    {
        // If edit, setField or post throws, the guard cancels the edit, and the till is not
        // updated.
        const PendingWrite pending(ADOQuery3);
        ADOQuery3.edit();
        ADOQuery3.setField(Columns::shopName, Edit1->text());
        // Remarks are stored with CR LF breaks whatever the memo produced.
        ADOQuery3.setField(Columns::remarks, remarkText(Memo1->toPlainText()));
        ADOQuery3.post();
    }
    Messages::show(this, QStringLiteral("设置打印内容保存成功！"), Messages::Icon::Warning);
    // The till gets the values read back from the query after the post, not the text in the boxes.
    forms().till->showPrintContent(ADOQuery3.fieldText(Columns::shopName),
                                   ADOQuery3.fieldText(Columns::remarks));
}

void TXtForm::SpeedButton8Click() {
    adminForms().qxsm->exec();
}
