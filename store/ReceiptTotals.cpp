#include "ReceiptTotals.h"

#include "Database.h"
#include "StoreError.h"

#include "Schema.h"
#include "SqliteHandles.h"

#include <QFile>
#include <cstring>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace ReceiptTotals {

namespace {

using Sqlite::Statement;

StoreError failure(sqlite3 *db) {
    return StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void exec(sqlite3 *db, const char *sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(db);
}

Statement prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw failure(db);
    return Statement(raw);
}

} // namespace

std::optional<double> numberOf(sqlite3_value *value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    default: // a text, or a blob read as its text
        try {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            return double(
                readNumber(QString::fromUtf8(text ? text : "", sqlite3_value_bytes(value))));
        } catch (const ConversionError &) {
            return std::nullopt;
        }
    }
}

std::optional<double> numberOf(sqlite3_stmt *statement, int column) {
    return numberOf(sqlite3_column_value(statement, column));
}

namespace {

RowValues valuesOf(sqlite3_stmt *s, int first) {
    RowValues v;
    for (int i = 0; i < 3; ++i)
        v[std::size_t(i)] = numberOf(s, first + i);
    return v;
}

// Adds (sign 1) or takes away (-1) a row; false when a sum left its range.
bool apply(Totals &totals, const RowValues &values, int sign) {
    totals.rows += sign;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!values[i])
            continue;
        if (!(sign > 0 ? totals.sums[i].add(*values[i]) : totals.sums[i].remove(*values[i])))
            return false;
    }
    return true;
}

std::int64_t changesNow(sqlite3 *db) {
    Statement s = prepare(db, "SELECT changes FROM store_receipt_totals");
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_DONE)
        throw failure(db);
    return 0;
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

void create(sqlite3 *db) {
    exec(db, "CREATE TABLE IF NOT EXISTS store_receipt_totals (changes INTEGER NOT NULL, "
             "summed INTEGER NOT NULL, receipts INTEGER NOT NULL, 数量 INTEGER NOT NULL, "
             "金额 INTEGER NOT NULL, 折后 INTEGER NOT NULL)");
    // An empty xstj has its totals right from the start; receipts made before the
    // table are counted by the first reader.
    exec(db, "INSERT INTO store_receipt_totals (changes, summed, receipts, 数量, 金额, 折后) "
             "SELECT 0, CASE WHEN EXISTS (SELECT 1 FROM xstj) THEN -1 ELSE 0 END, 0, 0, 0, 0 "
             "WHERE NOT EXISTS (SELECT 1 FROM store_receipt_totals)");
    for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
        const QByteArray sql =
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS store_receipt_totals_%1 "
                           "AFTER %2 ON xstj BEGIN UPDATE store_receipt_totals "
                           "SET changes = changes + 1; END")
                .arg(QString::fromLatin1(event).toLower(), QString::fromLatin1(event))
                .toUtf8();
        exec(db, sql.constData());
    }
}

bool present(sqlite3 *db) {
    Statement s = prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                              "'store_receipt_totals'");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw failure(db);
    return rc == SQLITE_ROW;
}

namespace {

// The kept row: the totals at its write count, and the count they were last right for.
struct Kept {
    Totals totals;
    std::int64_t summed = 0;
};

std::optional<Kept> kept(sqlite3 *db) {
    if (!present(db))
        return std::nullopt;
    Statement s = prepare(db, "SELECT changes, summed, receipts, 数量, 金额, 折后 FROM "
                              "store_receipt_totals");
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw failure(db);
    Kept k;
    k.totals.changes = sqlite3_column_int64(s.get(), 0);
    k.summed = sqlite3_column_int64(s.get(), 1);
    k.totals.rows = sqlite3_column_int64(s.get(), 2);
    for (std::size_t i = 0; i < 3; ++i)
        k.totals.sums[i] = FixedSum::fromCount(sqlite3_column_int64(s.get(), int(i) + 3));
    return k;
}

} // namespace

std::optional<Totals> read(sqlite3 *db) {
    const std::optional<Kept> k = kept(db);
    if (!k || k->summed != k->totals.changes)
        return std::nullopt;
    return k->totals;
}

