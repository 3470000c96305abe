// The long lists of the records read only the rows looked at. Whatever the way through
// the list, a windowed query shows the same rows in the same order, with the same
// count and sums, as a query that reads every row; deleting keeps both in step, and
// the kept totals of the receipts stay those of a full count.
#include "Conventions.h"
#include "Database.h"
#include "ReceiptTotals.h"
#include "TestEnv.h"

#include <QRandomGenerator>
#include <functional>

namespace {

const QStringList summed = {QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("折后")};

class Windowed : public StoreTest {
protected:
    // Receipts with repeated and missing times, numbers that are NULL, text or not
    // numbers at all, and a few cashiers. Written in one statement per row, as a tool
    // would (no kept totals).
    void fillReceipts(int count) {
        QRandomGenerator random(7);
        QStringList rows;
        for (int i = 0; i < count; ++i) {
            const int r = int(random.bounded(100));
            const QString time = r < 3 ? QStringLiteral("NULL")
                                       : QStringLiteral("'2026-12-%1 10:00:%2'")
                                             .arg(1 + int(random.bounded(28)), 2, 10, QChar('0'))
                                             .arg(int(random.bounded(3)), 2, 10, QChar('0'));
            const QString quantity = r < 5   ? QStringLiteral("NULL")
                                     : r < 7 ? QStringLiteral("'abc'")
                                             : QString::number(random.bounded(1000) / 100.0);
            rows << QStringLiteral("('%1', %2, %3, %4.125, %5, '%6')")
                        .arg(20261200000000LL + i)
                        .arg(time, quantity)
                        .arg(random.bounded(100000))
                        .arg(random.bounded(100000) / 10000.0)
                        .arg(QStringLiteral("收银员%1").arg(random.bounded(4)));
        }
        sql(QStringLiteral("INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) VALUES ") +
            rows.join(QLatin1Char(',')));
    }

    static QStringList rowText(Query &q, int row) {
        QStringList cells;
        for (int f = 0; f < q.fieldNames().size(); ++f)
            cells << q.text(row, f);
        return cells;
    }

    // The windowed list against the whole one, read in the order of `positions`.
    static void expectSame(Query &windowed, Query &whole, const std::vector<int> &positions) {
        ASSERT_EQ(windowed.recordCount(), whole.recordCount());
        for (const int p : positions)
            ASSERT_EQ(rowText(windowed, p), rowText(whole, p)) << "position " << p;
        for (const QString &f : summed) {
            const int field = whole.fieldIndex(f);
            EXPECT_EQ(windowed.columnSum(field).value(), whole.columnSum(field).value())
                << f.toStdString();
        }
    }

