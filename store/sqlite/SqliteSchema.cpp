#include "SqliteSchema.h"

#include "SqliteStatement.h"
#include "StoreTables.h"

namespace Sqlite {

void createStoreTables(sqlite3 *db) {
    exec(db, "CREATE TABLE IF NOT EXISTS store_file (file TEXT NOT NULL, writes INTEGER NOT NULL, "
             "mark INTEGER NOT NULL)");
    exec(db, "CREATE TABLE IF NOT EXISTS store_receipt_numbers (单号 TEXT PRIMARY KEY, "
             "till TEXT NOT NULL, made INTEGER NOT NULL)");
    Statement s(db, "INSERT INTO store_file (file, writes, mark) SELECT ?, 0, ? "
                    "WHERE NOT EXISTS (SELECT 1 FROM store_file)");
    s.bindText(1, StoreTables::randomId());
    s.bindInteger(2, StoreTables::randomMark());
    s.run();
}

void createReceiptTotals(sqlite3 *db) {
    exec(db, "CREATE TABLE IF NOT EXISTS store_receipt_totals (changes INTEGER NOT NULL, "
             "summed INTEGER NOT NULL, receipts INTEGER NOT NULL, 数量 INTEGER NOT NULL, "
             "金额 INTEGER NOT NULL, 折后 INTEGER NOT NULL)");
    // An empty xstj has its totals right from the start; receipts made before the
    // table are counted by the first reader.
    exec(db, "INSERT INTO store_receipt_totals (changes, summed, receipts, 数量, 金额, 折后) "
             "SELECT 0, CASE WHEN EXISTS (SELECT 1 FROM xstj) THEN -1 ELSE 0 END, 0, 0, 0, 0 "
             "WHERE NOT EXISTS (SELECT 1 FROM store_receipt_totals)");
    for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
        exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS store_receipt_totals_%1 "
                                "AFTER %2 ON xstj BEGIN UPDATE store_receipt_totals "
                                "SET changes = changes + 1; END")
                     .arg(QString::fromLatin1(event).toLower(), QString::fromLatin1(event)));
    }
}

} // namespace Sqlite
