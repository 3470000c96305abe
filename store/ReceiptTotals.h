#pragma once

#include "Numbers.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <thread>

class Connection;
namespace Store {
class Engine;
}

// The receipts' totals kept with the records: how many rows xstj holds and the
// fixed-point sums of 数量, 金额 and 折后 over all of them (the statistics footer of the
// whole list), so that the list shows them without reading the history.
//
// They live in the store's table store_receipt_totals, one row: `changes` counts every
// row written to xstj by anybody (triggers on xstj add one per row inserted, updated or
// deleted), `summed` is the count the totals were last right for. This program keeps
// them in the same transaction as each of its writes to xstj; a write by anything else
// (an older version, a tool) leaves `summed` behind, and the totals are counted again
// by the next reader and stored.
namespace ReceiptTotals {

// xstj: the one table whose totals are kept.
bool keeps(const QString &tableName);
// 数量, 金额, 折后: the summed fields, in the order of Totals::sums.
const QStringList &fields();

struct Totals {
    std::int64_t rows = 0;
    std::array<FixedSum, 3> sums;
    std::int64_t changes = 0; // the write count they were taken at
};

// One row's values of fields(), read as the lists read them (nullopt: no number).
using RowValues = std::array<std::optional<double>, 3>;

// The engine makes the table, its row and the triggers (a file that had receipts before
// gets totals that are not yet right, counted at the first read). Everything below
// throws StoreError.

// Whether the database has the table (a file opened while it could not be added has
// not).
bool present(Store::Engine &engine);

// The kept totals when they are right; nullopt when a write did not keep them (or the
// database has no table).
std::optional<Totals> read(Store::Engine &engine);
std::optional<Totals> read(Connection &connection);

// Counts the rows of xstj and sums them, in one pass, at the write count read with
// them.
Totals count(Store::Engine &engine);
Totals count(Connection &connection);

// Stores counted totals, unless xstj was written since they were counted. Needs the
// write lock (an open transaction).
void store(Store::Engine &engine, const Totals &totals);

// The values of one row of xstj (its key), before a delete or after an insert.
RowValues rowValues(Store::Engine &engine, std::int64_t rowId);

// After a statement of the open transaction wrote one row of xstj: the row's values
// before (nullopt: inserted) and after (nullopt: deleted). Totals that were right
// before it stay right; others stay for the next reader to count.
void keep(Store::Engine &engine, const std::optional<RowValues> &before,
          const std::optional<RowValues> &after);

// Counts the totals of the database of the data folder `directory` when they are not
// right (a file whose receipts another program wrote), with a connection of its own: in
// steps of `stepRows` receipts, each step a read of its own, so that no till waits for
// it longer than a step; stored when no write of the receipts came in between (else
// counted again, a few times at most). Returns whether the totals are right at the
// end; false also when stopped.
bool countInSteps(const QString &directory, std::stop_token stop, int stepRows = 20000);

// countInSteps() on a thread of its own, from construction; destruction stops it and
// waits for it. Only speed depends on it: a failure leaves the counting to the next
// reader of the list.
class BackgroundCount {
public:
    explicit BackgroundCount(const QString &directory);
    ~BackgroundCount() = default; // std::jthread asks to stop and joins
    BackgroundCount(const BackgroundCount &) = delete;
    BackgroundCount &operator=(const BackgroundCount &) = delete;

private:
    std::jthread thread_;
};

} // namespace ReceiptTotals
