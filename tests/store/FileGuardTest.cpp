// data.mdb is the whole truth: it holds every committed write by itself (a
// rollback journal, no write-ahead log), it is refused when replaced or overwritten in
// place while the program runs, a journal deleted in the middle of a write or a log
// appearing beside it is noticed, and the errors a cashier can act on say so in
// Chinese.
#include "Create.h"
#include "Database.h"
#include "Schema.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t inodeOf(const QString &file) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st.st_ino;
}

mode_t modeOf(const QString &file) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st.st_mode & 07777;
}

// `cp other data.mdb`: the same file (inode), other bytes.
void overwriteInPlace(const QString &file, const QByteArray &bytes) {
    const ino_t before = inodeOf(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(inodeOf(file), before);
}

class FileGuard : public StoreTest {
protected:
    QString file() { return path(QStringLiteral("data.mdb")); }

    // A goods row written by the program, in a transaction of its own.
    void addGoods(Connection &c, const QString &name) {
        Query q(c);
        q.setSql(QueryText::table(QStringLiteral("spxx")));
        q.open();
        q.append();
        q.setField(QStringLiteral("品名"), name);
        q.setField(QStringLiteral("单价"), QStringLiteral("1"));
        q.post();
    }
    QString writes() { return column(QStringLiteral("SELECT writes FROM store_file")).value(0); }
    QStringList goods() { return column(QStringLiteral("SELECT 品名 FROM spxx ORDER BY rowid")); }

    // Writes of another till on `on`, as the program makes them: a goods row, the count
    // of writes and a new mark, kept among the recent marks.
    void writeAsAnotherTill(const QString &on, const QString &name, int times) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(on).constData(), &db), SQLITE_OK);
        const char *key = Schema::databaseKey();
        sqlite3_key(db, key, int(std::strlen(key)));
        const QByteArray write =
            QStringLiteral("BEGIN IMMEDIATE; INSERT INTO spxx VALUES ('%1', 1); "
                           "UPDATE store_file SET writes = writes + 1, mark = abs(random() / 2); "
                           "INSERT INTO store_file_marks SELECT writes, mark FROM store_file; "
                           "COMMIT")
                .arg(name)
                .toUtf8();
        for (int i = 0; i < times; ++i)
            EXPECT_EQ(sqlite3_exec(db, write.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    void refusedAsReplaced(Connection &c, const QByteArray &content) {
        try {
            addGoods(c, QStringLiteral("盐"));
            ADD_FAILURE() << "wrote to a copy put in place";
        } catch (const StoreError &e) {
            EXPECT_TRUE(isReplacedMessage(e)) << e.what();
        }
        EXPECT_EQ(bytesOf(file()), content);
    }

    static bool isReplacedMessage(const StoreError &e) {
        return e.message().contains(QStringLiteral("在程序运行时被替换或覆盖了"));
    }
};

TEST_F(FileGuard, EveryFileHasAnIdentityAndEveryWriteTransactionCountsOnIt) {
    const QStringList row = column(QStringLiteral("SELECT file || ' ' || writes FROM store_file"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32} 0$")).match(row[0]).hasMatch())
        << row[0].toStdString();

    Connection c;
    addGoods(c, QStringLiteral("茶")); // a write of its own
    EXPECT_EQ(writes(), "1");
    {
        Transaction t(c);
        addGoods(c, QStringLiteral("水"));
        addGoods(c, QStringLiteral("糖"));
        t.commit();
    }
    EXPECT_EQ(writes(), "2");
    {
        Transaction t(c);
        addGoods(c, QStringLiteral("盐")); // rolled back: nothing counts
    }
    EXPECT_EQ(writes(), "2");
    // The till's own sale is in memory: the file is not written.
    tillSql(QStringLiteral("DELETE FROM xsxx"));
    Query sale(c);
    sale.setSql(QueryText::table(QStringLiteral("xsxx")));
    sale.open();
    sale.append();
    sale.setField(QStringLiteral("品名"), QStringLiteral("茶"));
    sale.post();
    EXPECT_EQ(writes(), "2");
    EXPECT_EQ(goods(), (QStringList{"茶", "水", "糖"}));

    // Two files made apart have different identities.
    QDir().mkpath(path(QStringLiteral("other")));
    createDatabase(path(QStringLiteral("other/data.mdb")));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("other/data.mdb")).toUtf8().constData(), &db),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT file FROM store_file", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const QString otherId =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_NE(otherId + QStringLiteral(" 0"), row[0]);
}

