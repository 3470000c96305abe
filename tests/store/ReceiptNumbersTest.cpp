// Receipt numbers reserved in data.mdb: a number the program makes is one
// no recorded receipt and no other running till has.
#include "ReceiptNumbers.h"
#include "Database.h"
#include "TestEnv.h"

#include <QFile>

namespace {

class ReceiptNumbersTest : public StoreTest {
protected:
    const QDateTime at{QDate(2035, 3, 4), QTime(5, 6, 7)};
    QString wall(qint64 offset = 0) {
        return QString::number(QDateTime::currentSecsSinceEpoch() + offset);
    }
    QStringList reserved() {
        return column(QStringLiteral("SELECT 单号 || ' ' || (till = '%1') FROM "
                                     "store_receipt_numbers ORDER BY 单号")
                          .arg(ReceiptNumbers::tillId()));
    }
};

TEST_F(ReceiptNumbersTest, TheSecondItselfWhenFree) {
    Connection c;
    EXPECT_EQ(reserveReceiptNumber(c, at), "20350304050607");
    EXPECT_EQ(reserved(), QStringList{"20350304050607 1"});
}

TEST_F(ReceiptNumbersTest, TheNextFreeSecondPastRecordedReceiptsAndOtherTills) {
    sql(QStringLiteral("INSERT INTO xstj (单号) VALUES ('20350304050607'), ('20350304050609')"));
    sql(QStringLiteral("INSERT INTO store_receipt_numbers VALUES ('20350304050608', 'till B', %1)")
            .arg(wall()));
    Connection c;
    EXPECT_EQ(reserveReceiptNumber(c, at), "20350304050610");
    EXPECT_EQ(reserved(), (QStringList{"20350304050608 0", "20350304050610 1"}));
}

// Two tills in the same second: the second one takes the next second.
TEST_F(ReceiptNumbersTest, TwoTillsInTheSameSecondGetDifferentNumbers) {
    Connection c;
    const QString mine = reserveReceiptNumber(c, at);
    // Another till (another process) reserves in the same second, as this store does.
    sql(QStringLiteral("UPDATE store_receipt_numbers SET till = 'till B'"));
    const QString next = reserveReceiptNumber(c, at);
    EXPECT_EQ(mine, "20350304050607");
    EXPECT_EQ(next, "20350304050608");
}

// The till's previous number goes back when it reserves the next (its sale was recorded
// with it, or an administrator typed another).
TEST_F(ReceiptNumbersTest, ANewReservationGivesBackTheTillsPreviousOne) {
    Connection c;
    EXPECT_EQ(reserveReceiptNumber(c, at), "20350304050607");
    EXPECT_EQ(reserveReceiptNumber(c, at), "20350304050607");
    EXPECT_EQ(reserveReceiptNumber(c, at.addSecs(60)), "20350304050707");
    EXPECT_EQ(reserved(), QStringList{"20350304050707 1"});
}

TEST_F(ReceiptNumbersTest, ReservationsOfTillsThatEndedAreDroppedAfterADay) {
    sql(QStringLiteral("INSERT INTO store_receipt_numbers VALUES ('20350304050607', 'gone', %1), "
                       "('20350304050608', 'running', %2), ('20350304050609', 'clock', %3)")
            .arg(wall(-ReceiptNumbers::staleSeconds - 10), wall(-3600),
                 wall(ReceiptNumbers::staleSeconds + 10)));
    Connection c;
    EXPECT_EQ(reserveReceiptNumber(c, at), "20350304050607");
    EXPECT_EQ(reserved(), (QStringList{"20350304050607 1", "20350304050608 0"}));
}

TEST_F(ReceiptNumbersTest, ReleaseGivesBackOnlyThisTillsNumber) {
    sql(QStringLiteral("INSERT INTO store_receipt_numbers VALUES ('20350304050608', 'till B', %1)")
            .arg(wall()));
    Connection c;
    reserveReceiptNumber(c, at);
    releaseReceiptNumbers(c);
    EXPECT_EQ(reserved(), QStringList{"20350304050608 0"});
}

// Reserved in the transaction that records the sale, it is kept only with the sale.
TEST_F(ReceiptNumbersTest, InsideATransactionItIsKeptOnlyWhenThatCommits) {
    Connection c;
    {
        Transaction recording(c);
        EXPECT_EQ(reserveReceiptNumber(c, at), "20350304050607");
    }
    EXPECT_TRUE(reserved().isEmpty());
    {
        Transaction recording(c);
        reserveReceiptNumber(c, at);
        recording.commit();
    }
    EXPECT_EQ(reserved(), QStringList{"20350304050607 1"});
}

TEST_F(ReceiptNumbersTest, FourteenDigitsAcrossTheYear) {
    sql(QStringLiteral("INSERT INTO xstj (单号) VALUES ('20351231235959')"));
    Connection c;
    EXPECT_EQ(reserveReceiptNumber(c, QDateTime(QDate(2035, 12, 31), QTime(23, 59, 59))),
              "20360101000000");
}

} // namespace

