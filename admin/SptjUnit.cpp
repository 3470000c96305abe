/*
 * A non-modal dialog that adds goods rows through its own connection and goods query, opened when
 * it is created. An add checks the price first, then appends and posts under a PendingWrite guard.
 * It then refreshes the till's goods list and the settings window's data, because neither shares
 * this dialog's query. The check box decides whether the dialog stays open for another add.
 */
#include "SptjUnit.h"

#include "AdminForms.h"
#include "AdminRules.h"
#include "Columns.h"
#include "FormLook.h"
#include "Forms.h"
#include "Handlers.h"
#include "KeyFilters.h"
#include "Messages.h"
#include "SqlTexts.h"
#include "TillWindow.h"
#include "WindowSetup.h"
#include "XtUnit.h"

TSptjForm::TSptjForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 264, 227);
    useSongFont(this);
    new NumberKeyFilter(Edit2); // a child of the price box
    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TSptjForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TSptjForm::SpeedButton2Click);
    // Enter in any box adds, as the 添加 button does.
    for (QWidget *box : std::initializer_list<QWidget *>{Edit1, Edit2})
        connectHandler(new KeyPressWatcher(box, {Qt::Key_Return, Qt::Key_Enter}),
                       &KeyPressWatcher::pressed, this, &TSptjForm::SpeedButton1Click);

    // Errors while the window is created end the start-up: not caught here.
    ADOConnection1.open();
    ADOQuery1.setSql(sqlText(Sql::Goods));
    ADOQuery1.open();
}

void TSptjForm::showBeside(QWidget *owner) {
    // It is reparented only to a new owner, keeping its window flags, and centred only then.
    // Showing it again beside the same owner keeps the place the user moved it to.
    if (parentWidget() != owner) {
        setParent(owner, windowFlags());
        centreOnScreen(this);
    }
    setModal(false);
    show();
    raise();
    activateWindow();
}

void TSptjForm::showEmptyBeside(QWidget *owner) {
    Edit1->clear();
    Edit2->clear();
    showBeside(owner);
}

void TSptjForm::SpeedButton1Click() {
    // Only a row with both boxes empty is refused; a name without a price, or a price without a
    // name, is added.
    if (Edit1->text().isEmpty() && Edit2->text().isEmpty()) {
        Messages::show(this, QStringLiteral("添加商品不能为空！"), Messages::Icon::None);
        return;
    }
    // A bad price throws before the append, so the query is left untouched.
    requireStorablePrice(Edit2->text());
    {
        // If append, setField or post throws, the guard cancels the half-made row when the block
        // ends.
        const PendingWrite pending(ADOQuery1);
        ADOQuery1.append();
        ADOQuery1.setField(Columns::goodsName, Edit1->text());
        ADOQuery1.setField(Columns::price, Edit2->text());
        ADOQuery1.post();
    }
    Edit1->clear();
    Edit2->clear();
    Messages::show(this, QStringLiteral("添加商品成功！"), Messages::Icon::None);
    Edit1->setFocus(); // ready for the next one

    forms().till->refillGoodsList();
    adminForms().xt->reconnectData();

    // When the box is checked, the dialog stays open with the name box focused for the next row.
    if (!CheckBox1->isChecked())
        close();
}

void TSptjForm::SpeedButton2Click() {
    close();
}
