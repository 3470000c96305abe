/*
 * Maps each Sql name to the QueryText its windows open: most name a whole table, ReceiptsByTime
 * orders xstj by 时间, ReceiptNumbers is a full statement, and NoLines filters xsmx to nothing.
 */
#include "SqlTexts.h"

// A switch without a default: a new Sql without its text does not compile.
QueryText sqlText(Sql which) {
    switch (which) {
    case Sql::Goods:
        return QueryText::table(QStringLiteral("spxx"));
    case Sql::CurrentSale:
        return QueryText::table(QStringLiteral("xsxx"));
    case Sql::PrintContent:
        return QueryText::table(QStringLiteral("dynr"));
    case Sql::Receipts:
        return QueryText::table(QStringLiteral("xstj"));
    case Sql::ReceiptsByTime:
        return QueryText::ordered(QStringLiteral("xstj"), QStringLiteral("时间"));
    case Sql::ReceiptNumbers:
        return QueryText::statement(QStringLiteral("Select Distinct 单号 From xstj"));
    case Sql::Lines:
        return QueryText::table(QStringLiteral("xsmx"));
    case Sql::NoLines:
        // The condition 1 = 0 is never true, so the query gives xsmx's columns without a row.
        return QueryText::where(QStringLiteral("xsmx"), QStringLiteral("1 = 0"));
    case Sql::Settings:
        return QueryText::table(QStringLiteral("id"));
    case Sql::Users:
        return QueryText::table(QStringLiteral("username"));
    case Sql::Printer:
        return QueryText::table(QStringLiteral("dyj"));
    }
    // Reached only for a value outside the enumerators, such as a cast integer: an empty
    // statement.
    return QueryText::statement(QString());
}