    static std::vector<int> walks(int count) {
        std::vector<int> positions;
        for (int p = 0; p < count; ++p) // forward
            positions.push_back(p);
        for (int p = count - 1; p >= 0; --p) // backward
            positions.push_back(p);
        QRandomGenerator random(11); // jumps
        for (int i = 0; i < 200 && count > 0; ++i)
            positions.push_back(int(random.bounded(count)));
        return positions;
    }
};

struct ListText {
    const char *name;
    QueryText text;
    bool gaps = false; // receipts deleted before the list is read: keys with gaps
};

void PrintTo(const ListText &list, std::ostream *os) {
    *os << list.text.text().toStdString();
}

class WindowedTexts : public Windowed, public ::testing::WithParamInterface<ListText> {};

TEST_P(WindowedTexts, SameRowsOrderCountAndSumsAsReadingEveryRow) {
    fillReceipts(700);
    if (GetParam().gaps)
        sql("DELETE FROM xstj WHERE rowid % 7 = 3 OR rowid IN (1, 2, 700)");
    Connection c;
    Query whole(c), windowed(c);
    windowed.setWindowed(true);
    windowed.setSummedFields(summed);
    for (Query *q : {&whole, &windowed}) {
        q->setSql(GetParam().text);
        q->open();
    }
    expectSame(windowed, whole, walks(whole.recordCount()));
    // A fresh list, read from the end first and by jumps only.
    windowed.reopen();
    std::vector<int> jumps = {whole.recordCount() - 1, whole.recordCount() / 2, 0, 333, 64, 63};
    std::erase_if(jumps, [&](int p) { return p < 0 || p >= whole.recordCount(); });
    expectSame(windowed, whole, jumps);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, WindowedTexts,
    ::testing::Values(
        ListText{"Stored", QueryText::table("xstj")},
        ListText{"StoredWithGaps", QueryText::table("xstj"), true},
        ListText{"ByTime", QueryText::ordered("xstj", "时间")},
        ListText{"ByTimeWithGaps", QueryText::ordered("xstj", "时间"), true},
        ListText{"EveryRowByCondition", QueryText::where("xstj", "1 = 1")},
        ListText{"ByCashier", QueryText::where("xstj", "收银员 like ? escape '\\'", {"%员2%"})},
        ListText{"ByNumber", QueryText::where("xstj", "单号 like ? escape '\\'", {"%0000001%"})},
        ListText{"NoMatch", QueryText::where("xstj", "收银员 = ?", {"nobody"})}),
    [](const ::testing::TestParamInfo<ListText> &info) { return std::string(info.param.name); });

// The list by time (统计) and in key order (刷新).
class WindowedDeleting : public Windowed, public ::testing::WithParamInterface<Sql> {};

TEST_P(WindowedDeleting, DeletingTheCurrentRowKeepsTheListTheSumsAndTheKeptTotalsInStep) {
    fillReceipts(300);
    Connection c;
    Query windowed(c);
    windowed.setWindowed(true);
    windowed.setSummedFields(summed);
    windowed.setSql(sqlText(GetParam()));
    windowed.open();
    // Delete in the middle, at a page's edge, at the end and at the start.
    for (const int at : {150, 64, 63, 296, 0}) {
        windowed.moveTo(at);
        const QStringList next =
            rowText(windowed, at + 1 < windowed.recordCount() ? at + 1 : at - 1);
        {
            Transaction t(c);
            windowed.remove();
            t.commit();
        }
        EXPECT_EQ(rowText(windowed, windowed.recNo() - 1), next);
        Query whole(c);
        whole.setSql(sqlText(GetParam()));
        whole.open();
        expectSame(windowed, whole, walks(whole.recordCount()));
    }
    // The first read counted the receipts and kept the totals; every delete kept them.
    Connection check;
    const std::optional<ReceiptTotals::Totals> kept = ReceiptTotals::read(check);
    ASSERT_TRUE(kept);
    const ReceiptTotals::Totals counted = ReceiptTotals::count(check);
    EXPECT_EQ(kept->rows, counted.rows);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(kept->sums[i].count(), counted.sums[i].count());
}

INSTANTIATE_TEST_SUITE_P(Lists, WindowedDeleting,
                         ::testing::Values(Sql::ReceiptsByTime, Sql::Receipts),
                         [](const ::testing::TestParamInfo<Sql> &info) {
                             return info.param == Sql::Receipts ? "Stored" : "ByTime";
                         });

// In key order a list whose keys have no gaps maps positions straight to keys; deleting
// its first or last row keeps that, one in between ends it.
TEST_F(Windowed, DeletingAtEitherEndOfTheKeyOrderListThenBetweenKeepsItInStep) {
    fillReceipts(300);
    Connection c;
    Query windowed(c);
    windowed.setWindowed(true);
    windowed.setSummedFields(summed);
    windowed.setSql(sqlText(Sql::Receipts));
    windowed.open();
    for (const int at : {299, 0, 0, 297, 100, 0}) {
        windowed.moveTo(at);
        {
            Transaction t(c);
            windowed.remove();
            t.commit();
        }
        Query whole(c);
        whole.setSql(sqlText(Sql::Receipts));
        whole.open();
        expectSame(windowed, whole, walks(whole.recordCount()));
    }
}

TEST_F(Windowed, KeptTotalsFollowTheProgramsWritesAndAreCountedAgainAfterAnyOther) {
    Connection c;
    auto kept = [&c] { return ReceiptTotals::read(c); };
    ASSERT_TRUE(kept()) << "a new file has them right from the start";
    EXPECT_EQ(kept()->rows, 0);

    // The program's own writes (as recording a sale does) keep them.
    Query receipts(c);
    receipts.setSql(QueryText::where("xstj", "1 = 0"));
    receipts.open();
    for (const char *amount : {"12.5", "0.00005", "0.00015", "-3"}) {
        Transaction t(c);
        receipts.append();
        receipts.setField("单号", "1");
        receipts.setField("金额", amount);
        receipts.setField("折后", amount);
        receipts.post();
        t.commit();
    }
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->rows, 4);
    // Each value in ten-thousandths, halves to even: 125000 + 0 + 2 - 30000.
    EXPECT_EQ(kept()->sums[1].count(), 95002);

