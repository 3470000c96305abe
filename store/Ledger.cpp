#include "Ledger.h"

#include "Columns.h"
#include "Conventions.h"

std::optional<QString> currentReceiptNumber(Query &list) {
    if (!list.isOpen())
        return std::nullopt;
    const int row = list.recNo() - 1;
    const int field = list.fieldIndex(Columns::number);
    if (row < 0 || field < 0)
        return std::nullopt;
    const Value value = list.value(row, field);
    if (value.isNull())
        return std::nullopt;
    return value.toText();
}

// ---------------------------------------------------------------------------
// The current sale

GoodsWrite SalesLedger::updateGoods(Query &goods, const SaleEntry &entry) {
    GoodsWrite write;
    // Nobody else writes while the caller's transaction is open: the mark before and
    // the one after tell whether this write is the only change.
    write.before = connection_.tableStamp(Tables::goods);
    exactLookup(goods, Tables::goods, Columns::goodsName, entry.name);
    write.found = goods.fieldText(Columns::goodsName);
    const bool known = goods.recordCount() > 0 && entry.name == write.found;
    if (known)
        goods.edit();
    else
        goods.append();
    goods.setField(Columns::goodsName, entry.name);
    goods.setField(Columns::price, entry.line.price);
    goods.post();
    write.appended = !known;
    write.after = connection_.tableStamp(Tables::goods);
    return write;
}

void SalesLedger::writeLine(Query &sale, const SaleEntry &entry) {
    sale.setField(Columns::number, entry.number);
    sale.setField(Columns::time, entry.time);
    sale.setField(Columns::goodsName, entry.name);
    sale.setField(Columns::price, entry.line.price);
    sale.setField(Columns::quantity, entry.line.quantity);
    sale.setField(Columns::amount, entry.line.amount);
    sale.setField(Columns::discounted, entry.line.discounted);
    sale.post();
}

GoodsWrite SalesLedger::addLine(Query &sale, Query &goods, const SaleEntry &entry) {
    // A line whose amounts, or whose sale's totals, the sums cannot hold is refused.
    checkLineFits(sale, entry.line);
    // The goods' price and the new line are kept together or not at all.
    Transaction transaction(connection_);
    const GoodsWrite write = updateGoods(goods, entry);
    sale.append();
    writeLine(sale, entry);
    transaction.commit();
    return write;
}

GoodsWrite SalesLedger::changeLine(Query &sale, Query &goods, const SaleEntry &entry) {
    checkLineFits(sale, entry.line, sale.recNo() - 1);
    Transaction transaction(connection_);
    const GoodsWrite write = updateGoods(goods, entry);
    sale.edit();
    writeLine(sale, entry);
    transaction.commit();
    return write;
}

void SalesLedger::removeLine(Query &sale) {
    sale.remove();
}

void SalesLedger::dropSale(Query &sale) {
    Transaction transaction(connection_);
    sale.first();
    while (!sale.eof())
        sale.remove();
    transaction.commit();
}

// ---------------------------------------------------------------------------
// Settling

namespace {

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void SalesLedger::checkBeforePrinting(Query &sale, const ReceiptRecord &receipt) {
    ::checkBeforePrinting(connection_, sale, receipt);
}

void SalesLedger::recordSale(Query &sale, Query &receipts, Query &lines,
                             const ReceiptRecord &receipt) {
    if (!lines.isOpen())
        lines.open();
    // The receipt row, its line rows and the emptying of the sale are kept together:
    // after a failure the records are complete or absent and the sale is still there.
    Transaction transaction(connection_);
    receipts.append();
    receipts.setField(Columns::number, receipt.number);
    receipts.setField(Columns::time, receipt.time);
    receipts.setField(Columns::quantity, receipt.quantity);
    receipts.setField(Columns::amount, receipt.amount);
    receipts.setField(Columns::discounted, receipt.discounted);
    receipts.setField(Columns::cashier, receipt.cashier);
    receipts.post();

    // Each line row takes the receipt's number, time and customer, and the line's own
    // goods and numbers.
    const QString *const copied[] = {&Columns::goodsName, &Columns::price, &Columns::quantity,
                                     &Columns::amount, &Columns::discounted};
    for (sale.first(); !sale.eof(); sale.next()) {
        lines.append();
        lines.setField(Columns::number, receipt.number);
        lines.setField(Columns::time, receipt.time);
        lines.setField(Columns::customer, receipt.customer);
        lines.setField(Columns::phone, receipt.phone);
        for (const QString *name : copied)
            lines.setField(*name, sale.fieldText(*name));
        lines.post();
    }

    // What the paper showed of the customer, for the receipt's copies: the lines keep
    // the customer and phone also when the receipt showed neither.
    {
        Query variant(connection_);
        variant.setSql(QueryText::where(Tables::printedVariants, QStringLiteral("1 = 0")));
        variant.open();
        variant.append();
        variant.setField(Columns::number, receipt.number);
        variant.setField(Columns::showedCustomer, flagText(receipt.showedCustomer));
        variant.setField(Columns::showedPhone, flagText(receipt.showedPhone));
        variant.post();
    }

    sale.first();
    while (!sale.eof())
        sale.remove();
    transaction.commit();
}

QString SalesLedger::claimNumber(const QString &shown, const QDateTime &now) {
    return claimReceiptNumber(connection_, shown, now);
}

QString SalesLedger::reserveNextNumber(const QDateTime &now) {
    return reserveReceiptNumber(connection_, now);
}

void SalesLedger::releaseNumber() {
    releaseReceiptNumbers(connection_);
}

// ---------------------------------------------------------------------------
// The records

void SalesLedger::deleteReceipt(Query &list) {
    const std::optional<QString> number = currentReceiptNumber(list);
    Transaction transaction(connection_);
    list.remove();
    if (number) {
        // The queries live inside the transaction: a rollback finds them gone.
        Query others(connection_);
        exactLookup(others, Tables::receipts, Columns::number, *number);
        if (others.isEmpty()) {
            Query lines(connection_);
            exactLookup(lines, Tables::receiptLines, Columns::number, *number);
            while (!lines.isEmpty())
                lines.remove();
            Query variant(connection_);
            exactLookup(variant, Tables::printedVariants, Columns::number, *number);
            while (!variant.isEmpty())
                variant.remove();
        }
    }
    transaction.commit();
}
