// Every move in a long list (the first rows, Page Down, the end, Page Up, a drag of the
// scroll bar, a jump back) reads through an index: no statement sorts its rows in a
// temporary tree or scans a whole table, so a move costs what it shows, not the size of
// the history. The plans are those SQLite makes for the statements the list really
// runs, on a file with the program's own schema.
#include "Conventions.h"
#include "Database.h"
#include "SqlTexts.h"
#include "TestEnv.h"
#include "sqlite/SqliteEngine.h"

#include <functional>
#include <sqlite3.h>

namespace {

constexpr int receipts = 1000;
constexpr int lines = 800;

// Collects the SQL texts the program's handle runs (with their "?", not the values).
int collect(unsigned, void *context, void *statement, void *) {
    static_cast<QStringList *>(context)->append(
        QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
    return 0;
}

struct ListKind {
    const char *name;
    std::function<void(Query &)> load;
    bool gaps = false; // receipts deleted before the list is read
};

struct Move {
    const char *name;
    std::function<std::vector<int>(int)> positions; // from the list's row count
};

const ListKind listKinds[] = {
    {"receipts in key order (刷新)", [](Query &q) { q.setSql(sqlText(Sql::Receipts)); }},
    {"receipts in key order with deleted receipts",
     [](Query &q) { q.setSql(sqlText(Sql::Receipts)); }, true},
    {"receipts by time (统计)", [](Query &q) { q.setSql(sqlText(Sql::ReceiptsByTime)); }},
    {"receipts by time with deleted receipts",
     [](Query &q) { q.setSql(sqlText(Sql::ReceiptsByTime)); }, true},
    {"receipts narrowed by cashier (查询)",
     [](Query &q) { likeLookup(q, "xstj", "收银员", "员1"); }},
    {"the lines of one receipt (明细)", [](Query &q) { exactLookup(q, "xsmx", "单号", "1"); }},
    {"every line", [](Query &q) { q.setSql(sqlText(Sql::Lines)); }},
};

const Move moves[] = {
    {"Ctrl+Home", [](int) { return std::vector<int>{0}; }},
    {"Page Down",
     [](int) {
         return std::vector<int>{0, 64, 128, 192};
     }},
    {"Ctrl+End", [](int n) { return std::vector<int>{n - 1}; }},
    {"Page Up from the end",
     [](int n) {
         return std::vector<int>{n - 1, n - 65, n - 129};
     }},
    {"drag to the middle", [](int n) { return std::vector<int>{n / 2}; }},
    {"drag back from the middle",
     [](int n) {
         return std::vector<int>{n / 2, n / 5};
     }},
    {"jump after Ctrl+End",
     [](int n) {
         return std::vector<int>{n - 1, n / 3, n - 300};
     }},
};

class PagingPlans : public StoreTest {
protected:
    void fill(bool gaps) {
        // Some receipts without a time (listed first by time), many of the same second.
        QStringList rows;
        for (int i = 0; i < receipts; ++i) {
            const QString time = i % 37 == 0 ? QStringLiteral("NULL")
                                             : QStringLiteral("'2026-12-%1 10:%2:00'")
                                                   .arg(1 + (i * 7) % 28, 2, 10, QChar('0'))
                                                   .arg(i % 3, 2, 10, QChar('0'));
            rows << QStringLiteral("('%1', %2, 1, 2, 3, '收银员%3')").arg(i).arg(time).arg(i % 3);
        }
        sql(QStringLiteral("INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) VALUES ") +
            rows.join(QLatin1Char(',')));
        QStringList lineRows;
        for (int i = 0; i < lines; ++i)
            lineRows << QStringLiteral("('%1', '品%2', 1, 2, 3)").arg(i % 2).arg(i);
        sql(QStringLiteral("INSERT INTO xsmx (单号, 品名, 数量, 金额, 折后) VALUES ") +
            lineRows.join(QLatin1Char(',')));
        if (gaps)
            sql("DELETE FROM xstj WHERE rowid % 9 = 4 OR rowid = 1");
    }
};

TEST_F(PagingPlans, EveryMoveOfEveryListReadsThroughAnIndexWithoutSorting) {
    for (const ListKind &kind : listKinds) {
        SCOPED_TRACE(kind.name);
        sql("DELETE FROM xstj");
        sql("DELETE FROM xsmx");
        fill(kind.gaps);
        for (const Move &move : moves) {
            SCOPED_TRACE(move.name);
            Connection c;
            Query q(c);
            q.setWindowed(true);
            q.setSummedFields(
                {QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("折后")});
            kind.load(q);
            if (!q.isOpen())
                q.open();
            const int count = q.recordCount(); // the list's count and sums, before any row
            ASSERT_GT(count, 300);
            QStringList texts;
            sqlite3_trace_v2(Sqlite::database(c), SQLITE_TRACE_STMT, collect, &texts);
            for (const int p : move.positions(count)) {
                q.moveTo(p);
                EXPECT_FALSE(q.text(p, 0).isEmpty()) << "position " << p;
            }
            sqlite3_trace_v2(Sqlite::database(c), 0, nullptr, nullptr);
            QStringList reads;
            for (const QString &t : texts) {
                if (t.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
                    reads << t;
            }
            ASSERT_FALSE(reads.isEmpty()) << texts.join('\n').toStdString();
            for (const QString &t : reads) {
                const QStringList plan = tillColumn(QStringLiteral("EXPLAIN QUERY PLAN ") + t, 3);
                for (const QString &step : plan) {
                    EXPECT_FALSE(step.contains(QLatin1String("TEMP B-TREE")))
                        << step.toStdString() << "\n in " << t.toStdString();
                    // A scan walks an index in the list's order (and stops at the page);
                    // a scan of the table itself reads the whole history.
                    EXPECT_FALSE(step.startsWith(QLatin1String("SCAN")) &&
                                 !step.contains(QLatin1String("INDEX")))
                        << step.toStdString() << "\n in " << t.toStdString();
                }
            }
        }
    }
}

} // namespace
