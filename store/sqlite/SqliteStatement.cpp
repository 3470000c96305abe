/*
 * Runs SQL on a SQLite handle and turns every failing result code into a StoreError. kindOf and
 * the failure overloads map codes to an error kind and message. exec runs whole statements.
 * Statement prepares once in its constructor, then takes bind, step or run, reset and the column
 * readers on the same prepared handle. Each bind and each step that is not a row or done throws at
 * once, so callers never check return codes themselves.
 */
#include "SqliteStatement.h"

namespace Sqlite {

StoreError::Kind kindOf(int code) {
    using Kind = StoreError::Kind;
    // Masking with 0xff reduces an extended code to its primary code, which matters because
    // failure(db) passes sqlite3_extended_errcode; e.g. SQLITE_BUSY_SNAPSHOT is 517 = (2 << 8) |
    // 5, and 517 & 0xff = 5 = SQLITE_BUSY, so it maps to Locked.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    case SQLITE_CANTOPEN:
        return Kind::CannotOpen;
    case SQLITE_IOERR:
        return Kind::Disk;
    case SQLITE_CONSTRAINT:
        return Kind::Constraint;
    // Every code not listed, including SQLITE_OK, becomes Other.
    default:
        return Kind::Other;
    }
}

StoreError failure(int code, const QString &own) {
    return StoreError::of(kindOf(code), own);
}

StoreError failure(sqlite3 *db) {
    // The message is read from the handle at once, before any other call on db can replace it.
    return failure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

void exec(sqlite3 *db, const char *sql) {
    // No error-message buffer is requested; the message is taken from the handle in failure(db)
    // instead.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(db);
}

void exec(sqlite3 *db, const QString &sql) {
    exec(db, sql.toUtf8().constData());
}

namespace {
sqlite3_stmt *prepared(sqlite3 *db, const char *sql, int bytes) {
    sqlite3_stmt *s = nullptr;
    // The trailing-SQL pointer is not asked for, so only the first statement in sql is prepared.
    if (sqlite3_prepare_v2(db, sql, bytes, &s, nullptr) != SQLITE_OK) {
        // Finalizes whatever prepare left behind before throwing, so a failed prepare holds no
        // statement.
        sqlite3_finalize(s);
        throw failure(db);
    }
    return s;
}
} // namespace

Statement::Statement(sqlite3 *db, const QString &sql) : db_(db) {
    const QByteArray utf8 = sql.toUtf8();
    // The explicit byte count lets SQLite stop at the end of the UTF-8 copy; utf8 outlives the
    // call because it is a local of this constructor.
    statement_.reset(prepared(db, utf8.constData(), int(utf8.size())));
}

Statement::Statement(sqlite3 *db, const char *sql) : db_(db) {
    // A length of -1 makes SQLite read sql up to its NUL terminator.
    statement_.reset(prepared(db, sql, -1));
}

void Statement::check(int rc) const {
    // Only SQLITE_OK passes; the thrown error carries the handle's latest code and message.
    if (rc != SQLITE_OK)
        throw failure(db_);
}

void Statement::bind(int index, const Value &value) {
    switch (value.type) {
    case Value::Null:
        bindNull(index);
        return;
    case Value::Integer:
        bindInteger(index, value.integer);
        return;
    case Value::Real:
        // Real values have no bindReal helper, so the return code is checked here directly.
        check(sqlite3_bind_double(statement_.get(), index, value.real));
        return;
    case Value::Text:
        bindText(index, value.text);
        return;
    }
}

void Statement::bindText(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, because utf8 is destroyed when this method
    // returns.
    check(sqlite3_bind_text(statement_.get(), index, utf8.constData(), int(utf8.size()),
                            SQLITE_TRANSIENT));
}

void Statement::bindInteger(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_.get(), index, value));
}

void Statement::bindNull(int index) {
    check(sqlite3_bind_null(statement_.get(), index));
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any code other than ROW or DONE throws, so a false return always means the statement
    // finished cleanly.
    throw failure(db_);
}

void Statement::reset() {
    // The code it returns is that of the last step, which was answered there.
    sqlite3_reset(statement_.get());
}

// Steps exactly once: a row from a writing statement is an error whose message names the
// statement's SQL text.
void Statement::run() {
    if (step())
        throw StoreError(QStringLiteral("A statement that writes returned rows: %1")
                             .arg(QString::fromUtf8(sqlite3_sql(statement_.get()))));
}

int Statement::columnCount() const {
    return sqlite3_column_count(statement_.get());
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(statement_.get(), column));
}

Value::Type Statement::type(int column) const {
    switch (sqlite3_column_type(statement_.get(), column)) {
    case SQLITE_INTEGER:
        return Value::Integer;
    case SQLITE_FLOAT:
        return Value::Real;
    case SQLITE_NULL:
        return Value::Null;
    default:
        // Any other storage class, such as a blob, is reported as Text.
        return Value::Text;
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(statement_.get(), column);
}

std::string_view Statement::text(int column) const {
    // sqlite3_column_text comes before sqlite3_column_bytes so the byte count is the length of the
    // UTF-8 text just fetched; the view points into SQLite's buffer and stays valid only until the
    // next step, reset or conversion of this column.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(statement_.get(), column));
    const int n = sqlite3_column_bytes(statement_.get(), column);
    // A NULL column gives a null pointer, which becomes an empty view.
    return p ? std::string_view(p, std::size_t(n)) : std::string_view();
}

QString Statement::string(int column) const {
    const std::string_view t = text(column);
    // Passes the length explicitly, so the conversion does not depend on a terminator.
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

} // namespace Sqlite
