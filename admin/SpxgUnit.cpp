/*
 * A modal dialog that edits the name and price of the goods row currently selected in the settings
 * window. It writes through that window's own query, so the grid there shows the change without
 * reconnecting. Only the till's goods list needs a refresh.
 */
#include "SpxgUnit.h"

#include "AdminForms.h"
#include "AdminRules.h"
#include "Columns.h"
#include "FormLook.h"
#include "Forms.h"
#include "Handlers.h"
#include "KeyFilters.h"
#include "Messages.h"
#include "TillWindow.h"
#include "WindowSetup.h"
#include "XtUnit.h"

TSpxgForm::TSpxgForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 264, 223);
    useSongFont(this);
    new NumberKeyFilter(Edit2); // a child of the price box
    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TSpxgForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TSpxgForm::SpeedButton2Click);
}

int TSpxgForm::execFor(const QString &name, const QString &priceText) {
    Edit1->setText(name);
    Edit2->setText(priceText);
    return exec();
}

void TSpxgForm::SpeedButton1Click() {
    // This is the same query and current row that the settings window read the name and price from
    // when it opened the dialog.
    Query &goods = adminForms().xt->currentGoodsRow();
    requireStorablePrice(Edit2->text());
    {
        // If edit, setField or post throws, the guard cancels the edit and the dialog stays open.
        const PendingWrite pending(goods);
        goods.edit();
        goods.setField(Columns::goodsName, Edit1->text());
        goods.setField(Columns::price, Edit2->text());
        goods.post();
    }
    Messages::show(this, QStringLiteral("修改商品信息成功！"), Messages::Icon::None);
    forms().till->refillGoodsList();
    accept();
}

void TSpxgForm::SpeedButton2Click() {
    reject();
}
