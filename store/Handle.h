#pragma once

#include "Database.h"
#include "Engine.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <cstdint>
#include <memory>
#include <vector>

namespace Schema {
struct Table;
}

// The open database shared by every connection of the process (one key derivation, one
// view of every write): the engine, and what the store keeps of it. Inside the store only.
class Handle {
public:
    explicit Handle(std::unique_ptr<Store::Engine> engine);
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    Store::Engine &engine() { return *engine_; }

    // A table whose columns are checked when first opened (Schema::Table::checkedOnOpen):
    // throws StoreError when a column is missing or of another kind.
    void checkTable(const Schema::Table &table);
    // A write to `table` through this handle (see TableStamp).
    void noteWrite(const QString &table);
    TableStamp stamp(const QString &table);

    // Which handle of the process this is, and the writes through it, by table.
    const std::uint64_t serial;
    QHash<QString, std::uint64_t> writes;
    int transactionDepth = 0;
    // The open transaction wrote the shared tables (not only a till's own).
    bool fileWritten = false;
    // The queries that wrote in the open transaction: read again after a rollback.
    std::vector<QPointer<Query>> touched;

private:
    std::unique_ptr<Store::Engine> engine_;
    QSet<QString> checked_;
};

// Reads made together see one state of the database: a read transaction of their own
// when no transaction is open (otherwise the one open already holds the database still).
class ReadTogether {
public:
    explicit ReadTogether(Store::Engine &engine) : engine_(engine), open_(engine.beginRead()) {}
    ~ReadTogether() {
        // Nothing was written: ending it only lets go of the database.
        if (open_)
            engine_.rollback();
    }
    ReadTogether(const ReadTogether &) = delete;
    ReadTogether &operator=(const ReadTogether &) = delete;

private:
    Store::Engine &engine_;
    bool open_;
};

// Whether `table` is one each till keeps its own copy of (the current sale).
bool isPerTill(const QString &table);
// A name in SQL, in double quotes.
QString quoted(const QString &name);
// True while a rollback tells the queries that wrote in it to read again.
bool rollingBack();

// Crash tests only: after the N-th write (an INSERT, UPDATE or DELETE of a row, or a
// COMMIT) the process is killed at once, with no clean-up, as when the power goes. N
// comes from RECEIPT_CRASH_AFTER_WRITES, read at every write so that a test can set it
// once its preparations are written; unset or 0 never kills. Compiled in only for the
// fault tests' driver (RECEIPT_FAULT_INJECTION).
void wrote();
