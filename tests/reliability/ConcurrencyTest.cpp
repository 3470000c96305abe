// Two copies of the program on one data.mdb, both selling at the same time: every
// sale of both is recorded, no sold line is lost, and neither copy ever shows an
// error ("database is locked" or any other).
#include "Create.h"
#include "Snapshot.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Reliability;

namespace {

constexpr int salesEach = 200;

// Both copies sell once for all the tests of the suite: two lines per sale, goods
// named after the copy's year and the sale.
class TwoCopies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tmp_->isValid());
        createDatabase(file());
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const char *year : {"2031", "2032"}) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(driverEnvironment(tmp_->path()));
            p->start(QStringLiteral(RELIABILITY_DRIVER),
                     {tmp_->path(), QStringLiteral("sales"), QString::number(salesEach),
                      QString::fromLatin1(year)});
            ASSERT_TRUE(p->waitForStarted());
            copies.push_back(std::move(p));
        }
        for (auto &p : copies) {
            ASSERT_TRUE(p->waitForFinished(240000));
            errors_ << QString::fromUtf8(p->readAllStandardError());
            exits_.push_back(p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
        }
    }
    static void TearDownTestSuite() { tmp_.reset(); }

    static QString file() { return tmp_->filePath(QStringLiteral("data.mdb")); }
    static int count(const QString &query) { return rowsOf(file(), query).value(0).toInt(); }

    static std::unique_ptr<QTemporaryDir> tmp_;
    static QStringList errors_;
    static std::vector<int> exits_;
};
std::unique_ptr<QTemporaryDir> TwoCopies::tmp_;
QStringList TwoCopies::errors_;
std::vector<int> TwoCopies::exits_;

} // namespace

TEST_F(TwoCopies, EverySaleIsRecordedNoLineIsLostAndNoErrorIsShown) {
    ASSERT_EQ(exits_.size(), 2u);
    int survived = 0;
    for (size_t i = 0; i < exits_.size(); ++i) {
        // A copy that showed an error box ends with 3, and says which in errors_.
        EXPECT_EQ(exits_[i], 0) << errors_[qsizetype(i)].toStdString();
        survived += exits_[i] == 0 ? 1 : 0;
    }
    EXPECT_EQ(integrity(file()), "ok");
    const int receipts = count(QStringLiteral("SELECT count(DISTINCT 单号) FROM xstj"));
    const int sold = count(QStringLiteral("SELECT count(DISTINCT 品名) FROM xsmx"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM xstj")), 2 * salesEach);
    EXPECT_EQ(receipts, 2 * salesEach);
    EXPECT_EQ(sold, 2 * 2 * salesEach);
    EXPECT_EQ(incompleteReceipts(file()), QStringList());
    reportRow(QStringLiteral("two copies selling %1 sales each at once").arg(salesEach), 2,
              survived, std::max(0, 2 * salesEach - receipts) + std::max(0, 4 * salesEach - sold));
}

// Each copy records and prints only the lines it entered: a receipt never takes the
// other till's lines, nor the same line twice.
TEST_F(TwoCopies, EachReceiptHoldsExactlyTheLinesSoldWithIt) {
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM xsmx")), 2 * 2 * salesEach);
    EXPECT_EQ(rowsOf(file(), QStringLiteral("SELECT 单号 || ' ' || 品名 FROM xsmx WHERE "
                                            "substr(品名, 2, 4) <> substr(单号, 1, 4)")),
              QStringList());
}

// Two tills making their receipt numbers in the same second (10 of 80 and
// 45 of 90 receipts shared a number): each number is reserved in data.mdb when it is
// made, so no two receipts get the same one and both tills still run without error.
TEST(TwoTillsSameSecond, EveryReceiptNumberIsMadeOnce) {
    constexpr int each = 60;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = tmp.filePath(QStringLiteral("data.mdb"));
    createDatabase(file);
    std::vector<std::unique_ptr<QProcess>> tills;
    // Both start their first reservation at the same moment, once both are running.
    const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 2000);
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(driverEnvironment(tmp.path()));
        p->start(QStringLiteral(RELIABILITY_DRIVER),
                 {tmp.path(), QStringLiteral("numbers"), QString::number(each), at});
        ASSERT_TRUE(p->waitForStarted());
        tills.push_back(std::move(p));
    }
    int survived = 0;
    for (auto &p : tills) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        survived += p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 ? 1 : 0;
    }
    const int receipts = rowsOf(file, QStringLiteral("SELECT count(*) FROM xstj")).value(0).toInt();
    const int numbers =
        rowsOf(file, QStringLiteral("SELECT count(DISTINCT 单号) FROM xstj")).value(0).toInt();
    EXPECT_EQ(receipts, 2 * each);
    EXPECT_EQ(numbers, 2 * each);
    // Both tills got numbers, all 14 digits, from that second on (a number a till
    // reserved and gave back at its end may be left out).
    EXPECT_EQ(rowsOf(file, QStringLiteral("SELECT count(DISTINCT 收银员) FROM xstj")),
              QStringList{"2"});
    EXPECT_EQ(rowsOf(file, QStringLiteral("SELECT count(*) FROM xstj WHERE length(单号) <> 14 "
                                          "OR 单号 < '20360101080000' OR 单号 > '20360101080201'")),
              QStringList{"0"});
    // The tills took turns: the numbers of each are spread over the whole range.
    EXPECT_GT(rowsOf(file, QStringLiteral("SELECT count(*) FROM xstj a JOIN xstj b ON "
                                          "b.rowid = a.rowid + 1 WHERE a.收银员 <> b.收银员"))
                  .value(0)
                  .toInt(),
              2)
        << "the tills did not run at the same time";
    // Each gave its last reservation back.
    EXPECT_EQ(rowsOf(file, QStringLiteral("SELECT count(*) FROM store_receipt_numbers")),
              QStringList{"0"});
    reportRow(QStringLiteral("two tills making receipt numbers in one second (%1 each)").arg(each),
              2 * each, numbers, receipts - numbers);
}

