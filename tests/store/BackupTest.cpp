// Copies of data.mdb: a copy opens with the key and holds exactly the rows of the
// file, a copy killed at any point leaves nothing under its final name and the next
// one completes it, one copy a day whatever the number of tills, old copies go by the
// rule, and a copy that cannot be made says why and leaves data.mdb as it was.
#include "Backup.h"
#include "Database.h"
#include "Schema.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QDate kToday(2026, 3, 15);

struct stat statOf(const QString &file) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st;
}

class BackupTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        fillHistory(3000);
    }

    QString data() const { return path(QStringLiteral("data.mdb")); }
    QString folder() const { return Backup::folderFor(dir()); }
    QString daily(const QDate &day = kToday) const {
        return QDir(folder()).filePath(Backup::dailyName(day));
    }
    QStringList folderFiles() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Rows in every table of the file: receipts with their lines (a few hundred KB,
    // so a copy takes many steps), goods, users, settings, a printer row and the
    // store's own rows.
    void fillHistory(int receipts) {
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1) INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) "
                           "SELECT printf('2025%010d', i), '2025-06-01 08:00:00', i % 7, "
                           "i * 1.5, i * 1.25, '收银员' || (i % 5) FROM n")
                .arg(receipts));
        sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1) INSERT INTO xsmx (单号, 时间, 客户, 电话, 品名, 单价, "
                           "数量, 金额, 折后) SELECT printf('2025%010d', i / 3), "
                           "'2025-06-01 08:00:00', '顾客' || i, '139' || i, '货' || (i % 97), "
                           "0.5 * i, 1, 0.5 * i, NULL FROM n")
                .arg(receipts * 3));
        sql(QStringLiteral(
            "INSERT INTO dyys (单号, 客户, 电话) SELECT 单号, rowid % 2, rowid % 3 = 0 "
            "FROM xstj"));
        sql(QStringLiteral("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 12.5), ('梨', NULL)"));
        sql(QStringLiteral(
            "INSERT INTO username (用户名, 密码, 权限) VALUES ('张三', 'x', '普通用户')"));
        sql(QStringLiteral("INSERT INTO xsxx (品名, 单价) VALUES ('一个旧版本留下的行', 1)"));
        sql(QStringLiteral("UPDATE dynr SET 店名 = '小店', 备注 = '谢谢惠顾'"));
        sql(QStringLiteral("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES ('', "
                           "'自动', 384, 576, 1, 0)"));
        sql(QStringLiteral("INSERT INTO store_receipt_numbers (单号, till, made) VALUES "
                           "('20260315080000', 'till', 1)"));
    }

    // Every row of every table (with its rowid and each value quoted, so a number and
    // its text differ) and the schema, of the file opened with the key.
    static QStringList dump(const QString &file) {
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        const char *key = Schema::databaseKey();
        sqlite3_key(db, key, int(std::strlen(key)));
        QStringList out;
        auto rows = [&](const QString &query) {
            sqlite3_stmt *s = nullptr;
            QStringList r;
            EXPECT_EQ(sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &s, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(db) << " in " << query.toStdString();
            while (s && sqlite3_step(s) == SQLITE_ROW) {
                QStringList values;
                for (int c = 0; c < sqlite3_column_count(s); ++c)
                    values << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
                r << values.join(QLatin1Char('|'));
            }
            sqlite3_finalize(s);
            return r;
        };
        out << rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        for (const QString &table :
             rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                 "NOT LIKE 'sqlite_%' ORDER BY name"))) {
            QStringList columns;
            for (const QString &c : rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
                columns << QStringLiteral("quote(\"%1\")").arg(c.section(QLatin1Char('|'), 1, 1));
            const QStringList r =
                rows(QStringLiteral("SELECT '%1', rowid, %2 FROM \"%1\" ORDER BY rowid")
                         .arg(table, columns.join(QStringLiteral(", "))));
            EXPECT_FALSE(r.isEmpty()) << "no rows in " << table.toStdString();
            out << r;
        }
        sqlite3_close_v2(db);
        return out;
    }

    // A receipt written by the program, in a transaction of its own.
    static void recordReceipt(const QString &number) {
        Connection c;
        Transaction t(c);
        Query q(c);
        q.setSql(QueryText::table(QStringLiteral("xstj")));
        q.open();
        q.append();
        q.setField(QStringLiteral("单号"), number);
        q.setField(QStringLiteral("收银员"), QStringLiteral("张三"));
        q.post();
        t.commit();
    }

    // A daily copy made in another process that kills itself (SIGKILL) once the copy
    // has reached `fraction` of the pages (1: every page copied, before the check).
    void killedDaily(double fraction) {
        QProcess driver;
        driver.start(QStringLiteral(BACKUP_DRIVER),
                     {dir(), kToday.toString(Qt::ISODate), QString::number(fraction)});
        ASSERT_TRUE(driver.waitForFinished(60000));
        EXPECT_EQ(driver.exitStatus(), QProcess::CrashExit)
            << driver.readAllStandardError().toStdString();
    }
};

