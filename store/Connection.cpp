/*
 * The store's connection layer: one Handle, owning the open engine of data.mdb, is shared by every
 * Connection of the process and replaced when the data directory changes or releaseSharedHandle()
 * drops it. A Connection opens lazily, runs single writes and one-value reads through prepared
 * statements with text parameters, and keeps its Queries so that closing it closes them.
 * Transactions nest by a depth count on the shared handle: only the outermost begins, commits or
 * rolls back on the engine. A rolled-back transaction invalidates the queries recorded as touched.
 * Write counts and the others' commit count make up the TableStamps.
 */
#include "Database.h"

#include "Engine.h"
#include "Handle.h"
#include "Schema.h"

#include <QDir>
#include <utility>

#ifdef RECEIPT_FAULT_INJECTION
#include <csignal>
#include <cstdlib>
#endif

// ---------------------------------------------------------------------------
// The shared handle

namespace {

// Empty until set; dataDirectory() fills it with the current directory on first use.
QString &dataDirectoryRef() {
    static QString dir;
    return dir;
}

// Each new Handle takes the next number as its serial, the first being 1, so stamps of different
// handles never compare equal.
std::uint64_t handlesMade = 0;

std::shared_ptr<Handle> &cachedHandle() {
    static std::shared_ptr<Handle> h;
    return h;
}

// Rollbacks in progress: the signals they cause must not lead to reads.
thread_local int rollbacks = 0;

} // namespace

// A table Schema does not know counts as not per-till, so it is read from the file.
bool isPerTill(const QString &table) {
    const Schema::Table *t = Schema::table(table);
    return t && t->perTill;
}

// Embedded quotes are doubled: a"b becomes "a""b".
QString quoted(const QString &name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

bool rollingBack() {
    return rollbacks != 0;
}

#ifdef RECEIPT_FAULT_INJECTION
// Each write and outer commit counts; the process is killed at the count given by the variable
// when it is positive, and never when it is unset or 0.
void wrote() {
    const char *v = std::getenv("RECEIPT_CRASH_AFTER_WRITES");
    const long limit = v ? std::atol(v) : 0L;
    static long count = 0;
    if (limit > 0 && ++count >= limit)
        std::raise(SIGKILL);
}
#else
void wrote() {}
#endif

Handle::Handle(std::unique_ptr<Store::Engine> engine)
    : serial(++handlesMade), engine_(std::move(engine)) {}

// Runs once per table per handle; a table that failed is not marked and is checked again. Throws
// at the first missing column or the first column of the wrong kind; a Number column must not also
// be declared as text.
void Handle::checkTable(const Schema::Table &table) {
    if (!table.checkedOnOpen || checked_.contains(QLatin1String(table.name)))
        return;
    QHash<QString, Store::DeclaredColumn> declared;
    for (const Store::DeclaredColumn &c : engine_->columns(QLatin1String(table.name)))
        declared.insert(c.name, c);
    for (const Schema::Column &c : table.columns) {
        const QString name = QString::fromUtf8(c.name);
        const auto it = declared.constFind(name);
        if (it == declared.constEnd())
            throw StoreError(
                QStringLiteral("Field '%1' not found in table '%2'").arg(name, table.name));
        const bool ok = (c.kind == Schema::Kind::Text && it->text) ||
                        (c.kind == Schema::Kind::Number && it->number && !it->text) ||
                        (c.kind == Schema::Kind::Key && it->integer);
        if (!ok)
            throw StoreError(
                QStringLiteral("Type mismatch for field '%1' of table '%2'").arg(name, table.name));
    }
    checked_.insert(QLatin1String(table.name));
}

// Counted under the lowercased name, as stamp() looks it up; only writes to shared tables set
// fileWritten, which the outer commit hands to the engine.
void Handle::noteWrite(const QString &table) {
    ++writes[table.toLower()];
    if (!isPerTill(table))
        fileWritten = true;
}

// The file is checked before the others' commit count is read, so the count belongs to the file as
// it is now.
TableStamp Handle::stamp(const QString &table) {
    TableStamp st;
    st.handle = serial;
    st.own = writes.value(table.toLower());
    // A till's own table is in its memory: others cannot write it, and the file is not
    // read for it.
    if (!isPerTill(table)) {
        engine_->checkBeforeRead();
        st.others = engine_->othersCommits();
    }
    return st;
}

namespace Store {

void setDataDirectory(const QString &directory) {
    dataDirectoryRef() = QDir(directory).absolutePath();
}

QString dataDirectory() {
    if (dataDirectoryRef().isEmpty())
        dataDirectoryRef() = QDir::currentPath();
    return dataDirectoryRef();
}

QString databasePath() {
    return QDir(dataDirectory()).filePath(QStringLiteral("data.mdb"));
}

void releaseSharedHandle() {
    cachedHandle().reset();
    forgetOpenedDatabases();
}

} // namespace Store

// ---------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection() {
    for (Query *q : queries_)
        q->closeSilently();
}

