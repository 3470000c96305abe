#pragma once

#include "StoreError.h"

#include <optional>
#include <sqlite3.h>

// The schema of data.mdb beyond the tables of Schema.h, and its version.
//
// PRAGMA user_version numbers the schema (a file made before the number has 0). Each
// upgrade of an older file is one step, run once, in order, inside a transaction of its
// own that also sets the number, when the file is opened. Each throws StoreError.
namespace Sqlite {

// The version of the newest schema: what createDatabase() writes, and what opening
// brings an older file up to.
constexpr int schemaVersion = 6;

// The file's version.
int schemaVersionOf(sqlite3 *db);

// Runs the steps after `version` up to schemaVersion, each with the write lock (BEGIN
// IMMEDIATE). A step that fails (a file that cannot be written now: locked by another
// till, a full disk) is left, with the steps after it, for the next open: the file is
// used without them. Returns the version reached and the failure, if any, for a caller
// that cannot go on without a step.
struct Upgraded {
    int version = 0;
    std::optional<StoreError> failure;
};
Upgraded upgradeSchema(sqlite3 *db, int version);

// The steps, each when its pieces are absent (a file may have some of them already):
// 1. the store's own tables (StoreTables.h) and the identity row of the file;
// 2. the indexes of Schema::indexes();
// 3. the tables added after the first files were made (Schema::Table::addedOnOpen);
// 4. the receipts' kept totals (ReceiptTotals.h): their table, its row and the triggers
//    that count every write of the receipts, made together so that no write goes
//    uncounted. A file that had receipts before gets totals that are not yet right
//    (counted at the first read).
// 5. the printed variants of the receipts (dyys) and their index; the receipts recorded
//    before have no row.
// 6. the marks of the file's recent writes (StoreTables::marks), starting with the mark
//    of the file's last write.
void createStoreTables(sqlite3 *db);
void createIndexes(sqlite3 *db);
void createAddedTables(sqlite3 *db);
void createReceiptTotals(sqlite3 *db);
void createPrintedVariants(sqlite3 *db);
void createFileMarks(sqlite3 *db);

} // namespace Sqlite
