// The schema's version: a fresh file carries the newest, an older file is brought up to it
// one step at a time, each step once, and a file of a newer program is only read.
#include "Conventions.h"
#include "Database.h"
#include "Password.h"
#include "ReceiptTotals.h"
#include "Schema.h"
#include "TestEnv.h"
#include "sqlite/SqliteSchema.h"

#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <cstring>
#include <functional>
#include <sqlite3.h>

namespace {

const int newest = Sqlite::schemaVersion;

class SchemaVersion : public StoreTest {
protected:
    int version() { return column(QStringLiteral("PRAGMA user_version")).value(0).toInt(); }
    QStringList objects(const QString &type) {
        return column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' "
                                     "ORDER BY name")
                          .arg(type));
    }
    // Every row of a table of the schema, each as one text of its quoted cells.
    QStringList rowsOf(const char *table) {
        QStringList cells;
        for (const Schema::Column &c : Schema::table(QLatin1String(table))->columns)
            cells << QStringLiteral("quote(\"%1\")").arg(QString::fromUtf8(c.name));
        return column(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                          .arg(cells.join(QStringLiteral(" || '|' || ")), QLatin1String(table)));
    }
};

TEST_F(SchemaVersion, AFreshFileCarriesTheNewestVersion) {
    EXPECT_EQ(version(), newest);
}

// data.mdb as the first version of the program made it: the seven tables, kept with a
// write-ahead log; no printer table, indexes, store tables, kept totals or version.
class FirstSchema : public SchemaVersion {
protected:
    FirstSchema() { createDatabaseFile = false; }

    void makeFirstFile() {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path("data.mdb")).constData(), &db), SQLITE_OK);
        const char *key = Schema::databaseKey();
        sqlite3_key(db, key, int(std::strlen(key)));
        const QString hash = hashPassword(QString());
        const QStringList statements = {
            "PRAGMA journal_mode=WAL",
            "BEGIN",
            R"(CREATE TABLE spxx ("品名" TEXT, "单价" DOUBLE))",
            R"(CREATE TABLE xsxx ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "单号" TEXT, "时间" TEXT, )"
            R"("客户" TEXT, "电话" TEXT, "品名" TEXT, "单价" DOUBLE, "数量" DOUBLE, "金额" DOUBLE, )"
            R"("折后" DOUBLE, "备注" TEXT))",
            R"(CREATE TABLE dynr ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "店名" TEXT, "备注" TEXT))",
            R"(CREATE TABLE xstj ("单号" TEXT, "时间" TEXT, "数量" DOUBLE, "金额" DOUBLE, )"
            R"("折后" DOUBLE, "收银员" TEXT))",
            R"(CREATE TABLE xsmx ("单号" TEXT, "时间" TEXT, "客户" TEXT, "电话" TEXT, "品名" TEXT, )"
            R"("单价" DOUBLE, "数量" DOUBLE, "金额" DOUBLE, "折后" DOUBLE))",
            R"(CREATE TABLE id ("客户" TEXT, "电话" TEXT, "pos" TEXT, "print" TEXT))",
            R"(CREATE TABLE username ("用户名" TEXT, "密码" TEXT, "权限" TEXT))",
            QStringLiteral("INSERT INTO username VALUES ('admin', '%1', '管理员'), "
                           "('张三', '%1', '普通用户')")
                .arg(hash),
            "INSERT INTO id VALUES ('1', '0', '76', '2')",
            "INSERT INTO dynr (店名, 备注) VALUES ('小店', '谢谢惠顾')",
            "INSERT INTO spxx VALUES ('茶', 3.5), ('水', 1), ('面包', NULL)",
            "INSERT INTO xsxx (品名, 单价, 数量) VALUES ('茶', 3.5, 2)",
            "INSERT INTO xstj VALUES ('20240101083000', '2024-01-01 08:30:00', 2, 7, 6.5, "
            "'admin'), ('20240102090000', '2024-01-02 09:00:00', 1, 1, 1, '张三')",
            "INSERT INTO xsmx VALUES ('20240101083000', '2024-01-01 08:30:00', '', '', '茶', 3.5, "
            "2, 7, 6.5), ('20240102090000', '2024-01-02 09:00:00', '李', '139', '水', 1, 1, 1, "
            "1)",
            "COMMIT",
        };
        for (const QString &s : statements)
            ASSERT_EQ(sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(db) << " in " << s.toStdString();
        ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
        Store::releaseSharedHandle();
    }
};

