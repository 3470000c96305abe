/*
 * Keeps the receipts' totals in store_receipt_totals in step with the rows of xstj. read() trusts
 * the stored row only when its summed count equals its changes count. keep() moves the totals by
 * one written row, and only when they were right just before that write. count() and
 * countInSteps() rebuild the totals from every row, and store() writes them only if the changes
 * count has not moved since it was read for the counting.
 */
#include "ReceiptTotals.h"

#include "Database.h"
#include "Engine.h"
#include "Handle.h"
#include "StoreError.h"

#include <limits>
#include <memory>

namespace ReceiptTotals {

namespace {

using Store::Engine;
using Store::Statement;

// Reads three consecutive columns, in fields() order, starting at column `first`; countInSteps()
// passes 1 because its column 0 is the row key.
RowValues valuesOf(const Statement &s, int first) {
    RowValues v;
    for (int i = 0; i < 3; ++i)
        v[std::size_t(i)] = s.number(first + i);
    return v;
}

// Adds (sign 1) or takes away (-1) a row; false when a sum left its range.
bool apply(Totals &totals, const RowValues &values, int sign) {
    // The row count moves even for a row whose three fields are all empty; a false return can
    // leave earlier sums already changed, so keep() drops its copy instead of storing it.
    totals.rows += sign;
    for (std::size_t i = 0; i < 3; ++i) {
        // A field with no number adds nothing to its sum but still counts in rows.
        if (!values[i])
            continue;
        if (!(sign > 0 ? totals.sums[i].add(*values[i]) : totals.sums[i].remove(*values[i])))
            return false;
    }
    return true;
}

std::int64_t changesNow(Engine &engine) {
    const std::unique_ptr<Statement> s =
        engine.prepare(QStringLiteral("SELECT changes FROM store_receipt_totals"));
    // A table with no row reads as write count 0.
    return s->step() ? s->integer(0) : 0;
}

// The kept row: the totals at its write count, and the count they were last right for.
struct Kept {
    Totals totals;
    std::int64_t summed = 0;
};

// Gives nullopt both when the table is missing and when it has no row; each sum is rebuilt from
// its stored integer count.
std::optional<Kept> kept(Engine &engine) {
    if (!present(engine))
        return std::nullopt;
    const std::unique_ptr<Statement> s =
        engine.prepare(QStringLiteral("SELECT changes, summed, receipts, 数量, 金额, 折后 FROM "
                                      "store_receipt_totals"));
    if (!s->step())
        return std::nullopt;
    Kept k;
    k.totals.changes = s->integer(0);
    k.summed = s->integer(1);
    k.totals.rows = s->integer(2);
    for (std::size_t i = 0; i < 3; ++i)
        k.totals.sums[i] = FixedSum::fromCount(s->integer(int(i) + 3));
    return k;
}

} // namespace

bool keeps(const QString &tableName) {
    return tableName.compare(QLatin1String("xstj"), Qt::CaseInsensitive) == 0;
}

const QStringList &fields() {
    static const QStringList all = {QStringLiteral("数量"), QStringLiteral("金额"),
                                    QStringLiteral("折后")};
    return all;
}

bool present(Engine &engine) {
    return engine.hasTable(QStringLiteral("store_receipt_totals"));
}

std::optional<Totals> read(Engine &engine) {
    const std::optional<Kept> k = kept(engine);
    // For example, changes 120 with summed 118 means two row writes were not kept, so nothing is
    // returned and the caller must count.
    if (!k || k->summed != k->totals.changes)
        return std::nullopt;
    return k->totals;
}

std::optional<Totals> read(Connection &connection) {
    return read(connection.handle().engine());
}

Totals count(Engine &engine) {
    Totals totals;
    // The write count is read before the scan, so store() rejects the result if a write lands in
    // between.
    totals.changes = present(engine) ? changesNow(engine) : 0;
    const std::unique_ptr<Statement> s =
        engine.prepare(QStringLiteral("SELECT 数量, 金额, 折后 FROM xstj"));
    while (s->step())
        apply(totals, valuesOf(*s, 0), 1);
    return totals;
}

Totals count(Connection &connection) {
    return count(connection.handle().engine());
}

void store(Engine &engine, const Totals &totals) {
    for (const FixedSum &sum : totals.sums) {
        // Leaving summed behind makes read() keep answering nullopt.
        if (sum.overflowed())
            return; // nothing a count can hold: the next reader counts again
    }
    // The WHERE on changes makes this a no-op when another write moved the count after counting;
    // setting summed to changes is what makes read() accept the row.
    const std::unique_ptr<Statement> s = engine.prepare(
        QStringLiteral("UPDATE store_receipt_totals SET summed = changes, "
                       "receipts = ?, 数量 = ?, 金额 = ?, 折后 = ? WHERE changes = ?"));
    s->bindInteger(1, totals.rows);
    for (int i = 0; i < 3; ++i)
        s->bindInteger(i + 2, totals.sums[std::size_t(i)].count());
    s->bindInteger(5, totals.changes);
    s->step();
}

RowValues rowValues(Engine &engine, std::int64_t rowId) {
    const std::unique_ptr<Statement> s =
        engine.prepare(QStringLiteral("SELECT 数量, 金额, 折后 FROM xstj WHERE %1 = ?")
                           .arg(engine.rowKey(QStringLiteral("xstj"))));
    s->bindInteger(1, rowId);
    // A key with no row gives all three values as nullopt.
    if (s->step())
        return valuesOf(*s, 0);
    return {};
}

void keep(Engine &engine, const std::optional<RowValues> &before,
          const std::optional<RowValues> &after) {
    const std::optional<Kept> k = kept(engine);
    // Right before this statement, whose row the triggers have just counted.
    if (!k || k->summed != k->totals.changes - 1)
        return;
    // For example, with summed 50, the trigger has just raised changes to 51; the totals at 50 are
    // adjusted by this row and stored with changes 51, so summed becomes 51.
    Totals totals = k->totals;
    // An update passes both values, so the old row is taken away before the new one is added.
    if (before && !apply(totals, *before, -1))
        return;
    if (after && !apply(totals, *after, 1))
        return;
    store(engine, totals);
}

bool countInSteps(const QString &directory, std::stop_token stop, int stepRows) {
    // A connection of its own, so each step's read does not share the caller's transaction.
    const std::unique_ptr<Engine> engine = Store::openEngine(directory, Store::EngineUse::Worker);
    if (!present(*engine))
        return false;
    const QString key = engine->rowKey(QStringLiteral("xstj"));
    // Each attempt first checks whether another writer already made the totals right, which ends
    // the loop early.
    for (int attempt = 0; attempt < 3 && !stop.stop_requested(); ++attempt) {
        if (read(*engine))
            return true;
        const std::int64_t before = changesNow(*engine);
        Totals totals;
        totals.changes = before;
        const std::unique_ptr<Statement> s =
            engine->prepare(QStringLiteral("SELECT %1, 数量, 金额, 折后 FROM xstj WHERE %1 > ? "
                                           "ORDER BY %1 LIMIT ?")
                                .arg(key));
        // Pages by key, starting below any key; each step resumes after the last key it saw, so
        // rows written behind the cursor are not read twice.
        std::int64_t after = std::numeric_limits<std::int64_t>::min();
        while (!stop.stop_requested()) {
            s->bindInteger(1, after);
            s->bindInteger(2, stepRows);
            int rows = 0;
            while (s->step()) {
                after = s->integer(0);
                apply(totals, valuesOf(*s, 1), 1);
                ++rows;
            }
            s->reset(); // lets go of the file between steps
            // A short step means the end of the table: with stepRows 20000, a step returning 12345
            // rows stops.
            if (rows < stepRows)
                break;
        }
        if (stop.stop_requested())
            return false;
        // Right only when no write of the receipts came in between: store() checks that
        // under the write lock.
        engine->beginWrite();
        // Any exception rolls back so the write lock is let go, then reaches the caller; success
        // is checked by the next attempt's read().
        try {
            store(*engine, totals);
            engine->commit(false);
        } catch (...) {
            engine->rollback();
            throw;
        }
    }
    // After three attempts the result is whatever read() now says.
    return !stop.stop_requested() && read(*engine).has_value();
}

BackgroundCount::BackgroundCount(const QString &directory)
    : thread_([directory](std::stop_token stop) {
          try {
              countInSteps(directory, stop);
          } catch (const StoreError &) {
              // Left to the next reader of the list, which counts them itself.
          }
      }) {}

} // namespace ReceiptTotals
