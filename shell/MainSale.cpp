// The entry line and the current sale of the main window.
#include "MainUnit.h"

#include "AdminForms.h"
#include "Columns.h"
#include "Conventions.h"
#include "Ledger.h"
#include "ListFill.h"
#include "Messages.h"
#include "SaleMath.h"
#include "XtUnit.h"

#include <QSignalBlocker>
#include <algorithm>

// ---------------------------------------------------------------------------
// Entry line

void TMainForm::lineRecompute() {
    const auto amounts = lineAmounts(Edit3->text(), Edit4->text(), ComboBox2->currentText());
    if (!amounts)
        return;
    Edit11->setText(amounts->amount);
    Edit12->setText(amounts->discounted);
}

void TMainForm::ComboBox1Click() {
    // The goods whose name is exactly the chosen one, not one that merely contains it.
    // A goods that is gone or has no price leaves the price for the cashier to type,
    // and says so beside the entry line without stopping the typing; the lookup of
    // the next goods works as before (the list, not the last lookup, says whether
    // there are goods).
    const QString name = ComboBox1->currentText();
    if (ComboBox1->count() > 0 && !name.isEmpty()) {
        exactLookup(ADOQuery1, Tables::goods, Columns::goodsName, name);
        const QString price = ADOQuery1.isEmpty() ? QString() : ADOQuery1.fieldText(Columns::price);
        if (price.isEmpty()) {
            Edit3->clear();
            Edit11->clear();
            Edit12->clear();
            setLookupNote(ADOQuery1.isEmpty()
                              ? QStringLiteral("没有这个商品“%1”，请输入单价").arg(name)
                              : QStringLiteral("“%1”没有单价，请输入单价").arg(name));
        } else {
            Edit3->setText(priceText(price));
            setLookupNote(QString());
            lineRecompute();
        }
    }
    setPaidText(QString());
}

void TMainForm::Edit3KeyUp() {
    lineRecompute();
}

void TMainForm::Edit4KeyUp() {
    lineRecompute();
}

void TMainForm::ComboBox2KeyUp() {
    lineRecompute();
}

void TMainForm::ComboBox2Click() {
    lineRecompute();
}

void TMainForm::SpeedButton9Click() {
    if (Edit12->text().isEmpty())
        return;
    Edit12->setText(roundedOff(Edit12->text()));
}

// ---------------------------------------------------------------------------
// Current sale

void TMainForm::setPaidText(const QString &text) {
    // Set by the program: the paid field's own handlers do not run.
    const QSignalBlocker block(ComboBox4);
    ComboBox4->setEditText(text);
}

void TMainForm::resetEntryLine(bool amountsToo) {
    ComboBox1->setEditText(QString());
    Edit3->clear();
    Edit4->setText(QStringLiteral("1"));
    ComboBox2->setEditText(QStringLiteral("10"));
    if (amountsToo) {
        Edit11->clear();
        Edit12->clear();
    }
}

void TMainForm::mainReconnect() {
    const auto queries = baseQueries();
    reconnect(ADOConnection1, {queries.begin(), queries.end()});
}

void TMainForm::settingsReconnect() {
    adminForms().xt->reconnectWhenSeen();
}

void TMainForm::refillGoodsList() {
    // The mark first: a change made while the list is read only makes the next add
    // read the list again.
    goodsListStamp_ = ADOConnection1.tableStamp(Tables::goods);
    listFill(ComboBox1, ADOQuery1, Tables::goods, Columns::goodsName);
}

SaleEntry TMainForm::enteredLine() const {
    return {Edit1->text(),
            Edit2->text(),
            ComboBox1->currentText(),
            {Edit3->text(), Edit4->text(), Edit11->text(), Edit12->text()}};
}

bool TMainForm::entryComplete() const {
    return !Edit3->text().isEmpty() && !Edit4->text().isEmpty() &&
           !ComboBox2->currentText().isEmpty();
}

void TMainForm::warnEmptyFields() {
    const auto warn = [this](const char *text) {
        Messages::show(this, QString::fromUtf8(text), Messages::Icon::Warning);
    };
    if (Edit3->text().isEmpty())
        warn("单价不能为空！");
    if (Edit4->text().isEmpty())
        warn("数量不能为空！");
    if (ComboBox2->currentText().isEmpty())
        warn("折扣不能为空！");
}

void TMainForm::totalsRefresh() {
    FixedSum quantity, amount, discounted;
    const int q = ADOQuery2.fieldIndex(Columns::quantity);
    const int a = ADOQuery2.fieldIndex(Columns::amount);
    const int d = ADOQuery2.fieldIndex(Columns::discounted);
    const int rows = ADOQuery2.recordCount();
    for (int r = 0; r < rows; ++r) {
        if (const auto v = ADOQuery2.number(r, q))
            quantity.add(*v);
        if (const auto v = ADOQuery2.number(r, a))
            amount.add(*v);
        if (const auto v = ADOQuery2.number(r, d))
            discounted.add(*v);
    }
    showTotalQuantity(totalText(quantity));
    Label14->setText(totalText(amount));
    Label15->setText(totalText(discounted));
    setPaidText(totalText(amount));
    Edit6->setText(QStringLiteral("0"));
}