TEST_F(FirstSchema, IsUpgradedOnceAtTheFirstOpenAndKeepsEveryRow) {
    makeFirstFile();
    ASSERT_EQ(version(), 0);
    const char *const tables[] = {"spxx", "xsxx", "dynr", "xstj", "xsmx", "id", "username"};
    std::vector<QStringList> before;
    for (const char *t : tables)
        before.push_back(rowsOf(t));

    {
        Connection c;
        c.open();
    }
    EXPECT_EQ(version(), newest);
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(rowsOf(tables[i]), before[i]) << tables[i];
    EXPECT_EQ(objects("table"),
              (QStringList{"dyj", "dynr", "dyys", "id", "spxx", "sqlite_sequence", "store_file",
                           "store_file_marks", "store_receipt_numbers", "store_receipt_totals",
                           "username", "xsmx", "xstj", "xsxx"}));
    EXPECT_EQ(objects("index").filter(QRegularExpression("^[a-z]+_[a-z]+$")),
              (QStringList{"dyys_number", "spxx_name", "xsmx_number", "xstj_number", "xstj_time"}));
    // The receipts it had were printed before their variants were kept.
    EXPECT_EQ(column("SELECT count(*) FROM dyys"), QStringList{"0"});
    EXPECT_EQ(objects("trigger").size(), 3);
    EXPECT_EQ(column("SELECT count(*) FROM store_file"), QStringList{"1"});

    // The program works on it: the receipts it had are counted into the kept totals, and
    // a receipt recorded now is kept in them.
    Connection c;
    Query list(c);
    list.setWindowed(true);
    list.setSql(sqlText(Sql::Receipts));
    list.open();
    EXPECT_EQ(list.recordCount(), 2);
    EXPECT_EQ(list.columnSum(list.fieldIndex("折后")).value(), 7.5L);
    {
        Transaction t(c);
        Query receipts(c);
        receipts.setSql(sqlText(Sql::Receipts));
        receipts.open();
        receipts.append();
        receipts.setField("单号", "20240103100000");
        receipts.setField("折后", "2");
        receipts.post();
        t.commit();
    }
    const std::optional<ReceiptTotals::Totals> kept = ReceiptTotals::read(c);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rows, 3);
    EXPECT_EQ(kept->sums[2].value(), 9.5L);

    // Once: a later open takes no step again (an index dropped since stays dropped).
    sql("DROP INDEX spxx_name");
    Store::releaseSharedHandle();
    Connection again;
    again.open();
    EXPECT_EQ(version(), newest);
    EXPECT_FALSE(objects("index").contains("spxx_name"));
}