// The acceptance check: `cp backup/data.mdb data.mdb` while the program runs.
TEST_F(FileGuard, ABackupCopiedBackInPlaceIsRefusedAndNeverWritten) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    const QByteArray backup = bytesOf(file()); // taken while the program runs
    addGoods(c, QStringLiteral("水"));
    addGoods(c, QStringLiteral("糖"));
    overwriteInPlace(file(), backup);

    // Every kind of write is refused, with the message, and the file keeps the backup.
    const auto refused = [&](const char *what, const std::function<void()> &write) {
        try {
            write();
            ADD_FAILURE() << what << " wrote to the replaced file";
        } catch (const StoreError &e) {
            EXPECT_TRUE(isReplacedMessage(e)) << what << ": " << e.what();
        }
        EXPECT_EQ(bytesOf(file()), backup) << what;
    };
    refused("a write of its own", [&] { addGoods(c, QStringLiteral("盐")); });
    refused("a transaction", [&] { Transaction t(c); });
    refused("the till's own sale", [&] {
        Query sale(c);
        sale.setSql(QueryText::table(QStringLiteral("xsxx")));
        sale.open();
        sale.append();
        sale.setField(QStringLiteral("品名"), QStringLiteral("茶"));
        sale.post();
    });
    refused("another connection", [&] {
        Connection other;
        addGoods(other, QStringLiteral("盐"));
    });
    refused("the check before printing", [&] { c.checkFile(); });
    EXPECT_EQ(goods(), QStringList{"茶"});
    EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});

    // The program started again takes the file as it is now.
    Store::releaseSharedHandle();
    Connection again;
    addGoods(again, QStringLiteral("盐"));
    EXPECT_EQ(goods(), (QStringList{"茶", "盐"}));
}

TEST_F(FileGuard, AnotherDataFileCopiedInPlaceIsRefused) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    QDir().mkpath(path(QStringLiteral("other")));
    createDatabase(path(QStringLiteral("other/data.mdb")));
    const QByteArray other = bytesOf(path(QStringLiteral("other/data.mdb")));
    overwriteInPlace(file(), other);
    // Even one with as many writes: its identity is another.
    try {
        addGoods(c, QStringLiteral("水"));
        FAIL() << "wrote to another file";
    } catch (const StoreError &e) {
        EXPECT_TRUE(isReplacedMessage(e)) << e.what();
    }
    EXPECT_EQ(bytesOf(file()), other);
}

// A copy taken earlier that was written on elsewhere as often as this one: the same
// count of writes, another mark.
TEST_F(FileGuard, ACopyThatWentItsOwnWayIsRefused) {
    Connection c;
    QDir().mkpath(path(QStringLiteral("copy")));
    const QString copy = path(QStringLiteral("copy/data.mdb"));
    ASSERT_TRUE(QFile::copy(file(), copy));
    addGoods(c, QStringLiteral("茶"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.toUtf8().constData(), &db), SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO spxx VALUES ('别处', 2); "
                           "UPDATE store_file SET writes = writes + 1, mark = 12345",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QByteArray copied = bytesOf(copy);
    overwriteInPlace(file(), copied);
    EXPECT_THROW(addGoods(c, QStringLiteral("水")), StoreError);
    EXPECT_EQ(bytesOf(file()), copied);
}

// A copy taken earlier that went on elsewhere with more writes than this till made
// since (4 there, 2 here), copied over the file in place: more writes, but not the mark
// of this till's last write.
TEST_F(FileGuard, ACopyThatWentOnLongerElsewhereIsRefused) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    QDir().mkpath(path(QStringLiteral("copy")));
    const QString copy = path(QStringLiteral("copy/data.mdb"));
    ASSERT_TRUE(QFile::copy(file(), copy));
    addGoods(c, QStringLiteral("水"));
    addGoods(c, QStringLiteral("糖"));
    writeAsAnotherTill(copy, QStringLiteral("别处"), 4);
    const QByteArray copied = bytesOf(copy);
    overwriteInPlace(file(), copied);
    refusedAsReplaced(c, copied);
}

