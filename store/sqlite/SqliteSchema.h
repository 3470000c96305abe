#pragma once

#include <sqlite3.h>

// The store's own tables and the kept totals of the receipts, as SQLite makes them.
// Each throws StoreError.
namespace Sqlite {

// The tables of StoreTables.h when absent, and the identity row of a file that has none.
void createStoreTables(sqlite3 *db);

// The table of the receipts' kept totals (see ReceiptTotals.h), its row and the
// triggers that count every write of the receipts, when absent. A file that had
// receipts before gets totals that are not yet right (counted at the first read).
void createReceiptTotals(sqlite3 *db);

} // namespace Sqlite
