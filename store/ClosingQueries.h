#pragma once

#include <QDate>
#include <QString>
#include <vector>

class Connection;
class Query;

// The day's closing (日结) as the store computes it: every sum is one aggregate
// statement over the receipts of the days asked for (found by the index on 时间), with
// the footers' fixed-point rule (fixed_sum, see SqlFunctions.h). Nothing walks the
// receipts one by one.
namespace Closing {

// The 时间 texts of the days first..last: from "yyyy-MM-dd" of the first day to that of
// the day after the last (not included). A first day after the last is taken as the
// range between them.
struct TimeRange {
    QString from;
    QString until;
};
TimeRange timeRange(QDate first, QDate last);

// How the days are named in the closing: "2024-05-01", or "2024-05-01 至 2024-05-03".
QString daysText(QDate first, QDate last);

// Opens `query` on the closing of the days first..last: one row per cashier (收银员) of
// the receipts of those days, by name, then one row "合计" of all of them. Columns: 日期
// (daysText), 收银员, 单数 (receipts), 数量, 金额, 折后 (sums as the footer shows them,
// "#0.##"), 首单时间 and 末单时间 (the first and last receipt's 时间; empty without
// receipts). Throws StoreError.
void openSummary(Query &query, QDate first, QDate last);

// The row of all receipts is the last one; its 收银员 reads this.
QString totalRowName();

// One bar of a chart: its label and the discounted total (折后) of its receipts.
struct Bar {
    QString label; // "yyyy-MM-dd" or "yyyy-MM"
    long double total = 0;
};

// The discounted totals of the `days` days up to and including `last`, oldest first:
// one bar a day, 0 for a day without receipts.
std::vector<Bar> dailyTotals(Connection &connection, QDate last, int days);
// The same for the `months` calendar months up to and including the month of `last`.
std::vector<Bar> monthlyTotals(Connection &connection, QDate last, int months);

} // namespace Closing