// Two tills: one sells, the other only shows a list meanwhile. A copy of the file taken
// before the first one's sales, put in place, is refused by the idle one too: it has seen
// those sales.
TEST_F(FileGuard, AnIdleTillRefusesACopyWithoutTheWritesItSawInAList) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    const QByteArray midday = bytesOf(file());
    writeAsAnotherTill(file(), QStringLiteral("水"), 3);
    Query list(c);
    list.setSql(QueryText::table(QStringLiteral("spxx")));
    list.open();
    EXPECT_EQ(list.recordCount(), 4);
    overwriteInPlace(file(), midday);
    refusedAsReplaced(c, midday);
}

// The marks of recent writes stay few after years of sales, and a till whose last seen
// write is among them goes on writing.
TEST_F(FileGuard, TheMarksOfRecentWritesStayFew) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    writeAsAnotherTill(file(), QStringLiteral("水"), 3);
    addGoods(c, QStringLiteral("糖"));
    EXPECT_EQ(writes(), "5");
    // Years of another till's sales.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 3000) INSERT INTO store_file_marks SELECT i, i FROM n; "
                       "UPDATE store_file SET writes = 3000, mark = 3000"));
    addGoods(c, QStringLiteral("盐"));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) || ' ' || min(writes) || ' ' || max(writes) "
                                    "FROM store_file_marks")),
              QStringList{"1000 2002 3001"});
    EXPECT_EQ(goods(), (QStringList{"茶", "水", "水", "水", "糖", "盐"}));
}

// Replaced by another file (a new inode): the connection that has the old one open
// and any connection opened afterwards refuse it.
TEST_F(FileGuard, AFileReplacedByRenameIsRefusedAlsoByTheNextOpen) {
    Connection c;
    const QString backup = path(QStringLiteral("data.mdb.bak"));
    ASSERT_TRUE(QFile::copy(file(), backup));
    addGoods(c, QStringLiteral("茶"));
    ASSERT_EQ(
        ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(file()).constData()), 0);
    try {
        addGoods(c, QStringLiteral("水"));
        FAIL() << "wrote to the replaced file";
    } catch (const StoreError &e) {
        EXPECT_TRUE(isReplacedMessage(e)) << e.what();
    }
    Connection next;
    try {
        next.open();
        FAIL() << "opened the replaced file as the one";
    } catch (const StoreError &e) {
        EXPECT_TRUE(isReplacedMessage(e)) << e.what();
    }
    EXPECT_TRUE(goods().isEmpty());
}

// Another till writing on the file is no replacement.
TEST_F(FileGuard, AnotherTillsWritesAreTakenAsTheFilesOwn) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    sql(QStringLiteral("INSERT INTO spxx VALUES ('水', 1); "
                       "UPDATE store_file SET writes = writes + 1, mark = 777"));
    addGoods(c, QStringLiteral("糖"));
    EXPECT_EQ(goods(), (QStringList{"茶", "水", "糖"}));
    EXPECT_EQ(writes(), "3");
}

// The journal holds the pages as they were until the write is committed: deleted in
// the middle of a write, a crash then would leave data.mdb half-written.
TEST_F(FileGuard, AJournalDeletedInTheMiddleOfAWriteIsNoticedAndNothingIsSaved) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    {
        Transaction t(c);
        addGoods(c, QStringLiteral("水"));
        const QString journal = file() + QStringLiteral("-journal");
        ASSERT_TRUE(QFile::exists(journal));
        EXPECT_EQ(modeOf(journal), modeOf(file())); // as private as the file
        ASSERT_TRUE(QFile::remove(journal));
        try {
            t.commit();
            FAIL() << "committed without a journal";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("-journal 在写入时被删除了")))
                << e.what();
        }
    }
    EXPECT_EQ(goods(), QStringList{"茶"});
    EXPECT_EQ(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
    addGoods(c, QStringLiteral("糖")); // the next write goes through
    EXPECT_EQ(goods(), (QStringList{"茶", "糖"}));
}

// Between writes data.mdb is the only file: nothing beside it to copy, forget or
// delete, and a copy of it alone holds every committed write.
TEST_F(FileGuard, BetweenWritesDataMdbIsTheOnlyFileAndACopyOfItHoldsEverything) {
    Connection c;
    for (int i = 0; i < 5; ++i)
        addGoods(c, QStringLiteral("货%1").arg(i));
    QStringList files = QDir(dir()).entryList({QStringLiteral("data.mdb*")}, QDir::Files);
    EXPECT_EQ(files, QStringList{"data.mdb"});
    QDir().mkpath(path(QStringLiteral("copy")));
    ASSERT_TRUE(QFile::copy(file(), path(QStringLiteral("copy/data.mdb"))));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("copy/data.mdb")).toUtf8().constData(), &db),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM spxx", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 5);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// A write-ahead log that appears beside the file while the program runs (an older