TEST_F(BackupTest, ADailyCopyOpensWithTheKeyAndHoldsExactlyTheRowsOfTheFile) {
    const QStringList before = dump(data());
    const Backup::Result r = Backup::makeDaily(dir(), kToday);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(r.file, daily());
    EXPECT_EQ(dump(daily()), before);
    EXPECT_EQ(dump(data()), before); // the file itself is only read
    EXPECT_GT(before.size(), 3000 * 4);

    // Encrypted: no SQLite page in plain bytes, and without the key it is no database.
    QFile f(daily());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("谢谢惠顾").toUtf8()));
    sqlite3 *plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(daily()).constData(), &plain, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(plain, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_NOTADB);
    sqlite3_close_v2(plain);

    // Keyed with the key of data.mdb derived before the copy took a lock, and its salt.
    QFile original(data());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes.left(16), original.read(16));

    // As private as data.mdb; nothing else left in the folder but the lock.
    EXPECT_EQ(statOf(daily()).st_mode & 07777, statOf(data()).st_mode & 07777);
    EXPECT_EQ(statOf(folder()).st_mode & 07777, 0700u);
    EXPECT_EQ(folderFiles(), (QStringList{QStringLiteral(".lock"), Backup::dailyName(kToday)}));
}

TEST_F(BackupTest, ForADataFileSharedWithAGroupTheGroupMayUseTheCopies) {
    ASSERT_EQ(::chmod(QFile::encodeName(data()).constData(), 0660), 0);
    const mode_t mask = ::umask(022);
    const Backup::Result r = Backup::makeDaily(dir(), kToday);
    ::umask(mask);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(statOf(daily()).st_mode & 07777, 0660u);
    EXPECT_EQ(statOf(folder()).st_mode & 0777, 0770u);
    EXPECT_EQ(statOf(QDir(folder()).filePath(".lock")).st_mode & 07777, 0660u);
}

// In a setgid data folder (made by lanxi-receipt --share) the folder of the copies is
// setgid too: the lock and the copies of whoever starts first get the shared group.
TEST_F(BackupTest, InASetgidDataFolderTheCopiesFolderKeepsTheGroup) {
    ASSERT_EQ(::chmod(QFile::encodeName(dir()).constData(), 02770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data()).constData(), 0660), 0);
    const mode_t mask = ::umask(077);
    const Backup::Result r = Backup::makeDaily(dir(), kToday);
    ::umask(mask);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(statOf(folder()).st_mode & 07777, 02770u);
    EXPECT_EQ(statOf(daily()).st_mode & 07777, 0660u);
    EXPECT_EQ(statOf(QDir(folder()).filePath(".lock")).st_mode & 07777, 0660u);
    EXPECT_EQ(statOf(daily()).st_gid, statOf(dir()).st_gid);
}

TEST_F(BackupTest, ACopyPutBackWhileTheProgramIsClosedOpensAndTakesSales) {
    recordReceipt(QStringLiteral("before"));
    ASSERT_EQ(Backup::makeDaily(dir(), kToday).outcome, Backup::Outcome::Made);
    const QStringList copied = dump(daily());
    recordReceipt(QStringLiteral("after")); // lost by the restore, as it should be

    // The program closed, the copy put in place, the program started again.
    Store::releaseSharedHandle();
    ASSERT_TRUE(QFile::remove(data()));
    ASSERT_TRUE(QFile::copy(daily(), data()));
    EXPECT_EQ(dump(data()), copied);
    recordReceipt(QStringLiteral("restored"));
    EXPECT_EQ(column(QStringLiteral("SELECT 单号 FROM xstj WHERE 收银员 = '张三' ORDER BY rowid")),
              (QStringList{QStringLiteral("before"), QStringLiteral("restored")}));
    EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
}