// data.mdb as the program made it before it kept the printed variants (version 4): the
// next open adds their table, empty, once, and every row stays.
TEST_F(SchemaVersion, AFileOfTheVersionBeforeGetsThePrintedVariantsOnce) {
    sql("INSERT INTO xstj VALUES ('20240101083000', '2024-01-01 08:30:00', 2, 7, 6.5, 'admin')");
    sql("INSERT INTO xsmx VALUES ('20240101083000', '2024-01-01 08:30:00', '李', '139', '茶', "
        "3.5, 2, 7, 6.5)");
    sql("DROP TABLE dyys; PRAGMA user_version = 4");
    const char *const tables[] = {"xstj", "xsmx", "spxx", "id", "dynr", "username", "dyj"};
    std::vector<QStringList> before;
    for (const char *t : tables)
        before.push_back(rowsOf(t));
    ASSERT_FALSE(objects("table").contains("dyys"));
    Store::releaseSharedHandle();
    {
        Connection c;
        c.open();
    }
    EXPECT_EQ(version(), newest);
    EXPECT_TRUE(objects("table").contains("dyys"));
    EXPECT_TRUE(objects("index").contains("dyys_number"));
    EXPECT_EQ(column("SELECT count(*) FROM dyys"), QStringList{"0"});
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(rowsOf(tables[i]), before[i]) << tables[i];

    // Once: the next open takes no step again (the index dropped since stays dropped).
    sql("DROP INDEX dyys_number");
    Store::releaseSharedHandle();
    Connection again;
    again.open();
    EXPECT_EQ(version(), newest);
    EXPECT_FALSE(objects("index").contains("dyys_number"));
}

// A file that cannot be written when it is opened (another program holds the write
// lock) is used as it is, without the later steps; the next open takes them.
TEST_F(SchemaVersion, AnOlderFileThatCannotBeWrittenNowIsUsedAsItIsUntilTheNextOpen) {
    sql("INSERT INTO spxx VALUES ('茶', 3)");
    sql("PRAGMA user_version = 1; DROP INDEX spxx_name; DROP TABLE dyj");
    Store::releaseSharedHandle();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path("data.mdb")).constData(), &other), SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(other, key, int(std::strlen(key)));
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        const auto start = std::chrono::steady_clock::now();
        Connection c;
        Query goods(c);
        goods.setSql(sqlText(Sql::Goods));
        goods.open();
        EXPECT_EQ(goods.fieldText("品名"), "茶");
        // One wait for the lock, not one for each piece.
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(2 * Store::busyTimeoutMs));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(version(), 1);
    EXPECT_FALSE(objects("index").contains("spxx_name"));
    EXPECT_FALSE(objects("table").contains("dyj"));

    Store::releaseSharedHandle();
    Connection c;
    c.open();
    EXPECT_EQ(version(), newest);
    EXPECT_TRUE(objects("index").contains("spxx_name"));
    EXPECT_TRUE(objects("table").contains("dyj"));
}

// A file a newer version of the program has changed is read, never written: a write
// would not keep what that version added right.
TEST_F(SchemaVersion, AFileOfANewerProgramIsReadAndEveryWriteIsRefused) {
    sql("INSERT INTO spxx VALUES ('茶', 3)");
    sql(QStringLiteral("PRAGMA user_version = %1; DROP INDEX spxx_name").arg(newest + 1));
    const QStringList goodsBefore = rowsOf("spxx");
    Store::releaseSharedHandle();

    Connection c;
    Query goods(c), sale(c);
    goods.setSql(sqlText(Sql::Goods));
    goods.open();
    EXPECT_EQ(goods.fieldText("品名"), "茶");
    sale.setSql(sqlText(Sql::CurrentSale));
    sale.open();
    const auto refused = [](const std::function<void()> &write) {
        try {
            write();
        } catch (const StoreError &e) {
            EXPECT_EQ(e.kind(), StoreError::Kind::ReadOnly);
            EXPECT_TRUE(e.message().contains(QStringLiteral("更新版本的程序"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("不能写入"))) << e.what();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { Transaction t(c); }));
    EXPECT_TRUE(refused([&] {
        goods.edit();
        goods.setField("单价", "4");
        goods.post();
    }));
    goods.cancel();
    EXPECT_TRUE(refused([&] {
        sale.append();
        sale.setField("品名", "茶");
        sale.post();
    }));
    sale.cancel();
    EXPECT_TRUE(refused([&] { c.checkFile(); }));

    EXPECT_EQ(rowsOf("spxx"), goodsBefore);
    EXPECT_EQ(version(), newest + 1);
    EXPECT_FALSE(objects("index").contains("spxx_name")) << "a step ran on a newer file";
}

} // namespace