namespace {

// Before printing, in the print's transaction: the box's number when nobody has it,
// else (and for an empty box) the next free one; reserved for this till either way.
TEST_F(ReceiptNumbersTest, ClaimKeepsAFreeNumberAndReplacesATakenOne) {
    struct Case {
        const char *name, *setup, *shown, *claimed;
    } cases[] = {
        {"own reservation", "", "20350304050607", "20350304050607"},
        {"typed, free", "", "20350101000000", "20350101000000"},
        {"recorded", "INSERT INTO xstj (单号) VALUES ('20350304050607')", "20350304050607",
         "20350304050608"},
        {"another till's", "UPDATE store_receipt_numbers SET till = 'till B'", "20350304050607",
         "20350304050608"},
        {"recorded, typed", "INSERT INTO xstj (单号) VALUES ('20350101000000')", "20350101000000",
         "20350304050607"},
        {"empty box", "", "", "20350304050607"},
    };
    for (const Case &c : cases) {
        sql(QStringLiteral("DELETE FROM xstj; DELETE FROM store_receipt_numbers"));
        Connection conn;
        reserveReceiptNumber(conn, at); // the box's number, as at the start of a sale
        if (*c.setup)
            sql(QString::fromUtf8(c.setup));
        Transaction printing(conn);
        EXPECT_EQ(claimReceiptNumber(conn, QString::fromUtf8(c.shown), at),
                  QString::fromUtf8(c.claimed))
            << c.name;
        printing.commit();
        EXPECT_TRUE(reserved().contains(QString::fromUtf8(c.claimed) + QStringLiteral(" 1")))
            << c.name;
        // Only the claimed one is this till's.
        EXPECT_EQ(
            column(QStringLiteral("SELECT count(*) FROM store_receipt_numbers WHERE till = '%1'")
                       .arg(ReceiptNumbers::tillId())),
            QStringList{"1"})
            << c.name;
    }
}

// The claim writes to the file (a page changed, the journal opened) also when the till
// already held the number; rolled back with a failed print, the reservation is as before.
TEST_F(ReceiptNumbersTest, ClaimWritesInThePrintsTransactionAndGoesWithItsRollback) {
    Connection conn;
    EXPECT_THROW(claimReceiptNumber(conn, QStringLiteral("20350304050607"), at), StoreError);
    reserveReceiptNumber(conn, at);
    {
        Transaction printing(conn);
        claimReceiptNumber(conn, QStringLiteral("20350304050607"), at);
        EXPECT_TRUE(QFile::exists(path(QStringLiteral("data.mdb-journal"))));
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("data.mdb-journal"))));
    EXPECT_EQ(reserved(), QStringList{"20350304050607 1"});
}

} // namespace
