// The checks before a line is written and before a receipt is printed:
// totals that would wrap, texts too long for their column, the write lock.
#include "Recording.h"
#include "Database.h"
#include "Numbers.h"
#include "Schema.h"
#include "TestEnv.h"

#include <cstring>
#include <sqlite3.h>

namespace {

// Each test gets an open query on the sale lines table xsxx over its own connection. The helpers
// add lines, build a receipt and turn a refusal into its message text.
class Recording : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        lines.setSql(QueryText::table(QStringLiteral("xsxx")));
        lines.open();
    }
    // Appends one line through the query and posts it, so the line is among those the sale checks
    // add up. The discounted amount is given the amount itself.
    void addLine(const QString &price, const QString &quantity, const QString &amount) {
        lines.append();
        lines.setField(QStringLiteral("品名"), QStringLiteral("茶"));
        lines.setField(QStringLiteral("单价"), price);
        lines.setField(QStringLiteral("数量"), quantity);
        lines.setField(QStringLiteral("金额"), amount);
        lines.setField(QStringLiteral("折后"), amount);
        lines.post();
    }
    // Builds a SaleLine that is only checked and never written, with the amount used both as
    // amount and as discounted amount.
    static SaleLine line(const QString &price, const QString &quantity, const QString &amount) {
        return {price, quantity, amount, amount};
    }
    // Returns the message of a ConversionError or StoreError that the check throws, or an empty
    // text if it throws nothing. An exception of any other type passes on to the test.
    static QString refusal(const std::function<void()> &check) {
        try {
            check();
        } catch (const ConversionError &e) {
            return e.message();
        } catch (const StoreError &e) {
            return e.message();
        }
        return {};
    }
    ReceiptRecord receipt() const {
        return {QStringLiteral("20350304050607"),
                QStringLiteral("2035-03-04 05:06:07"),
                QStringLiteral("3"),
                QStringLiteral("30"),
                QStringLiteral("30"),
                QStringLiteral("张三"),
                QStringLiteral("李四"),
                QStringLiteral("13800000000")};
    }

    // Declared before lines, so the connection is built before the query that is given it and
    // destroyed after it.
    Connection connection;
    Query lines{connection};
};

