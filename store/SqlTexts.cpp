#include "SqlTexts.h"

// A switch without a default: a new Sql without its text does not compile.
QString sqlText(Sql which) {
    switch (which) {
    case Sql::Goods:
        return QStringLiteral("select * from spxx");
    case Sql::CurrentSale:
        return QStringLiteral("select * from xsxx");
    case Sql::PrintContent:
        return QStringLiteral("select * from dynr");
    case Sql::Receipts:
        return QStringLiteral("select * from xstj");
    case Sql::ReceiptsByTime:
        return QStringLiteral("select * from xstj order by 时间 asc");
    case Sql::ReceiptNumbers:
        return QStringLiteral("Select Distinct 单号 From xstj");
    case Sql::Lines:
        return QStringLiteral("select * from xsmx");
    case Sql::NoLines:
        return QStringLiteral("select * from xsmx where 1 = 0");
    case Sql::Settings:
        return QStringLiteral("select * from id");
    case Sql::Users:
        return QStringLiteral("select * from username");
    case Sql::Printer:
        return QStringLiteral("select * from dyj");
    }
    return {};
}