// version of the program on the same file, or a -wal copied in): SQLite would take it
// as the file's own. Reads are refused while it is there, writes also once it is gone
// again, until a restart.
TEST_F(FileGuard, AWriteAheadLogAppearingBesideTheFileIsRefused) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    const QByteArray before = bytesOf(file());
    {
        QFile log(file() + QStringLiteral("-wal"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(4096, 'x'));
    }
    const auto refused = [&] {
        try {
            addGoods(c, QStringLiteral("水"));
            ADD_FAILURE() << "wrote beside a foreign log";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("旁边出现了 data.mdb-wal")))
                << e.what();
        }
    };
    refused();
    EXPECT_THROW(c.checkFile(), StoreError);
    // Read with the log there, SQLite would take it as the file's own and keep it.
    Query read(c);
    read.setSql(QueryText::table(QStringLiteral("spxx")));
    try {
        read.open();
        ADD_FAILURE() << "read beside a foreign log";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("旁边出现了 data.mdb-wal"))) << e.what();
    }
    QFile::remove(file() + QStringLiteral("-wal"));
    QFile::remove(file() + QStringLiteral("-shm"));
    read.open(); // the file's own rows
    EXPECT_EQ(read.recordCount(), 1);
    refused();
    EXPECT_EQ(bytesOf(file()), before);
    // The program started again (the old handle let go).
    c.close();
    Store::releaseSharedHandle();
    Connection again;
    addGoods(again, QStringLiteral("水"));
    EXPECT_EQ(goods(), (QStringList{"茶", "水"}));
}

// A foreign log that holds a row data.mdb does not have (made on a copy of the file):
// no list shows it, neither opened nor read again, while it lies beside the file.
TEST_F(FileGuard, AForeignLogIsNeverRead) {
    Connection c;
    addGoods(c, QStringLiteral("茶"));
    Query list(c);
    list.setSql(QueryText::table(QStringLiteral("spxx")));
    list.open();
    ASSERT_EQ(list.recordCount(), 1);
    QDir().mkpath(path(QStringLiteral("copy")));
    const QString copy = path(QStringLiteral("copy/data.mdb"));
    ASSERT_TRUE(QFile::copy(file(), copy));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &db), SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                           "INSERT INTO spxx VALUES ('别处', 2)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFile::copy(copy + QStringLiteral("-wal"), file() + QStringLiteral("-wal")));
    sqlite3_close(db);
    const QByteArray before = bytesOf(file());

    const std::pair<const char *, std::function<int()>> reads[] = {
        {"a list opened",
         [&] {
             Query q(c);
             q.setSql(QueryText::table(QStringLiteral("spxx")));
             q.open();
             return q.recordCount();
         }},
        {"a list read again",
         [&] {
             list.reopen();
             return list.recordCount();
         }},
        {"a list read a page at a time",
         [&] {
             Query q(c);
             q.setWindowed(true);
             q.setSql(QueryText::table(QStringLiteral("spxx")));
             q.open();
             return q.recordCount();
         }},
        {"a table's stamp", [&] { return int(c.tableStamp(QStringLiteral("spxx")).others); }},
    };
    for (const auto &[what, read] : reads) {
        try {
            const int rows = read();
            ADD_FAILURE() << what << " read beside a foreign log: " << rows;
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("旁边出现了 data.mdb-wal")))
                << what << ": " << e.what();
        }
    }
    QFile::remove(file() + QStringLiteral("-wal"));
    QFile::remove(file() + QStringLiteral("-shm"));
    EXPECT_EQ(bytesOf(file()), before);
    list.reopen();
    EXPECT_EQ(list.recordCount(), 1);
}

