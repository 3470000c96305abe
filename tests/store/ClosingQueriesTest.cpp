// The day's closing as the store reads it: the fixed-point sum in SQL against the
// grids' own, the rows of a day per cashier and in total, the bars of the charts, and
// that every statement finds the receipts through the index on 时间.
#include "ClosingQueries.h"
#include "Database.h"
#include "Numbers.h"
#include "TestEnv.h"
#include "sqlite/SqliteEngine.h"

#include <cmath>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace {

class ClosingStore : public StoreTest {
protected:
    // A receipt; a null cashier is stored as NULL.
    void receipt(const char *time, double quantity, double amount, double discounted,
                 const char *cashier) {
        sql(QStringLiteral("INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) VALUES "
                           "('1', '%1', %2, %3, %4, %5)")
                .arg(QString::fromUtf8(time))
                .arg(quantity, 0, 'g', 17)
                .arg(amount, 0, 'g', 17)
                .arg(discounted, 0, 'g', 17)
                .arg(cashier ? QStringLiteral("'%1'").arg(QString::fromUtf8(cashier))
                             : QStringLiteral("NULL")));
    }

    static QList<QStringList> rowsOf(Query &q) {
        QList<QStringList> out;
        const QStringList names = q.fieldNames();
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList row;
            for (int c = 0; c < names.size(); ++c)
                row << q.text(r, c);
            out << row;
        }
        return out;
    }
};

// What the footer of a grid shows for these values: FixedSum, "#0.##".
QString footerOf(const std::vector<std::optional<double>> &values) {
    FixedSum sum;
    for (const std::optional<double> &v : values) {
        if (v)
            sum.add(*v);
    }
    return formatFloat(QStringLiteral("#0.##"), sum.value());
}

struct SumCase {
    const char *name;
    std::vector<std::optional<double>> values; // nullopt: NULL
    const char *shown;                         // what the footer shows
    const char *count;                         // fixed_sum(): the count, or "inf"/"-inf"
};

class FixedSumInSql : public ClosingStore, public ::testing::WithParamInterface<SumCase> {};

TEST_P(FixedSumInSql, IsTheFootersSum) {
    const SumCase &c = GetParam();
    for (const std::optional<double> &v : c.values) {
        sql(v ? QStringLiteral("INSERT INTO xstj (数量) VALUES (%1)").arg(*v, 0, 'g', 17)
              : QStringLiteral("INSERT INTO xstj (数量) VALUES (NULL)"));
    }
    EXPECT_EQ(footerOf(c.values), QString::fromUtf8(c.shown)) << "the case itself";
    EXPECT_EQ(tillColumn("SELECT fixed_text(fixed_sum(数量)) FROM xstj"),
              QStringList{QString::fromUtf8(c.shown)});
    EXPECT_EQ(tillColumn("SELECT CASE WHEN typeof(fixed_sum(数量)) = 'real' THEN "
                         "CASE WHEN fixed_sum(数量) > 0 THEN 'inf' ELSE '-inf' END "
                         "ELSE fixed_sum(数量) END FROM xstj"),
              QStringList{QString::fromUtf8(c.count)});
}