TEST_F(BackupTest, OneDailyCopyADayAndOneMoreTheNextDay) {
    ASSERT_EQ(Backup::makeDaily(dir(), kToday).outcome, Backup::Outcome::Made);
    const struct stat first = statOf(daily());
    recordReceipt(QStringLiteral("later"));

    const Backup::Result again = Backup::makeDaily(dir(), kToday);
    EXPECT_EQ(again.outcome, Backup::Outcome::Existed);
    EXPECT_EQ(again.file, daily());
    const struct stat still = statOf(daily());
    EXPECT_EQ(still.st_ino, first.st_ino);
    EXPECT_EQ(still.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    EXPECT_EQ(Backup::makeDaily(dir(), kToday.addDays(1)).outcome, Backup::Outcome::Made);
    EXPECT_EQ(dump(daily(kToday.addDays(1))), dump(data()));
    EXPECT_EQ(folderFiles(), (QStringList{".lock", Backup::dailyName(kToday),
                                          Backup::dailyName(kToday.addDays(1))}));
}

TEST_F(BackupTest, WhileAnotherTillMakesTodaysCopyNoSecondOneIsMade) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The other till's lock (flock locks of two opens exclude each other, also in one
    // process).
    const int other = ::open(QFile::encodeName(QDir(folder()).filePath(".lock")).constData(),
                             O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EQ(Backup::makeDaily(dir(), kToday).outcome, Backup::Outcome::Busy);
    EXPECT_EQ(folderFiles(), QStringList{".lock"});

    // That till ended without making it: the next start does.
    ::close(other);
    EXPECT_EQ(Backup::makeDaily(dir(), kToday).outcome, Backup::Outcome::Made);
}

TEST_F(BackupTest, TwoTillsStartingTogetherMakeOneCopy) {
    // Two programs on the same data.mdb, each making the day's copy (never killed).
    QProcess first, second;
    const QStringList arguments{dir(), kToday.toString(Qt::ISODate), QStringLiteral("2")};
    first.start(QStringLiteral(BACKUP_DRIVER), arguments);
    second.start(QStringLiteral(BACKUP_DRIVER), arguments);
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    QStringList outcomes{QString::fromUtf8(first.readAllStandardError()).trimmed(),
                         QString::fromUtf8(second.readAllStandardError()).trimmed()};
    outcomes.sort();
    // Made (0) by one; the other found it made (1) or being made (2).
    EXPECT_TRUE(outcomes[0].startsWith("backup_driver: ended with outcome 0"))
        << outcomes.join('\n').toStdString();
    EXPECT_TRUE(outcomes[1].startsWith("backup_driver: ended with outcome 1") ||
                outcomes[1].startsWith("backup_driver: ended with outcome 2"))
        << outcomes.join('\n').toStdString();
    EXPECT_EQ(folderFiles(), (QStringList{".lock", Backup::dailyName(kToday)}));
    EXPECT_EQ(dump(daily()), dump(data()));
}

TEST_F(BackupTest, ACopyKilledAtAnyPointLeavesNothingUnderItsNameAndTheNextCompletesIt) {
    const QStringList before = dump(data());
    // At the first step, half-way, and with every page copied but not yet checked.
    for (const double fraction : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(fraction);
        killedDaily(fraction);
        EXPECT_FALSE(QFile::exists(daily()));
        EXPECT_TRUE(QFile::exists(daily() + ".part"));
    }
    // data.mdb is untouched.
    EXPECT_EQ(dump(data()), before);
    EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});

    const Backup::Result r = Backup::makeDaily(dir(), kToday);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(dump(daily()), before);
    EXPECT_EQ(folderFiles(), (QStringList{".lock", Backup::dailyName(kToday)}));
}

