#include "ClosingQueries.h"

#include "Database.h"
#include "Numbers.h"

#include <QHash>
#include <cmath>

namespace Closing {

namespace {

QString dayText(QDate day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The receipts of a range of 时间 texts. Written as a comparison of the column itself,
// so that the index on 时间 finds them.
const char *const kInRange = "时间 >= ? AND 时间 < ?";

// The discounted totals of the receipts in [from, until), grouped by the first
// `length` characters of 时间: the group's text and its sum.
QHash<QString, long double> totalsBy(Connection &connection, int length, const QString &from,
                                     const QString &until) {
    Query query(connection);
    query.setSql(QStringLiteral("SELECT substr(时间, 1, %1) AS 时段, fixed_sum(折后) AS 折后 "
                                "FROM xstj WHERE %2 GROUP BY substr(时间, 1, %1)")
                     .arg(length)
                     .arg(QString::fromUtf8(kInRange)),
                 {from, until});
    query.open();
    QHash<QString, long double> totals;
    const int rows = query.recordCount();
    for (int r = 0; r < rows; ++r) {
        const Value sum = query.value(r, 1);
        // A count of ten-thousandths, or an infinity when the sum left the range.
        const long double total = sum.type == Value::Integer
                                      ? FixedSum::fromCount(sum.integer).value()
                                      : static_cast<long double>(sum.real);
        totals.insert(query.text(r, 0), total);
    }
    return totals;
}

} // namespace

TimeRange timeRange(QDate first, QDate last) {
    if (first > last)
        std::swap(first, last);
    return {dayText(first), dayText(last.addDays(1))};
}

QString daysText(QDate first, QDate last) {
    if (first > last)
        std::swap(first, last);
    if (first == last)
        return dayText(first);
    return dayText(first) + QStringLiteral(" 至 ") + dayText(last);
}

QString totalRowName() {
    return QStringLiteral("合计");
}

void openSummary(Query &query, QDate first, QDate last) {
    const TimeRange range = timeRange(first, last);
    // One statement: the rows of the cashiers, then the row of all, each sum of its own
    // receipts (so the row of all is no sum of the rounded rows above it).
    const QString sums =
        QStringLiteral("count(*) AS 单数, fixed_text(fixed_sum(数量)) AS 数量, "
                       "fixed_text(fixed_sum(金额)) AS 金额, fixed_text(fixed_sum(折后)) AS 折后, "
                       "min(时间) AS 首单时间, max(时间) AS 末单时间 FROM xstj WHERE %1");
    const QString inRange = QString::fromUtf8(kInRange);
    query.close();
    query.setSql(
        QStringLiteral("SELECT ? AS 日期, 收银员, 单数, 数量, 金额, 折后, 首单时间, 末单时间 "
                       "FROM (SELECT 0 AS 行, 收银员, %1 GROUP BY 收银员 "
                       "UNION ALL SELECT 1 AS 行, ? AS 收银员, %1) AS 日结 "
                       "ORDER BY 行, 收银员")
            .arg(sums.arg(inRange)),
        {daysText(first, last), range.from, range.until, totalRowName(), range.from, range.until});
    query.open();
}

std::vector<Bar> dailyTotals(Connection &connection, QDate last, int days) {
    std::vector<Bar> bars;
    if (days <= 0)
        return bars;
    const QDate first = last.addDays(-(days - 1));
    const QHash<QString, long double> totals =
        totalsBy(connection, 10, dayText(first), dayText(last.addDays(1)));
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const QString label = dayText(day);
        bars.push_back({label, totals.value(label, 0)});
    }
    return bars;
}

std::vector<Bar> monthlyTotals(Connection &connection, QDate last, int months) {
    std::vector<Bar> bars;
    if (months <= 0)
        return bars;
    const QDate lastMonth(last.year(), last.month(), 1);
    const QDate first = lastMonth.addMonths(-(months - 1));
    const QHash<QString, long double> totals =
        totalsBy(connection, 7, dayText(first), dayText(lastMonth.addMonths(1)));
    for (QDate month = first; month <= lastMonth; month = month.addMonths(1)) {
        const QString label = month.toString(QStringLiteral("yyyy-MM"));
        bars.push_back({label, totals.value(label, 0)});
    }
    return bars;
}

} // namespace Closing