Totals count(sqlite3 *db) {
    Totals totals;
    totals.changes = present(db) ? changesNow(db) : 0;
    Statement s = prepare(db, "SELECT 数量, 金额, 折后 FROM xstj");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        apply(totals, valuesOf(s.get(), 0), 1);
    if (rc != SQLITE_DONE)
        throw failure(db);
    return totals;
}

void store(sqlite3 *db, const Totals &totals) {
    for (const FixedSum &sum : totals.sums) {
        if (sum.overflowed())
            return; // nothing a count can hold: the next reader counts again
    }
    Statement s = prepare(db, "UPDATE store_receipt_totals SET summed = changes, receipts = ?, "
                              "数量 = ?, 金额 = ?, 折后 = ? WHERE changes = ?");
    sqlite3_bind_int64(s.get(), 1, totals.rows);
    for (int i = 0; i < 3; ++i)
        sqlite3_bind_int64(s.get(), i + 2, totals.sums[std::size_t(i)].count());
    sqlite3_bind_int64(s.get(), 5, totals.changes);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw failure(db);
}

RowValues rowValues(sqlite3 *db, std::int64_t rowId) {
    Statement s = prepare(db, "SELECT 数量, 金额, 折后 FROM xstj WHERE rowid = ?");
    sqlite3_bind_int64(s.get(), 1, rowId);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return valuesOf(s.get(), 0);
    if (rc != SQLITE_DONE)
        throw failure(db);
    return {};
}

void keep(sqlite3 *db, const std::optional<RowValues> &before,
          const std::optional<RowValues> &after) {
    const std::optional<Kept> k = kept(db);
    // Right before this statement, whose row the triggers have just counted.
    if (!k || k->summed != k->totals.changes - 1)
        return;
    Totals totals = k->totals;
    if (before && !apply(totals, *before, -1))
        return;
    if (after && !apply(totals, *after, 1))
        return;
    store(db, totals);
}

bool countInSteps(const QString &path, std::stop_token stop, int stepRows) {
    sqlite3 *raw = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Sqlite::Db db(raw);
    if (opened != SQLITE_OK)
        throw StoreError(QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory"));
    const char *key = Schema::databaseKey();
    sqlite3_key(raw, key, int(std::strlen(key)));
    sqlite3_busy_handler(raw, &Store::pollBusy, nullptr);
    if (!present(raw))
        return false;
    for (int attempt = 0; attempt < 3 && !stop.stop_requested(); ++attempt) {
        if (read(raw))
            return true;
        const std::int64_t before = changesNow(raw);
        Totals totals;
        totals.changes = before;
        Statement s = prepare(raw, "SELECT rowid, 数量, 金额, 折后 FROM xstj WHERE rowid > ? "
                                   "ORDER BY rowid LIMIT ?");
        std::int64_t after = std::numeric_limits<std::int64_t>::min();
        while (!stop.stop_requested()) {
            sqlite3_bind_int64(s.get(), 1, after);
            sqlite3_bind_int(s.get(), 2, stepRows);
            int rows = 0;
            int rc;
            while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
                after = sqlite3_column_int64(s.get(), 0);
                apply(totals, valuesOf(s.get(), 1), 1);
                ++rows;
            }
            if (rc != SQLITE_DONE)
                throw failure(raw);
            sqlite3_reset(s.get()); // lets go of the file between steps
            if (rows < stepRows)
                break;
        }
        if (stop.stop_requested())
            return false;
        // Right only when no write of the receipts came in between: store() checks that
        // under the write lock.
        exec(raw, "BEGIN IMMEDIATE");
        try {
            store(raw, totals);
            exec(raw, "COMMIT");
        } catch (...) {
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    return !stop.stop_requested() && read(raw).has_value();
}

BackgroundCount::BackgroundCount(const QString &path)
    : thread_([path](std::stop_token stop) {
          try {
              countInSteps(path, stop);
          } catch (const StoreError &) {
              // Left to the next reader of the list, which counts them itself.
          }
      }) {}

} // namespace ReceiptTotals
