/*
 * Builds a reprint of one recorded receipt and prints it. The constructor looks up, by the receipt
 * number, the receipt row, its lines and the printed-variant row, and opens the current print
 * content. It then decides whether the customer and phone appear, and lays out a ReceiptReport in
 * the matching variant. That report gets the recorded totals, the copy line and a page length
 * fitted to the remarks and line count. print() only hands the finished report on, so every read
 * and every layout choice happens before it.
 */
#include "ReceiptCopy.h"

#include "Columns.h"
#include "Conventions.h"
#include "PrintError.h"

QString ReceiptCopy::copyLineText(const QDateTime &printedAt) {
    return QStringLiteral("重打 ") + timeText(printedAt);
}

namespace {

// Plain turns on neither switch, Customer the customer only, CustomerPhone both.
ReceiptCopy::Switches switchesOf(ReceiptVariant variant) {
    return {variant != ReceiptVariant::Plain, variant == ReceiptVariant::CustomerPhone};
}

} // namespace

ReceiptCopy::ReceiptCopy(const QString &number, ReceiptWidth width, ReceiptVariant switches,
                         const QDateTime &printedAt)
    : ReceiptCopy(number, width, switchesOf(switches), printedAt) {}

ReceiptCopy::ReceiptCopy(const QString &number, ReceiptWidth width, Switches switches,
                         const QDateTime &printedAt) {
    // Only the first matching receipt row is used; an empty result throws before any other table
    // is read.
    exactLookup(receipt_, Tables::receipts, Columns::number, number);
    if (receipt_.isEmpty())
        throw PrintError(QStringLiteral("销售记录中没有单号为“%1”的小票，无法重打").arg(number));
    receipt_.first();
    exactLookup(lines_, Tables::receiptLines, Columns::number, number);
    content_.setSql(sqlText(Sql::PrintContent));
    content_.open();
    content_.first();

    // Every line of a receipt carries its customer and phone.
    lines_.first();
    QString customer = lines_.fieldText(Columns::customer);
    QString phone = lines_.fieldText(Columns::phone);
    exactLookup(shown_, Tables::printedVariants, Columns::number, number);
    Switches shows;
    // A recorded variant row wins outright. Without one, a part shows only if its switch is on and
    // the lines hold text, so switches {true, true} with an empty phone give Customer.
    if (!shown_.isEmpty()) {
        shown_.first();
        const auto on = [this](const QString &column) {
            return shown_.fieldText(column) == QLatin1String("1");
        };
        shows = {on(Columns::showedCustomer), on(Columns::showedPhone)};
    } else {
        shows = {switches.customer && !customer.isEmpty(), switches.phone && !phone.isEmpty()};
    }
    if (!shows.customer)
        customer.clear();
    if (!shows.phone)
        phone.clear();
    // No variant has the phone without the customer's line: that one stays empty.
    variant_ = shows.phone      ? ReceiptVariant::CustomerPhone
               : shows.customer ? ReceiptVariant::Customer
                                : ReceiptVariant::Plain;

    report_ = std::make_unique<ReceiptReport>(width, variant_, lines_, content_);
    ReceiptReport &r = *report_;
    r.documentName = QStringLiteral("重打小票");
    r.opensDrawer = false;

    const ReceiptReport::Parts &p = r.parts();
    r.showSale({receipt_.fieldText(Columns::number), receipt_.fieldText(Columns::time),
                receipt_.fieldText(Columns::quantity), receipt_.fieldText(Columns::amount),
                receipt_.fieldText(Columns::discounted), receipt_.fieldText(Columns::cashier),
                customer, phone},
               QString(), QString());
    // Price, quantity and amount print as two-decimal text; a non-numeric value prints as 0.00.
    for (Report::Printable *field : {p.price, p.quantity, p.amount})
        field->onPrint = [](QString &value) { value = receiptNumberText(value); };

    const QStringList remarks = remarkLines(content_.fieldText(Columns::remarks));
    p.remarks->setLines(remarks);
    // For example, 3 remark lines make the remarks block 3 × remarkLineHeight tall.
    r.setRemarksHeight(remarkLineHeight * int(remarks.size()));
    // addCopyLine reports how many pixels it added to the title: copyLineHeight the first time, 0
    // when the line already exists. That growth must be added to the page length below, or the
    // page comes out short.
    const int grown = r.addCopyLine(copyLineText(printedAt));
    r.setPageLength(pageLength(int(remarks.size()),
                               pageBase(width, variant_ == ReceiptVariant::CustomerPhone),
                               lines_.recordCount()) +
                    grown);
}

ReceiptCopy::~ReceiptCopy() = default;

void ReceiptCopy::print() {
    report_->print();
}
