#include "SqlTexts.h"

#include <array>
#include <utility>

namespace {

constexpr std::array kTexts{
    std::pair{Sql::Goods, "select * from spxx"},
    std::pair{Sql::CurrentSale, "select * from xsxx"},
    std::pair{Sql::PrintContent, "select * from dynr"},
    std::pair{Sql::Receipts, "select * from xstj"},
    std::pair{Sql::ReceiptsByTime, "select * from xstj order by 时间 asc"},
    std::pair{Sql::ReceiptNumbers, "Select Distinct 单号 From xstj"},
    std::pair{Sql::Lines, "select * from xsmx"},
    std::pair{Sql::NoLines, "select * from xsmx where 1 = 0"},
    std::pair{Sql::Settings, "select * from id"},
    std::pair{Sql::Users, "select * from username"},
    std::pair{Sql::Printer, "select * from dyj"},
};

} // namespace

QString sqlText(Sql which) {
    for (const auto &[key, text] : kTexts) {
        if (key == which)
            return QString::fromUtf8(text);
    }
    return {};
}
