#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The seam between the store and a database engine. The store's core (connections,
// transactions, queries, paging, field rules) speaks only to these interfaces; an
// engine (store/sqlite/: the encrypted file data.mdb) implements them. Every failure
// is a StoreError in the cashier's words.
namespace Store {

// One prepared statement. Parameters are 1-based, columns 0-based.
class Statement {
public:
    virtual ~Statement() = default;

    virtual void bind(int index, const Value &value) = 0;
    virtual void bindText(int index, const QString &text) = 0;
    virtual void bindInteger(int index, std::int64_t value) = 0;
    // Runs to the next row: true when there is one, false when the statement is done.
    virtual bool step() = 0;
    // Back to before the first row, the bindings kept; lets go of what reading held.
    virtual void reset() = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // The cell of the current row: its type (a blob reads as its text) and value.
    virtual Value::Type type(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // The cell as text, UTF-8 (a number in the engine's own text form), valid until the
    // next step.
    virtual std::string_view text(int column) const = 0;

    Value value(int column) const;
    // The cell as a number, as the lists read it (Value::toDouble()).
    std::optional<double> number(int column) const;
};

// A column of a table as the database declares it.
struct DeclaredColumn {
    QString name;
    bool text = false;    // holds texts
    bool integer = false; // holds whole numbers (a key can be one)
    bool number = false;  // holds numbers, whole or not
};

// One open database: the shared one of a till's connections, or a worker's own.
class Engine {
public:
    virtual ~Engine() = default;

    // Whether this is still the database of the data folder `directory` (a file put in
    // the place of data.mdb is another one). Throws StoreError when there is none.
    virtual bool isDatabaseOf(const QString &directory) = 0;

    virtual std::unique_ptr<Statement> prepare(const QString &sql) = 0;
    // Rows written by the last write statement.
    virtual int changes() = 0;

    // A write transaction: takes the write lock of the database (another program's
    // writes wait for it; reads go on), waiting Store::busyTimeoutMs for another
    // program's, and makes the checks before a write (checkBeforeWrite()) with it held.
    virtual void beginWrite() = 0;
    // A read transaction, so that reads made together see one state of the database;
    // false (nothing begun) when a transaction is open already.
    virtual bool beginRead() = 0;
    // Ends the open transaction keeping its writes. `wroteShared`: it wrote the shared
    // tables (not only this till's own), so the checks before a commit are made. A
    // commit whose outcome the database leaves unknown (a disk error while committing)
    // is settled before it returns: done (returns) or undone (throws). When even that
    // cannot be found out, it throws and every later write is refused until it is.
    virtual void commit(bool wroteShared) = 0;
    // Ends the open transaction (write or read) undoing its writes; never fails.
    virtual void rollback() noexcept = 0;
    // The checks before a write: the database is still the one opened and may be
    // written. Throws StoreError.
    virtual void checkBeforeWrite() = 0;
    // The checks before a list is read, made before the database is read: it may be
    // read (nothing foreign beside it), and what another program wrote since is taken as
    // seen, so the checks before a write measure against it. Throws StoreError.
    virtual void checkBeforeRead() = 0;

    // How SQL names the key of a row of `table` (one whole number a row).
    virtual QString rowKey(const QString &table) const = 0;
    // The columns of `table` as the database has them (empty: no such table).
    virtual std::vector<DeclaredColumn> columns(const QString &table) = 0;
    virtual bool hasTable(const QString &table) = 0;
    // A count that changes whenever another program commits a write to the database.
    virtual std::int64_t othersCommits() = 0;
    // A quick check of the whole database's structure, stopped after `limit`: what it
    // found wrong (empty: nothing, or stopped before the end). Throws StoreError when
    // the database cannot be read for another reason.
    virtual QStringList quickCheck(std::chrono::milliseconds limit) = 0;

    // A query's writes: a new row with these values (the other columns their
    // defaults), giving its key; a row's values changed; a row deleted.
    virtual std::int64_t insertRow(const QString &table, const QStringList &columns,
                                   const std::vector<const Value *> &values) = 0;
    virtual void updateRow(const QString &table, std::int64_t key, const QStringList &columns,
                           const std::vector<const Value *> &values) = 0;
    virtual void deleteRow(const QString &table, std::int64_t key) = 0;
};

// What an engine is opened for.
enum class EngineUse {
    // The connections of the program: the database checked and brought up to the newest
    // schema, whose version the database keeps (SQLite: PRAGMA user_version; an engine
    // without such a number keeps it in a table).
    Till,
    Worker, // a thread's connection of its own (counting, copying): opened as it is
};

// The one factory: the engine the data folder `directory` asks for, opened. Today
// every folder holds the encrypted SQLite file data.mdb; a folder that will name a
// database server (a file database.url) is recognised here. Throws StoreError.
std::unique_ptr<Engine> openEngine(const QString &directory, EngineUse use = EngineUse::Till);

// Forgets what the engines remember of the databases opened so far (the identities of
// the files): the next open takes the database found as the one.
void forgetOpenedDatabases();

// A copy of the whole database made while the program goes on using it, for an engine
// whose database is a file here (SQLite's online backup of data.mdb).
class BackupSource {
public:
    virtual ~BackupSource() = default;
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;
    // Copies the database into the empty file `part` and checks the copy; it opens
    // as the database does. Returns false when `progress` stopped it. Throws
    // StoreError, whose message names `target` (the name the copy will have).
    virtual bool copyInto(const QString &part, const QString &target, const Progress &progress) = 0;
};

// The backup source of the database file `file` of a data folder; nullptr when its
// engine keeps no file that a copy could read.
std::unique_ptr<BackupSource> openBackupSource(const QString &file);

} // namespace Store
