#include "SqliteSchema.h"

#include "Schema.h"
#include "SqliteStatement.h"
#include "StoreTables.h"

#include <array>

namespace Sqlite {

int schemaVersionOf(sqlite3 *db) {
    Statement s(db, "PRAGMA user_version");
    // A statement that yields no row counts as version 0.
    return s.step() ? int(s.integer(0)) : 0;
}

namespace {

// Step n brings a file of version n - 1 to version n.
constexpr std::array<void (*)(sqlite3 *), schemaVersion> steps = {
    createStoreTables,     // 1
    createIndexes,         // 2
    createAddedTables,     // 3
    createReceiptTotals,   // 4
    createPrintedVariants, // 5
    createFileMarks,       // 6
};

void runStep(sqlite3 *db, int version) {
    exec(db, "BEGIN IMMEDIATE");
    try {
        // Another till may have taken the step while this one waited for the lock.
        if (schemaVersionOf(db) < version) {
            // The step for version n sits at index n - 1: a file going from 3 to 4 runs steps[3],
            // createReceiptTotals.
            steps[std::size_t(version - 1)](db);
            // The number is set in the step's own transaction, so a rolled-back step leaves the
            // old number and the next open tries the step again.
            exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
        }
        exec(db, "COMMIT");
    } catch (...) {
        // ROLLBACK's result is ignored, so the error rethrown is the step's or COMMIT's own.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

Upgraded upgradeSchema(sqlite3 *db, int version) {
    Upgraded upgraded;
    upgraded.version = version;
    // From version 4 this runs steps 5 and 6; from 6 or higher it runs none and returns the
    // version unchanged.
    for (int next = version + 1; next <= schemaVersion; ++next) {
        try {
            runStep(db, next);
        } catch (const StoreError &e) {
            // Kept, not thrown, so the caller can use the file at the version reached; no later
            // step is tried.
            upgraded.failure = e;
            break;
        }
        // Advanced only after runStep returns, so it names the last step that committed or that
        // another till had already taken.
        upgraded.version = next;
    }
    return upgraded;
}

void createStoreTables(sqlite3 *db) {
    exec(db, "CREATE TABLE IF NOT EXISTS store_file (file TEXT NOT NULL, writes INTEGER NOT NULL, "
             "mark INTEGER NOT NULL)");
    exec(db, "CREATE TABLE IF NOT EXISTS store_receipt_numbers (单号 TEXT PRIMARY KEY, "
             "till TEXT NOT NULL, made INTEGER NOT NULL)");
    // Inserts the identity row only while store_file is empty, so a rerun keeps the file's first
    // random id and mark.
    Statement s(db, "INSERT INTO store_file (file, writes, mark) SELECT ?, 0, ? "
                    "WHERE NOT EXISTS (SELECT 1 FROM store_file)");
    s.bindText(1, StoreTables::randomId());
    s.bindInteger(2, StoreTables::randomMark());
    s.run();
}

void createIndexes(sqlite3 *db) {
    for (const char *index : Schema::indexes())
        exec(db, index);
}

void createAddedTables(sqlite3 *db) {
    for (const Schema::Table &t : Schema::tables()) {
        if (t.addedOnOpen)
            exec(db, Schema::createStatement(t, false, true));
    }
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
        // For "INSERT" this makes store_receipt_totals_insert, firing AFTER INSERT ON xstj.
        exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS store_receipt_totals_%1 "
                                "AFTER %2 ON xstj BEGIN UPDATE store_receipt_totals "
                                "SET changes = changes + 1; END")
                     .arg(QString::fromLatin1(event).toLower(), QString::fromLatin1(event)));
    }
}

void createPrintedVariants(sqlite3 *db) {
    exec(db, Schema::createStatement(*Schema::table(QStringLiteral("dyys")), false, true));
    exec(db, Schema::printedVariantIndex());
}

void createFileMarks(sqlite3 *db) {
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (writes INTEGER PRIMARY KEY, "
                            "mark INTEGER NOT NULL)")
                 .arg(QLatin1String(StoreTables::marks)));
    // Copies writes and mark from the identity table; OR IGNORE keeps a rerun from failing on the
    // writes primary key.
    exec(db, QStringLiteral("INSERT OR IGNORE INTO %1 (writes, mark) SELECT writes, mark FROM %2")
                 .arg(QLatin1String(StoreTables::marks), QLatin1String(StoreTables::identity)));
}

} // namespace Sqlite
