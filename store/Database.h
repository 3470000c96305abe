#pragma once

#include "Numbers.h"
#include "QueryText.h"
#include "StoreError.h"
#include "Value.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Query;

namespace Store {
// data.mdb is looked for in this directory for the whole run. Defaults to the
// directory current when it is first asked for.
void setDataDirectory(const QString &directory);
QString dataDirectory();
QString databasePath();
// Drops the cached database handle (a test that changes directory, or a file that
// went away). Connections still open keep theirs until they close. The identities of
// the files seen are forgotten too: the next open takes the file there as the one.
void releaseSharedHandle();

// How long a write (and opening) waits for another program holding data.mdb before
// it fails with the "locked" message.
constexpr int busyTimeoutMs = 5000;
} // namespace Store

// Throws StoreError, with the message Query::setField() gives, when `text` is no value
// for the column `field` of `table` (of the schema): a text longer than the column
// holds, or for a number column no number or one the totals cannot hold (every number
// column holds amounts of a sale; see FixedSum). Nothing is read or written.
void checkFieldValue(const QString &table, const QString &field, const QString &text);

// A mark that changes whenever the rows of a table may have changed: a write through
// this program, or a commit by another program on the file. Equal marks taken at two
// times mean the table was not written in between.
struct TableStamp {
    std::uint64_t handle = 0; // which database handle of the process
    std::uint64_t own = 0;    // writes to the table through it
    std::int64_t others = -1; // the file's commits by other programs
    bool operator==(const TableStamp &) const = default;
};

class Handle; // the open database shared by all connections of the process (Handle.h)

// A window's connection to data.mdb. Every connection of the process shares one
// database handle, so the key is derived once and every query sees what any other
// has written. The database is opened through the engine the data folder asks for
// (Engine.h).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens data.mdb in the data directory. A missing file or a wrong key is an
    // error; the file is never created.
    void open();
    // Closes the connection and every query on it.
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // The shared handle (opens the connection when closed).
    Handle &handle();
    // The mark of a table as it stands now.
    TableStamp tableStamp(const QString &table);
    // Whether the file has a table of that name (an older file may lack one that
    // newer versions add when they may write the file).
    bool hasTable(const QString &table);
    // How SQL names the key of a row of `table` (a plain statement that lists a table
    // in the order of its rows orders by it).
    QString rowKey(const QString &table);

    // Throws StoreError unless data.mdb is still in place (the same file the handle
    // opened, no write-ahead log beside it) and still the same file by the identity it
    // holds (not replaced or overwritten in place). Every write checks this itself.
    void checkFile();
    // A quick check of data.mdb's structure for `limit` at most: what it found wrong
    // (empty: nothing, or not finished in time). Throws StoreError.
    QStringList quickCheck(std::chrono::milliseconds limit);
    // Whether a Transaction is open on the connection's handle (the write lock held).
    bool inTransaction();
    // The store's own statements (receipt-number reservations), with "?" bound to the
    // texts of `parameters`. A write needs an open Transaction and counts as a write
    // of `table`; a read returns the first column of the first row (nullopt: no row).
    void writeStatement(const QString &table, const QString &sql,
                        const QStringList &parameters = {});
    std::optional<QString> readValue(const QString &sql, const QStringList &parameters = {});

private:
    friend class Query;
    friend class Transaction;
    void attach(Query *query);
    void detach(Query *query);

    std::shared_ptr<Handle> handle_;
    std::vector<Query *> queries_;
    // Why the last open failed (the file replaced, moved away): what a query closed with
    // the connection says when it is used, until an open succeeds.
    std::optional<StoreError> openFailure_;
};

// A transaction on the shared handle: everything written until commit() is kept
// together or not at all. Destroyed without commit() it rolls back, and the queries
// that wrote in it read their tables again.
//
// The outermost one begins with BEGIN IMMEDIATE: from construction until commit() or
// destruction this program holds the write lock of data.mdb (another till's writes
// wait for it; reads go on). Construction waits Store::busyTimeoutMs for another
// program's lock, then throws the "locked" message; it also checks that the file is
// in place and the one opened (Connection::checkFile()). So a Transaction opened
// before printing takes the lock and checks the file before anything is printed, and
// the transactions of the writes made after printing nest inside it. Transactions
// nest: only the outermost begins and commits.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    std::shared_ptr<Handle> handle_;
    bool outer_ = false;
    bool done_ = false;
};

