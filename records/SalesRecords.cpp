/*
 * Opens a receipt's lines or an empty list, and decides what the query window does with its two
 * texts.
 */
#include "SalesRecords.h"

#include "Columns.h"
#include "Conventions.h"
#include "Database.h"

void loadReceiptLines(Query &lines, const std::optional<QString> &number) {
    // An empty string here still counts as a number and is looked up.
    if (number) {
        exactLookup(lines, Tables::receiptLines, Columns::number, *number);
        return;
    }
    lines.close();
    lines.setSql(sqlText(Sql::NoLines));
    lines.open();
}

SalesQuery salesQueryFor(const QString &number, const QString &cashier) {
    if (number.isEmpty())
        return cashier.isEmpty() ? SalesQuery::Refused : SalesQuery::ByCashier;
    return cashier.isEmpty() ? SalesQuery::ByNumber : SalesQuery::Nothing;
}
