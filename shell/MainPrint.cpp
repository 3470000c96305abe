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

void TMainForm::printReceipt(ReceiptForm &form, ReceiptWidth width, int copies,
                             const ReceiptRecord &sale) {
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
    if (!variant)
        return;
    // Each copy a job of its own.
    for (int i = 0; i < copies; ++i)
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
    // The number is used: the box never offers it for the next sale. The next number is
    // reserved in the store, so that no other till makes it too; when that fails (the
    // file locked longer than the wait, a full disk), the box stays empty and the next
    // print takes a free number.
    Edit1->clear();
    try {
        Edit1->setText(SalesLedger(ADOConnection1).reserveNextNumber());
    } catch (const StoreError &e) {
        Messages::show(this,
                       QStringLiteral("这笔销售已打印并记录好了。只是下一笔的单号没能预留，"
                                      "单号框先空着，下次打印时会取一个空闲的单号。原因：%1")
                           .arg(e.message()),
                       Messages::Icon::Warning);
    }
    readyForNextSale();
}

void TMainForm::SpeedButton6Click() {
    if (ADOQuery2.recordCount() == 0) {
        Messages::show(this, QStringLiteral("打印信息为空！"), Messages::Icon::Warning);
        return;
    }
    // A width or a number of copies that cannot be printed is refused: no sale is
    // recorded without its receipt.
    const PrintBoxes boxes = readPrintBoxes(ComboBox5->currentText(), ComboBox3->currentText());
    if (!boxes.refusal.isEmpty()) {
        Messages::show(this, boxes.refusal, Messages::Icon::Warning);
        return;
    }
    // Whatever would make recording fail is found before the paper comes out: the
    // write lock is taken (another till waits) and the records are checked, and the
    // lock is kept until they are committed. Only what cannot be known before printing
    // can still fail after it.
    Transaction transaction(ADOConnection1);
    SalesLedger ledger(ADOConnection1);
    ReceiptRecord receipt = receiptRecord();
    ledger.checkBeforePrinting(ADOQuery2, receipt);
    // The number the receipt is printed and recorded with: the box's, unless a recorded
    // receipt or another till has it (or the box is empty), then the next free one,
    // which the box shows from now on. Reserving it writes to data.mdb: a file that can
    // no longer be written stops the sale here, before the paper.
    receipt.number = ledger.claimNumber(Edit1->text());
    if (Edit1->text() != receipt.number)
        Edit1->setText(receipt.number);
    ReceiptForm &form = boxes.width == ReceiptWidth::Mm58
                            ? static_cast<ReceiptForm &>(*receiptForms().dy58)
                            : static_cast<ReceiptForm &>(*receiptForms().dy76);
    printReceipt(form, boxes.width, boxes.copies, receipt);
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
