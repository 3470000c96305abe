#include "ReceiptCopy.h"

#include "Conventions.h"
#include "PrintError.h"

QString ReceiptCopy::copyLineText(const QDateTime &printedAt) {
    return QStringLiteral("重打 ") + timeText(printedAt);
}

ReceiptCopy::ReceiptCopy(const QString &number, ReceiptWidth width, ReceiptVariant variant,
                         const QDateTime &printedAt) {
    const QString numberField = QStringLiteral("单号");
    exactLookup(receipt_, QStringLiteral("xstj"), numberField, number);
    if (receipt_.isEmpty())
        throw PrintError(QStringLiteral("销售记录中没有单号为“%1”的小票，无法重打").arg(number));
    receipt_.first();
    exactLookup(lines_, QStringLiteral("xsmx"), numberField, number);
    content_.setSql(sqlText(Sql::PrintContent));
    content_.open();
    content_.first();

    report_ = std::make_unique<ReceiptReport>(width, variant, lines_, content_);
    ReceiptReport &r = *report_;
    r.documentName = QStringLiteral("重打小票");
    r.opensDrawer = false;

    // Every line of a receipt carries its customer and phone.
    lines_.first();
    const ReceiptReport::Parts &p = r.parts();
    r.showSale(
        {receipt_.fieldText(numberField), receipt_.fieldText(QStringLiteral("时间")),
         receipt_.fieldText(QStringLiteral("数量")), receipt_.fieldText(QStringLiteral("金额")),
         receipt_.fieldText(QStringLiteral("折后")), receipt_.fieldText(QStringLiteral("收银员")),
         lines_.fieldText(QStringLiteral("客户")), lines_.fieldText(QStringLiteral("电话"))},
        QString(), QString());
    for (Report::Printable *field : {p.price, p.quantity, p.amount})
        field->onPrint = [](QString &value) { value = receiptNumberText(value); };

    const QStringList remarks = remarkLines(content_.fieldText(QStringLiteral("备注")));
    p.remarks->setLines(remarks);
    r.setRemarksHeight(remarkLineHeight * int(remarks.size()));
    const int grown = r.addCopyLine(copyLineText(printedAt));
    r.setPageLength(pageLength(int(remarks.size()),
                               pageBase(width, variant == ReceiptVariant::CustomerPhone),
                               lines_.recordCount()) +
                    grown);
}

ReceiptCopy::~ReceiptCopy() = default;

void ReceiptCopy::print() {
    report_->print();
}