// The price: 1000000000000000 (and any amount past the range) is refused.
TEST_F(Recording, ALineOutsideTheTotalsRangeIsRefused) {
    const QString limit = QString::number(fixedSumLimit());
    EXPECT_EQ(refusal([&] {
                  // 1E15 in the amount is past the range too, yet the message names the price, so
                  // the price is reported ahead of the amount.
                  checkLineFits(lines, line(QStringLiteral("1000000000000000"), QStringLiteral("1"),
                                            QStringLiteral("1E15")));
              }),
              QStringLiteral("“单价”为 1000000000000000，超出了合计能计算的范围（正负 %1 以内），"
                             "不能记入")
                  .arg(limit));
    // 922337203685478 is one more than the 922337203685477 quoted in the later messages, so a
    // single unit past the limit is enough to be refused.
    EXPECT_EQ(refusal([&] {
                  checkLineFits(lines, line(QStringLiteral("1"), QStringLiteral("1"),
                                            QStringLiteral("922337203685478")));
              }),
              QStringLiteral("“金额”为 922337203685478，超出了合计能计算的范围（正负 %1 以内），"
                             "不能记入")
                  .arg(limit));
    // The largest that fits.
    EXPECT_EQ(refusal([&] { checkLineFits(lines, line(limit, QStringLiteral("1"), limit)); }),
              QString());
    EXPECT_EQ(refusal([&] {
                  checkLineFits(lines, line(QStringLiteral("-") + limit, QStringLiteral("1"),
                                            QStringLiteral("-") + limit));
              }),
              QString());
    // No number is refused as ever.
    EXPECT_THROW(
        checkLineFits(lines, line(QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1"))),
        ConversionError);
}

// Lines that fit one by one whose total does not.
TEST_F(Recording, ALineThatWouldTakeATotalOutOfRangeIsRefused) {
    const QString half = QStringLiteral("461168601842738"); // twice is the limit less 1
    addLine(half, QStringLiteral("1"), half);
    addLine(half, QStringLiteral("1"), half);
    // The two posted lines come to 922337203685476 in price and in amount. That is inside the
    // range, so the sale as it stands passes.
    EXPECT_EQ(refusal([&] { checkSaleFits(lines); }), QString());
    EXPECT_EQ(refusal([&] {
                  checkLineFits(
                      lines, line(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")));
              }),
              QString()); // 922337203685477: the limit itself
    // Adding 2 gives 922337203685478, one past the limit. The message names the amount column's
    // total, not this line's small value.
    EXPECT_EQ(
        refusal([&] {
            checkLineFits(lines,
                          line(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("2")));
        }),
        QStringLiteral("“金额”的合计超出了能计算的范围（正负 922337203685477 以内），不能记入"));
    // Changing a line replaces its numbers in the totals.
    EXPECT_EQ(refusal([&] {
                  // With index 0 the line replaces the first posted one: 461168601842738 drops out
                  // and 3 comes in, for 461168601842741 in all. checkLineFits only checks, so none
                  // of these lines was added.
                  checkLineFits(lines,
                                line(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("3")),
                                0);
              }),
              QString());
    // Many small lines: quantities add up too.
    for (int i = 0; i < 100; ++i)
        addLine(QStringLiteral("0"), QStringLiteral("92233720368547"), QStringLiteral("0"));
    // Each of the hundred lines has a quantity of 92233720368547, which fits alone, but together
    // they come to 9223372036854700. That is far past the limit, so the quantity total is refused.
    EXPECT_EQ(
        refusal([&] { checkSaleFits(lines); }),
        QStringLiteral("“数量”的合计超出了能计算的范围（正负 922337203685477 以内），不能记入"));
}

// Before printing: the lock is held, the file checked, every text and number of the
// records fits, nothing is written.
TEST_F(Recording, BeforePrintingEverythingThatWillBeRecordedIsChecked) {
    // A line of price 10, quantity 3 and amount 30 gives the check something to look at.
    addLine(QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("30"));
    // Without an open Transaction the check refuses at once, before looking at any field.
    EXPECT_EQ(
        refusal([&] { checkBeforePrinting(connection, lines, receipt()); }),
        QStringLiteral("checkBeforePrinting() needs the write lock: open a Transaction first"));
    Transaction lock(connection);
    EXPECT_EQ(refusal([&] { checkBeforePrinting(connection, lines, receipt()); }), QString());

    // Each case spoils one field of a fresh receipt. what labels a failing case in the output, and
    // message is the exact refusal expected.
    struct Case {
        const char *what;
        std::function<void(ReceiptRecord &)> change;
        QString message;
    } cases[] = {
        {"cashier", [](ReceiptRecord &r) { r.cashier = QString(256, u'张'); },
         QStringLiteral("“收银员”最多只能保存 255 个字符，输入的内容有 256 个字符")},
        {"number", [](ReceiptRecord &r) { r.number = QString(51, u'1'); },
         QStringLiteral("“单号”最多只能保存 50 个字符，输入的内容有 51 个字符")},
        {"customer", [](ReceiptRecord &r) { r.customer = QString(300, u'李'); },
         QStringLiteral("“客户”最多只能保存 255 个字符，输入的内容有 300 个字符")},
        {"phone", [](ReceiptRecord &r) { r.phone = QString(256, u'1'); },
         QStringLiteral("“电话”最多只能保存 255 个字符，输入的内容有 256 个字符")},
        {"total", [](ReceiptRecord &r) { r.amount = QStringLiteral("1E16"); },
         QStringLiteral("“金额”为 1E16，超出了合计能计算的范围（正负 922337203685477 以内），不能"
                        "记入")},
        {"no number", [](ReceiptRecord &r) { r.quantity = QStringLiteral("abc"); },
         QStringLiteral("'abc' is not a valid floating point value for field '数量'")},
    };
    // Starting from receipt() each time keeps only one field wrong, so each message shows which
    // check fired. A non-number gets the conversion message, not the range one.
    for (const Case &k : cases) {
        ReceiptRecord r = receipt();
        k.change(r);
        EXPECT_EQ(refusal([&] { checkBeforePrinting(connection, lines, r); }), k.message) << k.what;
    }
    // A line written before the checks existed, with a name longer than the records hold.
    tillSql(QStringLiteral("UPDATE xsxx SET 品名 = '%1'").arg(QString(256, u'茶')));
    lines.reopen();
    EXPECT_EQ(refusal([&] { checkBeforePrinting(connection, lines, receipt()); }),
              QStringLiteral("“品名”最多只能保存 255 个字符，输入的内容有 256 个字符"));
    // After the commit, the counts show that the checks themselves left no receipt in xstj and
    // counted no write in store_file.
    lock.commit();
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM xstj")), QStringList{"0"});
    EXPECT_EQ(column(QStringLiteral("SELECT writes FROM store_file")), QStringList{"0"});
}

// The lock taken before printing keeps another till's writes out until the records are
// committed; reads go on.
TEST_F(Recording, TheLockTakenBeforePrintingHoldsUntilTheRecordsAreCommitted) {
    // A second raw SQLite handle on the same file acts as another till. It needs the database key
    // to read the file.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("data.mdb")).toUtf8().constData(), &other),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(other, key, int(std::strlen(key)));
    // With a 100 ms busy timeout, a refused lock comes back quickly as SQLITE_BUSY.
    sqlite3_busy_timeout(other, 100);
    {
        Transaction lock(connection);
        checkBeforePrinting(connection, lines, receipt());
        // Reads from the other handle still work while the lock is held. Only BEGIN IMMEDIATE,
        // which asks for the write lock, is refused.
        EXPECT_EQ(sqlite3_exec(other, "SELECT count(*) FROM xstj", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
        // ... the receipt prints, then the records are written and committed.
        Query receipts(connection);
        receipts.setSql(QueryText::table(QStringLiteral("xstj")));
        receipts.open();
        {
            Transaction recording(connection); // nested: commits with the outer one
            receipts.append();
            receipts.setField(QStringLiteral("单号"), receipt().number);
            receipts.post();
            recording.commit();
        }
        // The inner commit did not let go of the file; only the outer commit below does.
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
        lock.commit();
    }
    // Now the other handle can take the write lock. ROLLBACK gives it back at once, so the read
    // that follows is not blocked.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(column(QStringLiteral("SELECT 单号 FROM xstj")), QStringList{"20350304050607"});
}

} // namespace

namespace {

// The store itself refuses a single number outside the totals' range in any number
// column, whoever writes it: nothing of the price reaches a table.
TEST_F(Recording, TheStoreRefusesANumberTheTotalsCannotHold) {
    // Each table is tried with its price column; xstj has no 单价, so its 金额 is used.
    for (const char *table : {"spxx", "xsxx", "xstj", "xsmx"}) {
        Query q(connection);
        q.setSql(QueryText::table(QString::fromLatin1(table)));
        q.open();
        q.append();
        const QString field = QString::fromLatin1(table) == QLatin1String("xstj")
                                  ? QStringLiteral("金额")
                                  : QStringLiteral("单价");
        try {
            // setField itself throws, before post, so the refused value never reaches the row.
            q.setField(field, QStringLiteral("1000000000000000"));
            ADD_FAILURE() << table << " took the price";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("“%1”为 1000000000000000，超出了合计能计算的范围"
                                                  "（正负 922337203685477 以内），不能记入")
                                       .arg(field))
                << table;
        }
        q.setField(field, QStringLiteral("922337203685477"));
        q.setField(field, QStringLiteral("-922337203685477"));
        EXPECT_THROW(q.setField(field, QStringLiteral("922337203685478")), StoreError) << table;
        // cancel() drops the appended row, so each pass leaves its table as it found it.
        q.cancel();
    }
}

} // namespace