void TMainForm::showTotalQuantity(const QString &text) {
    // The label sits under the quantity column with the total amount right beside it:
    // a total wider than the label grows it to the left, into the free space after
    // "合计", so that it shows whole.
    Label13->setText(text);
    const int right = quantityLabel_.right();
    const int needed = Label13->fontMetrics().horizontalAdvance(text) + 2;
    const int left = std::min(quantityLabel_.left(), right + 1 - needed);
    Label13->setGeometry(left, quantityLabel_.top(), right + 1 - left, quantityLabel_.height());
}

void TMainForm::SpeedButton2Click() {
    if (ComboBox1->currentText().isEmpty()) {
        Messages::show(this, QStringLiteral("品名不能为空！"), Messages::Icon::Warning);
        return;
    }
    mainReconnect();
    if (entryComplete()) {
        const QString name = ComboBox1->currentText();
        const GoodsWrite goods =
            SalesLedger(ADOConnection1).addLine(ADOQuery2, ADOQuery1, enteredLine());
        Edit7->setText(goods.found); // the hidden box of the name the update found
        // Whether this write is the only change to the goods since the list was read.
        const bool listed = goods.before == goodsListStamp_;
        resetEntryLine(true);
        // The goods list is refilled after every line. With thousands of goods reading
        // them all again would cost more than the rest of the line, so when this
        // write is the only change since the list was read, the list takes just that
        // change: a new goods at its end, a new price nothing.
        if (listed) {
            listFillAfterWrite(ComboBox1, ADOQuery1, Tables::goods, Columns::goodsName,
                               goods.appended ? name : QString());
            goodsListStamp_ = goods.after;
        } else {
            refillGoodsList();
        }
        setChangeState(false);
        setLookupNote(QString());
    } else {
        warnEmptyFields();
    }
    totalsRefresh();
    settingsReconnect();
    ComboBox1->setFocus();
}

void TMainForm::SpeedButton3Click() {
    // A line without a goods name is refused, as Add refuses it.
    if (ComboBox1->currentText().isEmpty()) {
        Messages::show(this, QStringLiteral("品名不能为空！"), Messages::Icon::Warning);
        return;
    }
    if (!entryComplete()) {
        warnEmptyFields();
        return;
    }
    Edit7->setText(
        SalesLedger(ADOConnection1).changeLine(ADOQuery2, ADOQuery1, enteredLine()).found);
    resetEntryLine(true);
    totalsRefresh();
    settingsReconnect();
    setChangeState(false);
    setLookupNote(QString());
    ComboBox1->setFocus();
}

void TMainForm::SpeedButton4Click() {
    if (ADOQuery2.recordCount() == 0)
        return;
    SalesLedger(ADOConnection1).removeLine(ADOQuery2);
    // The deleted line's amounts go too, and Add is offered again.
    resetEntryLine(true);
    totalsRefresh();
    setChangeState(false);
}

void TMainForm::DBGridEh1DeleteKey() {
    // Only a line the grid shows selected.
    if (ADOQuery2.recordCount() == 0 || !DBGridEh1->selectionModel()->hasSelection())
        return;
    SpeedButton4Click();
}

void TMainForm::DBGridEh1CellClick() {
    if (ADOQuery2.recordCount() == 0) {
        setChangeState(false);
        return;
    }
    // The line is shown whole in the entry line, its quantity too, so that 修改
    // without retyping writes the line back as it was.
    const QString price = priceText(ADOQuery2.fieldText(Columns::price));
    const QString quantity = ADOQuery2.fieldText(Columns::quantity);
    const QString amount = ADOQuery2.fieldText(Columns::amount);
    const QString discounted = ADOQuery2.fieldText(Columns::discounted);
    ComboBox1->setEditText(ADOQuery2.fieldText(Columns::goodsName));
    Edit3->setText(price);
    if (!quantity.isEmpty())
        Edit4->setText(quantity);
    // The discount is not kept with the line; the one that gives its discounted
    // amount again is shown, so that a new quantity keeps the discount.
    if (const QString discount = lineDiscount(price, quantity, discounted); !discount.isEmpty())
        ComboBox2->setEditText(discount);
    Edit11->setText(amount);
    Edit12->setText(discounted);
    setLookupNote(QString());
    setChangeState(true);
}

void TMainForm::ComboBox4KeyUp() {
    Edit6->setText(changeText(ComboBox4->currentText(), Label15->text()));
}

void TMainForm::ComboBox4Change() {
    Edit6->setText(changeText(ComboBox4->currentText(), Label15->text()));
}