// 立即备份到… killed half way leaves its .part in the chosen folder: the next copy into
// that folder takes it away, and leaves alone what is no copy's.
TEST_F(BackupTest, ACopyOnRequestKilledHalfWayLeavesNothingAfterTheNext) {
    const QString usb = path(QStringLiteral("usb"));
    ASSERT_TRUE(QDir().mkpath(usb));
    QFile other(QDir(usb).filePath(QStringLiteral("notes.part")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QProcess driver;
    driver.start(QStringLiteral(BACKUP_DRIVER),
                 {dir(), kToday.toString(Qt::ISODate), QStringLiteral("0.5"), usb});
    ASSERT_TRUE(driver.waitForFinished(60000));
    ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit)
        << driver.readAllStandardError().toStdString();
    const QString killed = Backup::copyName(QDateTime(kToday, QTime(12, 0)));
    ASSERT_EQ(QDir(usb).entryList(QDir::Files, QDir::Name),
              (QStringList{killed + ".part", "notes.part"}));

    const QDateTime later(kToday, QTime(12, 5));
    const Backup::Result r = Backup::makeCopy(dir(), usb, later);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(QDir(usb).entryList(QDir::Files, QDir::Name),
              (QStringList{Backup::copyName(later), "notes.part"}));
    EXPECT_EQ(dump(r.file), dump(data()));
}

TEST_F(BackupTest, ASaleRecordedDuringTheCopyIsInIt) {
    bool written = false;
    std::int64_t seenAfterWrite = -1;
    int reports = 0;
    const Backup::Result r =
        Backup::makeDaily(dir(), kToday, [&](std::int64_t done, std::int64_t total) {
            ++reports;
            EXPECT_LE(done, total);
            if (written && seenAfterWrite < 0)
                seenAfterWrite = done;
            if (!written && done * 3 >= total) {
                recordReceipt(QStringLiteral("during")); // another connection's commit
                written = true;
            }
            return true;
        });
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_TRUE(written);
    // The copy started again from the first pages, and holds the new receipt.
    EXPECT_LE(seenAfterWrite, Backup::pagesPerStep);
    EXPECT_GT(reports, 10);
    EXPECT_EQ(dump(daily()), dump(data()));
    EXPECT_TRUE(dump(daily()).join('\n').contains("'during'"));
}

TEST_F(BackupTest, ASaleBeingWrittenIsNotInTheCopyAndCommitsAfterIt) {
    const QStringList before = dump(data());
    Connection c;
    {
        Transaction sale(c); // holds the write lock, as from the print on
        Query q(c);
        q.setSql(QueryText::table(QStringLiteral("xstj")));
        q.open();
        q.append();
        q.setField(QStringLiteral("单号"), QStringLiteral("open"));
        q.post();
        const Backup::Result r = Backup::makeDaily(dir(), kToday);
        ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
        sale.commit();
    }
    EXPECT_EQ(dump(daily()), before);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM xstj WHERE 单号 = 'open'")),
              QStringList{"1"});
}

TEST_F(BackupTest, SalesWhileAJobCopiesAllCommitAndTheCopyHoldsAMomentOfTheFile) {
    BackupJob job;
    QSignalSpy finished(&job, &BackupJob::finished);
    ASSERT_TRUE(job.startDaily(dir(), kToday));
    for (int i = 0; i < 20; ++i) {
        recordReceipt(QStringLiteral("sale %1").arg(i)); // throws when refused
        QTest::qWait(5);
    }
    // On a fast machine the copy may have ended during the sales' waits already.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
    const auto result = finished.at(0).at(0).value<Backup::Result>();
    ASSERT_EQ(result.outcome, Backup::Outcome::Made) << result.message.toStdString();
    // The receipts of the copy: those of the file up to one of the sales.
    const QString receipts = QStringLiteral("SELECT 单号 FROM xstj ORDER BY rowid");
    const QStringList all = column(receipts);
    ASSERT_EQ(all.size(), 3000 + 20);
    sqlite3 *copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(daily()).constData(), &copy, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(copy, key, int(std::strlen(key)));
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(copy, receipts.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK);
    QStringList copied;
    while (sqlite3_step(s) == SQLITE_ROW)
        copied << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close_v2(copy);
    ASSERT_GE(copied.size(), 3000);
    EXPECT_EQ(copied, all.mid(0, copied.size()));
}

TEST_F(BackupTest, StoppedItLeavesNothing) {
    const Backup::Result r = Backup::makeDaily(
        dir(), kToday, [](std::int64_t done, std::int64_t total) { return done * 2 < total; });
    EXPECT_EQ(r.outcome, Backup::Outcome::Stopped);
    EXPECT_EQ(folderFiles(), QStringList{".lock"});
}