// A file of the program from before kept its latest writes in data.mdb-wal: they
// are folded into data.mdb at the first open, which then needs no log.
class OlderFile : public StoreTest {
protected:
    // A file in the older way (no store tables, write-ahead log), as a crash left it:
    // data.mdb with its -wal and -shm copied while the writer still had them open.
    void makeOlderFile(const QString &to, const QStringList &goods) {
        QDir().mkpath(path(QStringLiteral("make")));
        const QString made = path(QStringLiteral("make/data.mdb"));
        createDatabase(made);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(made.toUtf8().constData(), &db), SQLITE_OK);
        const char *key = Schema::databaseKey();
        sqlite3_key(db, key, int(std::strlen(key)));
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP TABLE store_file; DROP TABLE store_receipt_numbers; "
                               "PRAGMA user_version = 0; "
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (const QString &g : goods)
            ASSERT_EQ(
                sqlite3_exec(
                    db,
                    QStringLiteral("INSERT INTO spxx VALUES ('%1', 1)").arg(g).toUtf8().constData(),
                    nullptr, nullptr, nullptr),
                SQLITE_OK);
        QDir().mkpath(to);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile::remove(QDir(to).filePath(QStringLiteral("data.mdb") + QLatin1String(suffix)));
            ASSERT_TRUE(
                QFile::copy(made + QLatin1String(suffix),
                            QDir(to).filePath(QStringLiteral("data.mdb") + QLatin1String(suffix))));
        }
        sqlite3_close(db);
        ASSERT_GT(QFileInfo(QDir(to).filePath(QStringLiteral("data.mdb-wal"))).size(), 0);
    }
};

TEST_F(OlderFile, ItsWriteAheadLogIsFoldedInAtTheFirstOpen) {
    const QString older = path(QStringLiteral("older"));
    makeOlderFile(older, {QStringLiteral("茶"), QStringLiteral("水")});
    Store::releaseSharedHandle();
    Store::setDataDirectory(older);
    Connection c;
    Query q(c);
    q.setSql(QueryText::table(QStringLiteral("spxx")));
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(c.readValue(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    EXPECT_EQ(c.readValue(QStringLiteral("SELECT count(*) FROM store_file")), QStringLiteral("1"));
    EXPECT_FALSE(QFile::exists(QDir(older).filePath(QStringLiteral("data.mdb-wal"))));
    // data.mdb alone now holds them.
    Store::releaseSharedHandle();
    QDir().mkpath(path(QStringLiteral("alone")));
    ASSERT_TRUE(QFile::copy(QDir(older).filePath(QStringLiteral("data.mdb")),
                            path(QStringLiteral("alone/data.mdb"))));
    Store::setDataDirectory(path(QStringLiteral("alone")));
    Connection alone;
    Query a(alone);
    a.setSql(QueryText::table(QStringLiteral("spxx")));
    a.open();
    EXPECT_EQ(a.recordCount(), 2);
}

// A backup made by this version restored beside an older file's leftover -wal: the
// log is not the backup's, and folding it in would mix two files.
TEST_F(OlderFile, ALeftoverLogBesideAFileOfThisVersionIsRefusedAtOpen) {
    const QString older = path(QStringLiteral("older"));
    makeOlderFile(older, {QStringLiteral("别的")});
    QFile::remove(path(QStringLiteral("data.mdb-wal")));
    ASSERT_TRUE(QFile::copy(QDir(older).filePath(QStringLiteral("data.mdb-wal")),
                            path(QStringLiteral("data.mdb-wal"))));
    const QByteArray before = bytesOf(path(QStringLiteral("data.mdb")));
    Store::releaseSharedHandle();
    Connection c;
    try {
        c.open();
        FAIL() << "opened beside a foreign log";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("旁边出现了 data.mdb-wal"))) << e.what();
    }
    EXPECT_EQ(bytesOf(path(QStringLiteral("data.mdb"))), before);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("data.mdb-wal")))); // nothing deleted
}

// Errors a cashier can act on: in Chinese, with the store's own message after it.
class CashierErrors : public StoreTest {};

TEST_F(CashierErrors, AMissingFileSaysSoInChinese) {
    QFile::remove(path(QStringLiteral("data.mdb")));
    Store::releaseSharedHandle();
    Connection c;
    try {
        c.open();
        FAIL();
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("找不到数据文件，它可能被移走、改名或删除了。请把它放回"
                                 "原处后再试：Could not find file '%1'.")
                      .arg(path(QStringLiteral("data.mdb"))));
    }
}

// Another program holds the write lock longer than the program waits: the write (the
// transaction taken before printing) is refused, nothing written.
TEST_F(CashierErrors, AFileLockedByAnotherProgramSaysSoAfterWaiting) {
    Connection c;
    c.open();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("data.mdb")).toUtf8().constData(), &other),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(other, key, int(std::strlen(key)));
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO spxx VALUES ('别的', 1)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    try {
        Transaction t(c);
        FAIL() << "took the lock another program holds";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("数据文件正被另一个程序占用（锁定），等了 5 秒仍未释放。"
                                 "请稍后再试：database is locked"));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NO_THROW(Transaction(c).commit());
}