// With a rollback journal a long read holds off the commit of another till's sale
// until it ends (the commit waits, it does not fail): one till sells while another
// reads the whole list of a year of receipts again and again, as the statistics window
// does. Neither shows an error, every sale is recorded.
TEST(SellingWhileBrowsing, ALongReadMakesTheSaleWaitNotFail) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = tmp.filePath(QStringLiteral("data.mdb"));
    QProcess make;
    make.start(QStringLiteral(MKHISTORY),
               {QStringLiteral("--out"), file, QStringLiteral("--days"), QStringLiteral("365"),
                QStringLiteral("--per-day"), QStringLiteral("300")});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    const int history = rowsOf(file, QStringLiteral("SELECT count(*) FROM xstj")).value(0).toInt();
    constexpr int sales = 60;
    std::vector<std::unique_ptr<QProcess>> tills;
    for (const QStringList &args :
         {QStringList{QStringLiteral("browse"), QStringLiteral("20")},
          QStringList{QStringLiteral("sales"), QString::number(sales), QStringLiteral("2033")}}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(driverEnvironment(tmp.path()));
        p->start(QStringLiteral(RELIABILITY_DRIVER), QStringList{tmp.path()} + args);
        ASSERT_TRUE(p->waitForStarted());
        tills.push_back(std::move(p));
    }
    int survived = 0;
    for (auto &p : tills) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        survived += p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 ? 1 : 0;
    }
    const int recorded = rowsOf(file, QStringLiteral("SELECT count(*) FROM xstj")).value(0).toInt();
    EXPECT_EQ(recorded, history + sales);
    EXPECT_EQ(integrity(file), "ok");
    reportRow(QStringLiteral("selling while another reads a year of receipts"), 2, survived,
              std::max(0, history + sales - recorded));
}