// Which daily copies go, of a folder's names on kToday (2026-03-15).
TEST(BackupRule, KeepsThirtyNewestAndTheFirstOfEachOfTwelveMonths) {
    auto days = [](const QDate &from, int count, int step = 1) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << Backup::dailyName(from.addDays(i * step));
        return names;
    };
    auto name = [](int y, int m, int d) { return Backup::dailyName(QDate(y, m, d)); };
    struct Case {
        const char *what;
        QStringList names;
        QStringList pruned;
    };
    const std::vector<Case> cases = {
        {"nothing yet", {}, {}},
        {"thirty days", days(QDate(2026, 2, 14), 30), {}},
        // 2026-02-13 is the 31st newest, and not the first of February.
        {"thirty-one days",
         QStringList{name(2026, 2, 1)} + days(QDate(2026, 2, 13), 31),
         {name(2026, 2, 13)}},
        {"the first of a month stays, the days after it go", days(QDate(2026, 1, 20), 55),
         days(QDate(2026, 1, 21), 11) + days(QDate(2026, 2, 2), 12)},
        // The shop was closed: the 30 newest span months; none is dropped for its age.
        {"one copy a week", days(QDate(2025, 8, 31), 29, 7), {}},
        // Daily for fifteen months: the 30 newest and the firsts of April 2025 ... March
        // 2026 (twelve months with this one) stay; the firsts of January to March 2025 go.
        {"fifteen months", days(QDate(2025, 1, 1), 439),
         [&] {
             QStringList kept = days(QDate(2026, 2, 14), 30);
             for (int m = 0; m < 12; ++m)
                 kept << Backup::dailyName(QDate(2025, 4, 1).addMonths(m));
             QStringList pruned;
             for (const QString &n : days(QDate(2025, 1, 1), 439))
                 if (!kept.contains(n))
                     pruned << n;
             return pruned;
         }()},
        {"the first copy of a month is the first there is",
         QStringList{name(2025, 6, 3), name(2025, 6, 9), name(2025, 7, 30)} +
             days(QDate(2026, 2, 14), 30),
         {name(2025, 6, 9)}},
        // A copy dated after today (the clock was wrong that day) is kept and not counted.
        {"copies from the future",
         QStringList{name(2030, 1, 1), name(2030, 1, 2)} + days(QDate(2026, 2, 14), 30),
         {}},
        {"other names are never touched",
         QStringList{"data-20250102-101010.mdb", "data-20250101.mdb.part", "data.mdb",
                     "data-20251301.mdb", "data-2025010.mdb", "notes.txt", ".lock",
                     "Data-20250101.mdb", "data-20250101.MDB"},
         {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Backup::toPrune(c.names, kToday), c.pruned) << c.what;
        // Applying it again prunes nothing more.
        QStringList left = c.names;
        for (const QString &n : c.pruned)
            left.removeAll(n);
        EXPECT_EQ(Backup::toPrune(left, kToday), QStringList{}) << c.what;
    }
}

TEST_F(BackupTest, TheDailyCopyPrunesByTheRuleAndTouchesNothingElse) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QStringList names;
    for (int i = 1; i <= 60; ++i)
        names << Backup::dailyName(kToday.addDays(-i));
    names << Backup::dailyName(QDate(2024, 5, 1)) << "data-20260101-120000.mdb"
          << "笔记.txt";
    for (const QString &n : names) {
        QFile f(QDir(folder()).filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList expected =
        Backup::toPrune(names + QStringList{Backup::dailyName(kToday)}, kToday);
    // Of the 61 days, the 30 newest and the firsts of January and February stay; the
    // copy of May 2024 is older than twelve months.
    ASSERT_EQ(expected.size(), 61 - 30 - 2 + 1);

    const Backup::Result r = Backup::makeDaily(dir(), kToday);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(r.pruned, expected);
    EXPECT_FALSE(r.pruneIncomplete);
    for (const QString &n : names + QStringList{Backup::dailyName(kToday)})
        EXPECT_EQ(QFile::exists(QDir(folder()).filePath(n)), !expected.contains(n))
            << n.toStdString();
}

// A copy that cannot be made says why, leaves no file behind, and data.mdb takes sales.
class BackupFailure : public BackupTest {
protected:
    void TearDown() override {
        if (mounted)
            ::umount2(QFile::encodeName(folder()).constData(), MNT_DETACH);
        BackupTest::TearDown();
    }
    // The folder 备份 on a small file system of its own (skipped where the tests may
    // not mount one).
    bool mountFolder(const char *options) {
        QDir().mkpath(folder());
        if (::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", 0, options) != 0)
            return false;
        mounted = true;
        return true;
    }
    void expectFailure(const QString &text) {
        const QStringList before = dump(data());
        const Backup::Result r = Backup::makeDaily(dir(), kToday);
        EXPECT_EQ(r.outcome, Backup::Outcome::Failed);
        EXPECT_TRUE(r.message.contains(text)) << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(daily()));
        EXPECT_FALSE(QFile::exists(daily() + ".part"));
        EXPECT_EQ(dump(data()), before);
        recordReceipt(QStringLiteral("still selling"));
        EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM xstj WHERE 单号 = 'still selling'")),
                  QStringList{"1"});
    }
    bool mounted = false;
};