// A held lock let go within the wait: the write waits for it instead of failing.
TEST_F(CashierErrors, ALockLetGoWithinTheWaitIsWaitedFor) {
    Connection c;
    c.open();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("data.mdb")).toUtf8().constData(), &other),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(other, key, int(std::strlen(key)));
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO spxx VALUES ('别的', 1)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    Query q(c);
    q.setSql(QueryText::table(QStringLiteral("spxx"))); // a read waits as well
    EXPECT_NO_THROW(q.open());
    EXPECT_NO_THROW({
        Transaction t(c);
        t.commit();
    });
    release.join();
    EXPECT_EQ(column(QStringLiteral("SELECT 品名 FROM spxx")), QStringList{"别的"});
}

TEST_F(CashierErrors, DamageOnTheFirstPageSaysTheFileIsDamaged) {
    QByteArray bytes = bytesOf(path(QStringLiteral("data.mdb")));
    for (int i = 100; i < 200; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    QFile f(path(QStringLiteral("data.mdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    Store::releaseSharedHandle();
    Connection c;
    try {
        c.open();
        FAIL();
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据文件 %1 已损坏（第一页读不出来）")
                                               .arg(path(QStringLiteral("data.mdb")))))
            << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("password"))) << e.what();
    }
}

TEST_F(CashierErrors, DamageFurtherOnSaysTheFileIsDamaged) {
    Connection c;
    Query q(c);
    q.setSql(QueryText::table(QStringLiteral("spxx")));
    q.open();
    for (int i = 0; i < 200; ++i) {
        q.append();
        q.setField(QStringLiteral("品名"), QStringLiteral("货物%1").arg(i) + QString(50, u'长'));
        q.post();
    }
    Store::releaseSharedHandle();
    QByteArray bytes = bytesOf(path(QStringLiteral("data.mdb")));
    ASSERT_GT(bytes.size(), 20 * 1024);
    for (int i = 10 * 1024; i < bytes.size() - 1024; i += 7)
        bytes[i] = char(bytes[i] ^ 0x5a);
    QFile f(path(QStringLiteral("data.mdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    Connection d;
    Query r(d);
    try {
        r.setSql(QueryText::table(QStringLiteral("spxx")));
        r.open();
        r.recordCount();
        FAIL() << "read a damaged file";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("数据文件已损坏，请用备份恢复：")))
            << e.what();
    }
}

// initdb's file is readable by its owner only, or by the group of a shared folder.
class FileMode : public StoreTest {
protected:
    QString folder(const QString &name, mode_t mode, gid_t group) {
        const QString d = path(name);
        EXPECT_TRUE(QDir().mkpath(d));
        EXPECT_EQ(::chown(QFile::encodeName(d).constData(), uid_t(-1), group), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(d).constData(), mode), 0);
        return QDir(d).filePath(QStringLiteral("data.mdb"));
    }
};

TEST_F(FileMode, OwnerOnlyOrTheSharedFoldersGroup) {
    const gid_t mine = ::getegid();
    const gid_t another = mine + 4242;
    struct Case {
        const char *name;
        mode_t folder;
        gid_t group;
        mode_t file;
    } cases[] = {
        {"private", 0700, mine, 0600},           {"plain", 0755, mine, 0600},
        {"setgid", 02775, another, 0660},        // its files get its group
        {"setgid-closed", 02750, another, 0660}, // setgid alone says a group is meant
        {"group-writable", 0775, mine, 0660},    // shared with the group the file gets
        {"other-group", 0775, another, 0600},    // the file would not get that group
    };
    const mode_t oldMask = ::umask(077); // the mode is set outright, whatever the umask
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString f = folder(QString::fromLatin1(k.name), k.folder, k.group);
        EXPECT_EQ(databaseFileMode(f), k.file);
        createDatabase(f);
        EXPECT_EQ(modeOf(f), k.file);
    }
    ::umask(oldMask);
}

TEST_F(FileMode, InitdbMakesThePlainCaseOwnerOnly) {
    const QString d = path(QStringLiteral("shop"));
    QDir().mkpath(d);
    ::chmod(QFile::encodeName(d).constData(), 0755);
    QProcess p;
    p.setWorkingDirectory(d);
    p.start(QStringLiteral(INITDB_PATH), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(modeOf(QDir(d).filePath(QStringLiteral("data.mdb"))), mode_t(0600));
}

} // namespace