    // A write by anything else leaves them to be counted again...
    sql("INSERT INTO xstj (单号, 金额) VALUES ('2', 1)");
    EXPECT_FALSE(kept());
    // ... which the next list does, and keeps.
    Query list(c);
    list.setWindowed(true);
    list.setSummedFields(summed);
    list.setSql(sqlText(Sql::Receipts));
    list.open();
    EXPECT_EQ(list.recordCount(), 5);
    EXPECT_EQ(list.columnSum(list.fieldIndex("金额")).count(), 105002);
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->rows, 5);
}

TEST_F(Windowed, TotalsOfReceiptsAnotherProgramWroteAreCountedInSteps) {
    fillReceipts(250);
    Connection c;
    ASSERT_FALSE(ReceiptTotals::read(c));
    // Steps smaller than the history, and one that ends on the last receipt exactly.
    for (const int step : {7, 250, 1000}) {
        sql("UPDATE xstj SET 金额 = 金额 + 1 WHERE rowid = 3");
        ASSERT_FALSE(ReceiptTotals::read(c));
        EXPECT_TRUE(ReceiptTotals::countInSteps(Store::dataDirectory(), {}, step));
        const std::optional<ReceiptTotals::Totals> kept = ReceiptTotals::read(c);
        ASSERT_TRUE(kept);
        const ReceiptTotals::Totals counted = ReceiptTotals::count(c);
        EXPECT_EQ(kept->rows, 250);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(kept->sums[i].count(), counted.sums[i].count()) << step;
    }
}

TEST_F(Windowed, ReceiptsMadeAfterTheListWasReadAppearOnlyWhenReadAgain) {
    fillReceipts(100);
    Connection c;
    Query list(c);
    list.setWindowed(true);
    list.setSql(sqlText(Sql::Receipts));
    list.open();
    const QStringList lastRow = rowText(list, 99);
    sql("INSERT INTO xstj (单号, 时间) VALUES ('new', '2026-12-31 23:59:59')");
    EXPECT_EQ(list.recordCount(), 100);
    EXPECT_EQ(rowText(list, 99), lastRow);
    list.reopen();
    EXPECT_EQ(list.recordCount(), 101);
    EXPECT_EQ(list.text(100, list.fieldIndex("单号")), "new");
}

TEST_F(Windowed, AWindowedListCannotBeEdited) {
    Connection c;
    Query list(c);
    list.setWindowed(true);
    list.setSql(sqlText(Sql::Receipts));
    list.open();
    EXPECT_THROW(list.append(), StoreError);
    EXPECT_THROW(list.edit(), StoreError);
}

// What a query reads decides how it is read, never its text: a statement of its own
// (even one that reads a whole table) is read whole and never edited, and asking more
// of it fails with an error that says so instead of falling back to something else.
TEST_F(Windowed, AStatementIsReadWholeAndRefusesPagesAndEdits) {
    fillReceipts(10);
    Connection c;
    Query statement(c);
    statement.setSql(QStringLiteral("select * from xstj"));
    statement.open();
    EXPECT_EQ(statement.recordCount(), 10);
    for (const auto &attempt : std::vector<std::function<void()>>{
             [&] { statement.append(); }, [&] { statement.edit(); }, [&] { statement.remove(); }}) {
        try {
            attempt();
            ADD_FAILURE() << "a statement was edited";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains("cannot be edited")) << e.what();
        }
    }
    statement.setWindowed(true);
    try {
        statement.open();
        ADD_FAILURE() << "a statement was read a page at a time";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains("page at a time")) << e.what();
    }
    EXPECT_FALSE(statement.isOpen());
    // The same rows as the rows of the table, which can be.
    statement.setSql(sqlText(Sql::Receipts));
    statement.open();
    EXPECT_EQ(statement.recordCount(), 10);
    EXPECT_EQ(statement.sql(), "select * from xstj");
}

} // namespace
