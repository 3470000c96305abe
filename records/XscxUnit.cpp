/*
 * The query dialog lists the distinct receipt numbers in ComboBox1, through a ColumnModel over
 * ADOQuery1, and the user names in ComboBox2. execQuery fills both and opens the dialog modally.
 * On OK, salesQueryFor decides from the two texts whether the statistics window's list is narrowed
 * by number or by cashier, and the dialog closes only when it is.
 */
#include "XscxUnit.h"

#include "ColumnModel.h"
#include "Columns.h"
#include "Conventions.h"
#include "Fonts.h"
#include "Handlers.h"
#include "ListFill.h"
#include "Messages.h"
#include "RecordsForms.h"
#include "SalesRecords.h"
#include "WindowSetup.h"
#include "XstjUnit.h"

#include <QListView>
#include <QSignalBlocker>

namespace {

// An editable drop-down whose text is taken as typed: no completion may turn a typed
// date into one full receipt number, and Enter adds nothing to the list.
void setupCriterionBox(QComboBox *box) {
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto *list = qobject_cast<QListView *>(box->view()))
        list->setUniformItemSizes(true);
}

} // namespace

TXscxForm::TXscxForm(QWidget *parent) : QDialog(parent), numbers_(new ColumnModel(this)) {
    setupUi(this);
    setupFixedWindow(this, 264, 221);
    const QFont font = pixelFont(QStringLiteral("宋体"), 15);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, ComboBox1, Label2, ComboBox2,
                                                       SpeedButton1, SpeedButton2})
        w->setFont(font);
    setupCriterionBox(ComboBox1);
    setupCriterionBox(ComboBox2);
    // numbers_ shows the number column of ADOQuery1 each time load() is called after that query
    // reopens.
    numbers_->setQuery(&ADOQuery1, Columns::number);
    ComboBox1->setModel(numbers_);
    ComboBox1->setCurrentIndex(-1);

    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TXscxForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TXscxForm::SpeedButton2Click);

    ADOConnection1.open();
    ADOQuery1.setSql(sqlText(Sql::Receipts));
    ADOQuery2.setSql(sqlText(Sql::Users));
}

TXscxForm::~TXscxForm() = default;

void TXscxForm::fillReceiptNumbers() {
    const QSignalBlocker block(ComboBox1);
    // The box is cleared both before and after the reload, with signals blocked, so it starts
    // empty whatever the reload selected and no handler sees the change.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    ADOQuery1.close();
    ADOQuery1.setSql(sqlText(Sql::ReceiptNumbers));
    ADOQuery1.open();
    numbers_->load();
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
}

void TXscxForm::fillCashiers() {
    listFill(ComboBox2, ADOQuery2, Tables::users, Columns::userName);
}

int TXscxForm::execQuery() {
    fillReceiptNumbers();
    fillCashiers();
    return exec();
}

void TXscxForm::SpeedButton1Click() {
    // The texts are taken as they stand, typed or picked; a space alone counts as filled.
    const QString number = ComboBox1->currentText();
    const QString cashier = ComboBox2->currentText();
    TXstjForm *list = recordsForms().xstj;
    switch (salesQueryFor(number, cashier)) {
    case SalesQuery::Refused:
        Messages::show(this, QStringLiteral("查询信息不能为空！"), Messages::Icon::Warning);
        return;
    case SalesQuery::ByNumber:
        list->narrowList(Columns::number, number);
        accept();
        return;
    case SalesQuery::ByCashier:
        list->narrowList(Columns::cashier, cashier);
        accept();
        return;
    // With both boxes filled, the dialog stays open and the list is not touched.
    case SalesQuery::Nothing:
        return;
    }
}

void TXscxForm::SpeedButton2Click() {
    reject();
}