const double big = 922337203685477.0; // the largest whole number a sum holds

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedSumInSql,
    ::testing::Values(
        SumCase{"no rows", {}, "0", "0"}, SumCase{"only NULL", {std::nullopt}, "0", "0"},
        SumCase{"tenths", {0.1, 0.2, std::nullopt}, "0.3", "3000"},
        // 0.005 + 0.01 is 0.01499… in doubles, which "#0.##" shows as 0.01.
        SumCase{"a half cent", {0.005, 0.01}, "0.02", "150"},
        // Each value is rounded to ten-thousandths half to even before it is added:
        // 312.5, 937.5 and 1562.5 ten-thousandths (exact in binary).
        SumCase{"halves of ten-thousandths", {0.03125, 0.09375, 0.15625}, "0.28", "2812"},
        SumCase{"negative", {-1.255, 2.5}, "1.25", "12450"},
        SumCase{"the largest", {big, -big, big}, "922337203685477", "9223372036854770000"},
        SumCase{"over the top", {big, 1.0}, "INF", "inf"},
        SumCase{"under the bottom", {-big, -1.0, 5.0}, "-INF", "-inf"}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(ClosingStore, FixedSumReadsTextsAsTheGridsDo) {
    // A text that is a number counts as it; any other text is left out, as the grids
    // leave out a cell they cannot read as a number. (A number column keeps a text only
    // when SQLite takes it for no number: "." reads as 0 here.)
    sql("INSERT INTO xstj (数量) VALUES (1.5), ('abc'), (''), ('.'), ('2.25')");
    EXPECT_EQ(tillColumn("SELECT typeof(数量) FROM xstj ORDER BY rowid"),
              (QStringList{"real", "text", "text", "text", "real"}));
    EXPECT_EQ(tillColumn("SELECT fixed_sum(数量) FROM xstj"), QStringList{"37500"});
    EXPECT_EQ(tillColumn("SELECT fixed_text(fixed_sum(数量)) FROM xstj"), QStringList{"3.75"});
    EXPECT_EQ(tillColumn("SELECT fixed_text(NULL)"), QStringList{"<null>"});

    // A cell another tool wrote as a blob counts as its text, as the grids read it.
    sql("INSERT INTO xstj (数量) VALUES (CAST('4' AS BLOB))");
    EXPECT_EQ(tillColumn("SELECT fixed_text(fixed_sum(数量)) FROM xstj"), QStringList{"7.75"});
}

TEST_F(ClosingStore, SummaryOfADayPerCashierThenAll) {
    receipt("2024-04-30 23:59:59", 100, 100, 100, "张三"); // the day before
    receipt("2024-05-01 00:00:00", 1, 10, 9, "张三");
    receipt("2024-05-01 12:00:00", 2, 0.005, 0.005, "李四");
    receipt("2024-05-01 13:30:00", 1.5, 0.01, 0.01, "李四");
    receipt("2024-05-01 18:00:00", 1, 5, 5, nullptr);
    receipt("2024-05-01 23:59:59", 2, 20.5, 20, "张三");
    receipt("2024-05-02 00:00:00", 100, 100, 100, "张三"); // the day after
    Connection c;
    Query q(c);
    Closing::openSummary(q, QDate(2024, 5, 1), QDate(2024, 5, 1));
    EXPECT_EQ(q.fieldNames(), (QStringList{"日期", "收银员", "单数", "数量", "金额", "折后",
                                           "首单时间", "末单时间"}));
    // Cashiers in the order of their names (no name first), then the row of all.
    const QList<QStringList> expected = {
        {"2024-05-01", "", "1", "1", "5", "5", "2024-05-01 18:00:00", "2024-05-01 18:00:00"},
        {"2024-05-01", "张三", "2", "3", "30.5", "29", "2024-05-01 00:00:00",
         "2024-05-01 23:59:59"},
        {"2024-05-01", "李四", "2", "3.5", "0.02", "0.02", "2024-05-01 12:00:00",
         "2024-05-01 13:30:00"},
        {"2024-05-01", "合计", "5", "7.5", "35.52", "34.02", "2024-05-01 00:00:00",
         "2024-05-01 23:59:59"},
    };
    ASSERT_EQ(rowsOf(q).size(), expected.size());
    for (int r = 0; r < expected.size(); ++r)
        EXPECT_EQ(rowsOf(q)[r], expected[r]) << "row " << r;
    EXPECT_EQ(Closing::totalRowName(), QStringLiteral("合计"));
}

TEST_F(ClosingStore, SummaryOfDaysInEitherOrderAndOfADayWithoutSales) {
    receipt("2024-05-01 08:00:00", 1, 1, 1, "张三");
    receipt("2024-05-03 09:00:00", 2, 2, 2, "张三");
    receipt("2024-05-04 00:00:00", 4, 4, 4, "张三");
    Connection c;
    Query q(c);
    for (const auto &[first, last] : {std::pair{QDate(2024, 5, 1), QDate(2024, 5, 3)},
                                      std::pair{QDate(2024, 5, 3), QDate(2024, 5, 1)}}) {
        Closing::openSummary(q, first, last);
        ASSERT_EQ(q.recordCount(), 2);
        EXPECT_EQ(rowsOf(q)[1], (QStringList{"2024-05-01 至 2024-05-03", "合计", "2", "3", "3", "3",
                                             "2024-05-01 08:00:00", "2024-05-03 09:00:00"}));
    }
    Closing::openSummary(q, QDate(2024, 5, 2), QDate(2024, 5, 2));
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(rowsOf(q)[0], (QStringList{"2024-05-02", "合计", "0", "0", "0", "0", "", ""}));
}

TEST_F(ClosingStore, DailyBarsCoverEveryDayUpToTheLast) {
    receipt("2024-04-01 23:59:59", 1, 999, 999, "张三"); // 31 days before
    receipt("2024-04-02 00:00:00", 1, 3, 2.5, "张三");
    receipt("2024-04-20 10:00:00", 1, 0.005, 0.005, "张三");
    receipt("2024-04-20 11:00:00", 1, 0.01, 0.01, "李四");
    receipt("2024-05-01 23:59:59", 1, 7, 7, "李四");
    receipt("2024-05-02 00:00:00", 1, 999, 999, "李四"); // after the last day
    Connection c;
    const std::vector<Closing::Bar> bars = Closing::dailyTotals(c, QDate(2024, 5, 1), 30);
    ASSERT_EQ(bars.size(), 30u);
    EXPECT_EQ(bars.front().label, QStringLiteral("2024-04-02"));
    EXPECT_EQ(bars.back().label, QStringLiteral("2024-05-01"));
    for (const Closing::Bar &b : bars) {
        long double expected = 0;
        if (b.label == QLatin1String("2024-04-02"))
            expected = 2.5L;
        else if (b.label == QLatin1String("2024-04-20"))
            expected = FixedSum::fromCount(150).value();
        else if (b.label == QLatin1String("2024-05-01"))
            expected = 7;
        EXPECT_EQ(b.total, expected) << b.label.toStdString();
    }
    // Day after day, none left out at the change of the month.
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_EQ(QDate::fromString(bars[i].label, Qt::ISODate),
                  QDate::fromString(bars[i - 1].label, Qt::ISODate).addDays(1));
}

TEST_F(ClosingStore, MonthlyBarsCoverTwelveMonthsOverTheNewYear) {
    receipt("2023-02-28 23:59:59", 1, 999, 999, "张三"); // the 13th month back
    receipt("2023-03-01 00:00:00", 1, 4, 4, "张三");
    receipt("2023-12-31 23:59:59", 1, 6, 5.5, "张三");
    receipt("2024-01-15 10:00:00", 1, 1, 1, "张三");
    receipt("2024-01-31 10:00:00", 1, 2, 2, "李四");
    receipt("2024-02-29 20:00:00", 1, 3, 3, "李四"); // after the last day, in its month
    receipt("2024-03-01 00:00:00", 1, 999, 999, "李四");
    Connection c;
    const std::vector<Closing::Bar> bars = Closing::monthlyTotals(c, QDate(2024, 2, 10), 12);
    QStringList labels;
    std::vector<long double> totals;
    for (const Closing::Bar &b : bars) {
        labels << b.label;
        totals.push_back(b.total);
    }
    EXPECT_EQ(labels,
              (QStringList{"2023-03", "2023-04", "2023-05", "2023-06", "2023-07", "2023-08",
                           "2023-09", "2023-10", "2023-11", "2023-12", "2024-01", "2024-02"}));
    EXPECT_EQ(totals, (std::vector<long double>{4, 0, 0, 0, 0, 0, 0, 0, 0, 5.5L, 3, 3}));
}

// Collects the SQL texts the program's handle runs.
int collect(unsigned, void *context, void *statement, void *) {
    auto *texts = static_cast<QStringList *>(context);
    // The text with its "?", not the values.
    texts->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
    return 0;
}

TEST_F(ClosingStore, EveryStatementFindsTheDaysThroughTheTimeIndex) {
    for (int d = 1; d <= 28; ++d)
        receipt(QStringLiteral("2024-02-%1 10:00:00").arg(d, 2, 10, QLatin1Char('0')).toUtf8(), 1,
                1, 1, d % 2 ? "张三" : "李四");
    Connection c;
    QStringList texts;
    sqlite3_trace_v2(Sqlite::database(c), SQLITE_TRACE_STMT, collect, &texts);
    Query q(c);
    Closing::openSummary(q, QDate(2024, 2, 1), QDate(2024, 2, 3));
    q.recordCount();
    Closing::dailyTotals(c, QDate(2024, 2, 28), 30);
    Closing::monthlyTotals(c, QDate(2024, 2, 28), 12);
    sqlite3_trace_v2(Sqlite::database(c), 0, nullptr, nullptr);
    QStringList closing;
    for (const QString &t : texts) {
        if (t.contains(QLatin1String("fixed_sum")))
            closing << t;
    }
    ASSERT_EQ(closing.size(), 3) << texts.join('\n').toStdString();
    for (const QString &t : closing) {
        const QStringList plan = tillColumn(QStringLiteral("EXPLAIN QUERY PLAN ") + t, 3);
        // Each part of the statement that reads xstj searches it by 时间.
        int reads = 0;
        for (const QString &step : plan) {
            if (!step.contains(QLatin1String("xstj")))
                continue;
            ++reads;
            EXPECT_TRUE(step.contains(QLatin1String("SEARCH")) &&
                        step.contains(QLatin1String("xstj_time")))
                << step.toStdString() << "\n in " << t.toStdString();
        }
        EXPECT_GE(reads, 1) << plan.join('\n').toStdString();
    }
}

} // namespace
