#include "StoreTables.h"

#include "SqliteHandles.h"
#include "StoreError.h"

#include <QRandomGenerator>
#include <memory>
#include <sqlite3.h>

namespace StoreTables {

namespace {
void exec(sqlite3 *db, const char *sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
}
} // namespace

QString randomId() {
    QString id;
    for (int i = 0; i < 4; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16,
                                       QLatin1Char('0'));
    return id;
}

std::int64_t randomMark() {
    return std::int64_t(QRandomGenerator::system()->generate64() >> 1);
}

void create(sqlite3 *db) {
    exec(db, "CREATE TABLE IF NOT EXISTS store_file (file TEXT NOT NULL, writes INTEGER NOT NULL, "
             "mark INTEGER NOT NULL)");
    exec(db, "CREATE TABLE IF NOT EXISTS store_receipt_numbers (单号 TEXT PRIMARY KEY, "
             "till TEXT NOT NULL, made INTEGER NOT NULL)");
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO store_file (file, writes, mark) SELECT ?, 0, ? "
                           "WHERE NOT EXISTS (SELECT 1 FROM store_file)",
                           -1, &raw, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
    Sqlite::Statement s(raw);
    const QByteArray id = randomId().toLatin1();
    sqlite3_bind_text(raw, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(raw, 2, randomMark());
    if (sqlite3_step(raw) != SQLITE_DONE)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace StoreTables
