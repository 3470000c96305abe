// The print and preview actions of the main window.
#include "MainUnit.h"

#include "Clock.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "Ledger.h"
#include "Messages.h"
#include "ReceiptForms.h"

#include <optional>

namespace {

constexpr ReceiptVariant kVariants[] = {ReceiptVariant::Plain, ReceiptVariant::Customer,
                                        ReceiptVariant::CustomerPhone};

} // namespace

std::optional<ReceiptVariant> TMainForm::chosenVariant() const {
    const bool customer = CheckBox2->isChecked();
    const bool phone = CheckBox3->isChecked();
    if (!customer && !phone)
        return ReceiptVariant::Plain;
    if (customer && !phone)
        return ReceiptVariant::Customer;
    if (customer && phone)
        return ReceiptVariant::CustomerPhone;
    return std::nullopt;
}

void TMainForm::printReceipt(ReceiptForm &form, ReceiptWidth width, const ReceiptRecord &sale) {
    const int remarkLines = remarkLineCount(Memo1->toPlainText());
    const int rows = ADOQuery2.recordCount();
    form.FormCreate(); // reads what this window wrote to xsxx, and the print content
    const int length = pageLength(remarkLines, pageBase(width, CheckBox3->isChecked()), rows);
    for (const ReceiptVariant v : kVariants) {
        ReceiptReport &report = form.report(v);
        report.setRemarksHeight(remarkLineHeight * remarkLines);
        report.setPageLength(length);
        report.showSale(sale, ComboBox4->currentText(), Edit6->text());
    }
    const std::optional<ReceiptVariant> variant = chosenVariant();
    const QString copies = ComboBox3->currentText();
    const int jobs = copies == QLatin1String("1") ? 1 : copies == QLatin1String("2") ? 2 : 0;
    if (!variant)
        return;
    for (int i = 0; i < jobs; ++i)
        form.report(*variant).print();
}

ReceiptRecord TMainForm::receiptRecord() const {
    ReceiptRecord record{Edit1->text(),   Edit2->text(),   Label13->text(),
                         Label14->text(), Label15->text(), ComboBox6->currentText(),
                         Edit9->text(),   Edit10->text()};
    // The variant printed; with the phone switch alone nothing is printed, and the
    // receipt showed neither.
    const std::optional<ReceiptVariant> variant = chosenVariant();
    record.showedCustomer = variant && *variant != ReceiptVariant::Plain;
    record.showedPhone = variant == ReceiptVariant::CustomerPhone;
    return record;
}

void TMainForm::clearRecordedSale() {
    showTotalQuantity(QStringLiteral("0"));
    Label14->setText(QStringLiteral("0"));
    Label15->setText(QStringLiteral("0"));
    setPaidText(QString());
    Edit6->clear();
    Edit9->clear();
    // The next number is reserved in the store, so that no other till makes it too.
    Edit1->setText(SalesLedger(ADOConnection1).reserveNextNumber());
    readyForNextSale();
}

void TMainForm::SpeedButton6Click() {
    if (ADOQuery2.recordCount() == 0) {
        Messages::show(this, QStringLiteral("打印信息为空！"), Messages::Icon::Warning);
        return;
    }
    // Whatever would make recording fail is found before the paper comes out: the
    // write lock is taken (another till waits) and the records are checked, and the
    // lock is kept until they are committed. Only what cannot be known before printing
    // can still fail after it.
    Transaction transaction(ADOConnection1);
    SalesLedger ledger(ADOConnection1);
    const ReceiptRecord receipt = receiptRecord();
    ledger.checkBeforePrinting(ADOQuery2, receipt);
    if (ComboBox5->currentText() == QLatin1String("58"))
        printReceipt(*receiptForms().dy58, ReceiptWidth::Mm58, receipt);
    if (ComboBox5->currentText() == QLatin1String("76"))
        printReceipt(*receiptForms().dy76, ReceiptWidth::Mm76, receipt);
    // The receipt, its lines and the emptying of the sale, committed together.
    ledger.recordSale(ADOQuery2, ADOQuery4, ADOQuery5, receipt);
    transaction.commit();
    clearRecordedSale();
}

void TMainForm::SpeedButton5Click() {
    if (const std::optional<ReceiptVariant> variant = chosenVariant()) {
        for (ReceiptForm *f : {static_cast<ReceiptForm *>(receiptForms().dy58),
                               static_cast<ReceiptForm *>(receiptForms().dy76)})
            f->showPage(*variant);
    }
    if (ComboBox5->currentText() == QLatin1String("58"))
        receiptForms().dy58->exec();
    if (ComboBox5->currentText() == QLatin1String("76"))
        receiptForms().dy76->exec();
}