TEST_F(BackupFailure, AFileWhereTheFolderShouldBe) {
    QFile f(folder());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    expectFailure(QStringLiteral("备份文件夹"));
}

TEST_F(BackupFailure, AFolderOnAReadOnlyDisk) {
    if (!mountFolder("size=4m,mode=0700") ||
        ::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    expectFailure(QStringLiteral("只读"));
}

TEST_F(BackupFailure, ADiskTooSmallForTheCopy) {
    if (!mountFolder("size=64k,mode=0700"))
        GTEST_SKIP() << "cannot mount a tmpfs here";
    expectFailure(QStringLiteral("磁盘空间不够"));
}

TEST_F(BackupTest, ACopyNowGoesIntoTheChosenFolderUnderItsTime) {
    const QString stick = path(QStringLiteral("U盘"));
    ASSERT_TRUE(QDir().mkpath(stick));
    const QDateTime when(kToday, QTime(17, 5, 9));
    const Backup::Result r = Backup::makeCopy(dir(), stick, when);
    ASSERT_EQ(r.outcome, Backup::Outcome::Made) << r.message.toStdString();
    EXPECT_EQ(r.file, QDir(stick).filePath("data-20260315-170509.mdb"));
    EXPECT_EQ(dump(r.file), dump(data()));
    EXPECT_EQ(QDir(stick).entryList(QDir::Files | QDir::Hidden),
              QStringList{"data-20260315-170509.mdb"});

    // A second copy a second later keeps the first.
    const Backup::Result next = Backup::makeCopy(dir(), stick, when.addSecs(1));
    ASSERT_EQ(next.outcome, Backup::Outcome::Made);
    EXPECT_EQ(QDir(stick).entryList(QDir::Files).size(), 2);

    const Backup::Result missing = Backup::makeCopy(dir(), path("no-such-stick"), when);
    EXPECT_EQ(missing.outcome, Backup::Outcome::Failed);
    EXPECT_TRUE(missing.message.contains(QStringLiteral("文件夹不存在")))
        << missing.message.toStdString();
    EXPECT_FALSE(QDir(path("no-such-stick")).exists());
}

TEST_F(BackupTest, AJobCopiesOnAThreadOfItsOwnAndReportsToThisOne) {
    BackupJob job;
    QSignalSpy progress(&job, &BackupJob::progress);
    QSignalSpy finished(&job, &BackupJob::finished);
    ASSERT_TRUE(job.startDaily(dir(), kToday));
    EXPECT_TRUE(job.isRunning());
    EXPECT_FALSE(job.startDaily(dir(), kToday)); // one at a time
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(job.isRunning());
    const auto result = finished.at(0).at(0).value<Backup::Result>();
    EXPECT_EQ(result.outcome, Backup::Outcome::Made) << result.message.toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0), progress.last().at(1)); // reached every page
    EXPECT_EQ(dump(daily()), dump(data()));

    // Stopped: the result says so and nothing is left.
    ASSERT_TRUE(job.startDaily(dir(), kToday.addDays(1)));
    job.stop();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(1).at(0).value<Backup::Result>().outcome, Backup::Outcome::Stopped);
    EXPECT_FALSE(QFile::exists(daily(kToday.addDays(1))));
}

} // namespace