// A query with a static result: the rows of its SQL text at the time it was first
// read after opening, walked with a current row. Rows are read from the file only
// when somebody looks at them, so a query opened only to append costs nothing.
//
// What a query reads is a QueryText: the rows of a table (in key order, in the order of
// a column, or narrowed by a condition), which carry the key that editing needs, or a
// read-only statement of its own.
//
// A windowed query (setWindowed) is for the long lists of the records: it keeps none
// of the rows, only how many there are, their sums and, for a narrowed list, the keys
// of its rows (8 bytes a row); the rows are read a page at a time when looked at (see
// Window.cpp). It lists the same rows in the same order as an ordinary query and
// can delete its current row, but not edit or append.
class Query : public QObject {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };

    explicit Query(Connection &connection, QObject *parent = nullptr);
    ~Query() override;

    // Replaces what the query reads (closes the query). Values typed by a user are
    // passed as parameters for the "?" in the text, never inside it.
    void setSql(const QueryText &text);
    // A read-only statement (QueryText::statement): read whole, never edited.
    void setSql(const QString &sql, const QStringList &parameters = {});
    QString sql() const { return text_.text(); }

    // Windowed reading (kept across setSql()); takes effect at the next open. Only the
    // rows of a table are read windowed: opening a windowed statement fails.
    void setWindowed(bool on);
    // The fields whose sums are wanted (a grid's footer): a windowed query computes
    // them with its count, in the same pass. Takes effect at the next read.
    void setSummedFields(const QStringList &fields);
    // The fixed-point sum of a field (index as from fieldIndex()) over every row of
    // the result; rows whose value is no number are left out.
    FixedSum columnSum(int field);

    void open();
    void close();
    bool isOpen() const { return open_; }
    // Closes and opens again: the rows are read anew at the next look.
    void reopen();

    // Navigation over the result.
    int recordCount();
    int recNo(); // 1-based position of the current row, 0 when there is none
    bool eof();  // no current row, or moved past the last
    bool isEmpty() { return recordCount() == 0; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row); // 0-based

    // Fields of the current row. An absent row reads as empty text.
    QStringList fieldNames();
    int fieldIndex(const QString &name); // -1 when absent
    QString fieldText(const QString &name);
    std::optional<double> fieldNumber(const QString &name);

    // Random access for grids: row 0-based, field index as from fieldIndex().
    Value value(int row, int field);
    QString text(int row, int field);
    std::optional<double> number(int row, int field);

    // Current-row editing. edit() on an empty result starts an insert.
    void edit();
    void append();
    void setField(const QString &name, const QString &text);
    void post();
    void cancel();
    // Deletes the current row; the next row becomes current (the previous one when
    // the last row was deleted).
    void remove();
    State state() const { return state_; }

    // The connection the query reads through.
    Connection &connection() const { return connection_; }

    // A slot connected to the signals below never lets an error out, since nothing
    // may unwind through Qt's delivery of a signal: it hands the error here. The
    // operation that emitted the signal raises the first such error once every slot
    // has run, in the handler that asked for the work. When that operation cannot
    // raise (a rollback, or while another error unwinds) the error is dropped: the
    // slot must then not read at all (see readsAllowed()).
    void reportFailure(std::exception_ptr error);
    // False while the signals come from a rollback or while an error unwinds: a slot
    // shows nothing then and reads later, in a handler of its own.
    static bool readsAllowed();

signals:
    // The result was replaced (opened, closed, read anew); models reset.
    void resultReset();
    // A row was added at the end, changed, or removed (0-based).
    void rowInserted(int row);
    void rowChanged(int row);
    void rowRemoved(int row);
    // The current row moved.
    void currentChanged(int row);

private:
    friend class Connection;
    friend class Transaction;
    friend class Handle;
    struct Rows;
    struct Window;

    // Runs an emission; a failure a slot reported is raised after it (see above).
    template <typename Emission> void notify(Emission emission);

    void ensureFetched();
    void fetch();
    void fetchWindow();
    bool fetched() const { return rows_ || window_; }
    int rowCount() const;
    Value cell(int row, int field);
    std::optional<double> cellNumber(int row, int field);
    std::int64_t rowIdAt(int row);
    void forgetRows();
    void requireEditable() const;
    void requireOpen() const;
    // The engine's checks before a read of the file (Engine::checkBeforeRead()).
    void checkBeforeRead(Handle &h);
    void closeSilently();
    void invalidate(); // read the rows again at the next look
    int currentIndexForRead();
    void setCurrent(int row);
    std::int64_t currentRowId();
    int columnFor(const QString &name) const;

    // The statement that reads every row of the result (for a table's rows, with the
    // key of each row in front of the table's own columns).
    QString wholeSql();
    const QString &table() const { return text_.table(); }

    Connection &connection_;
    QueryText text_ = QueryText::statement(QString());
    bool open_ = false;
    std::unique_ptr<Rows> rows_; // null until the rows are first read
    bool windowed_ = false;
    QStringList summedFields_;
    std::unique_ptr<Window> window_;            // a windowed query's result, once read
    std::vector<std::optional<FixedSum>> sums_; // an ordinary query's sums, by field, once asked
    int current_ = -1;                          // index into rows_
    bool pastEnd_ = false;

    // Pending edit or insert.
    State state_ = State::Browse;
    std::vector<Value> buffer_;
    std::vector<bool> dirty_;
    QStringList bufferNames_;
    // An insert posted before the rows were read: it is the current row until then.
    std::optional<std::int64_t> detachedRowId_;
    std::vector<Value> detachedRow_;
    // The first failure a slot reported during the current emission.
    std::exception_ptr slotFailure_;
};