// The cached handle is reused only while its engine belongs to the current data directory; a
// replaced handle lives on while other Connections still hold it. A failed open is kept in
// openFailure_ and rethrown.
void Connection::open() {
    if (handle_)
        return;
    const QString directory = Store::dataDirectory();
    std::shared_ptr<Handle> &cached = cachedHandle();
    try {
        if (!cached || !cached->engine().isDatabaseOf(directory))
            cached = std::make_shared<Handle>(Store::openEngine(directory));
    } catch (const StoreError &e) {
        openFailure_ = e;
        throw;
    }
    openFailure_.reset();
    handle_ = cached;
}

// Queries are closed before the handle is dropped; the cached handle itself stays.
void Connection::close() {
    for (Query *q : queries_)
        q->closeSilently();
    handle_.reset();
}

Handle &Connection::handle() {
    open();
    return *handle_;
}

TableStamp Connection::tableStamp(const QString &table) {
    return handle().stamp(table);
}

bool Connection::hasTable(const QString &table) {
    return handle().engine().hasTable(table);
}

QString Connection::rowKey(const QString &table) {
    return handle().engine().rowKey(table);
}

void Connection::checkFile() {
    handle().engine().checkBeforeWrite();
}

QStringList Connection::quickCheck(std::chrono::milliseconds limit) {
    return handle().engine().quickCheck(limit);
}

bool Connection::inTransaction() {
    return handle().transactionDepth > 0;
}

namespace {
// Parameters bind as text from index 1: the first to the first "?".
std::unique_ptr<Store::Statement> prepared(Handle &h, const QString &sql,
                                           const QStringList &parameters) {
    std::unique_ptr<Store::Statement> s = h.engine().prepare(sql);
    for (qsizetype i = 0; i < parameters.size(); ++i)
        s->bindText(int(i) + 1, parameters[i]);
    return s;
}
} // namespace

// Only rows that really changed count as a write, so a statement matching nothing leaves the
// stamps as they were.
void Connection::writeStatement(const QString &table, const QString &sql,
                                const QStringList &parameters) {
    Handle &h = handle();
    if (h.transactionDepth == 0)
        throw StoreError(
            QStringLiteral("A write of the store's own needs a transaction: %1").arg(sql));
    const std::unique_ptr<Store::Statement> s = prepared(h, sql, parameters);
    if (s->step())
        throw StoreError(QStringLiteral("A write of the store's own returned rows: %1").arg(sql));
    if (h.engine().changes() > 0)
        h.noteWrite(table);
    wrote();
}

// The first column of the first row as text; nullopt when there is no row.
std::optional<QString> Connection::readValue(const QString &sql, const QStringList &parameters) {
    const std::unique_ptr<Store::Statement> s = prepared(handle(), sql, parameters);
    if (!s->step())
        return std::nullopt;
    const std::string_view text = s->text(0);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void Connection::attach(Query *query) {
    queries_.push_back(query);
}

void Connection::detach(Query *query) {
    std::erase(queries_, query);
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection &connection) {
    // Keeping its own share of the handle lets the transaction end even after the connection was
    // closed. When beginWrite throws, the depth is not raised.
    Handle &h = connection.handle();
    handle_ = connection.handle_;
    if (h.transactionDepth == 0) {
        try {
            h.engine().beginWrite();
        } catch (const StoreError &e) {
            // A commit that went through after all changed what the lists show (the
            // current sale emptied): they read again.
            if (e.kind() == StoreError::Kind::Settled) {
                for (Query *q : connection.queries_)
                    q->invalidate();
            }
            throw;
        }
        h.touched.clear();
        h.fileWritten = false;
        outer_ = true;
    }
    ++h.transactionDepth;
}

// A second call does nothing. If the engine's commit throws, done_ stays false and the destructor
// rolls back.
void Transaction::commit() {
    if (done_)
        return;
    if (outer_) {
        handle_->engine().commit(handle_->fileWritten);
        wrote();
    }
    done_ = true;
    --handle_->transactionDepth;
    if (outer_)
        handle_->touched.clear();
}

// An inner transaction that was not committed only lowers the depth; the engine rolls back only
// for the outermost.
Transaction::~Transaction() {
    if (done_)
        return;
    --handle_->transactionDepth;
    if (!outer_)
        return;
    handle_->engine().rollback();
    // What the queries hold of the rolled-back writes is gone: read again, later. A
    // destructor may not fail, so nobody reads now.
    ++rollbacks;
    // The QPointer skips queries destroyed since they were touched.
    for (const QPointer<Query> &q : handle_->touched) {
        if (q)
            q->invalidate();
    }
    --rollbacks;
    handle_->touched.clear();
}
