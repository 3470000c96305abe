/*
 * Implements Query, a list of rows read through a Connection. open() only prepares the statement
 * to learn the column names. The rows are read on first need, either whole into rows_ or a page at
 * a time into window_, and current_ with pastEnd_ track the position among them. edit() and
 * append() fill an edit buffer that setField() converts through the field rules and post() writes
 * through the engine. post() then reads the row back into the cached rows and tells listeners. A
 * listener's failure is kept by reportFailure() and thrown after the signal by notify().
 */
#include "Database.h"

#include "FieldRules.h"
#include "Handle.h"
#include "QueryRows.h"
#include "ReceiptTotals.h"
#include "Schema.h"

#include <algorithm>
#include <utility>

// The connection keeps a list of its queries; the destructor takes this one off it again.
Query::Query(Connection &connection, QObject *parent) : QObject(parent), connection_(connection) {
    connection_.attach(this);
}

Query::~Query() {
    connection_.detach(this);
}

// Only the first failure reported during one emission is kept; later ones are dropped.
void Query::reportFailure(std::exception_ptr error) {
    if (!slotFailure_)
        slotFailure_ = std::move(error);
}

// During a rollback, or while an exception is already unwinding, a listener's failure is swallowed
// rather than thrown.
bool Query::readsAllowed() {
    return !rollingBack() && std::uncaught_exceptions() == 0;
}

// A failure pending from an outer emission is set aside and restored afterwards, so a nested
// emission throws only what its own listeners reported.
template <typename Emission> void Query::notify(Emission emission) {
    const std::exception_ptr outer = std::exchange(slotFailure_, nullptr);
    emission();
    std::exception_ptr failure = std::exchange(slotFailure_, outer);
    if (failure && readsAllowed())
        std::rethrow_exception(failure);
}

void Query::setSql(const QueryText &text) {
    close();
    text_ = text;
}

void Query::setSql(const QString &sql, const QStringList &parameters) {
    setSql(QueryText::statement(sql, parameters));
}

// For a table query on table xsxx whose key SQL calls rowid, this gives SELECT xsxx.rowid AS
// "$rowid", xsxx.* FROM xsxx, with a WHERE or ORDER BY appended.
QString Query::wholeSql() {
    if (!text_.ofTable())
        return text_.text();
    // The row key in front of the table's own columns.
    const QString key = connection_.rowKey(table());
    QString sql = QStringLiteral("SELECT %1.%2 AS \"$rowid\", %1.* FROM %1").arg(table(), key);
    if (text_.kind() == QueryText::Kind::Narrowed)
        sql += QStringLiteral(" WHERE ") + text_.condition();
    else if (text_.kind() == QueryText::Kind::Ordered)
        sql += QStringLiteral(" ORDER BY %1 ASC").arg(quoted(text_.column()));
    return sql;
}

// Opening twice does nothing. A table query must name a schema table, and an ordered one a column
// of it, before anything is prepared.
void Query::open() {
    if (open_)
        return;
    Handle &h = connection_.handle();
    checkBeforeRead(h);
    if (text_.ofTable()) {
        const Schema::Table *t = Schema::table(table());
        if (!t)
            throw StoreError(QStringLiteral("No table '%1' in data.mdb: %2").arg(table(), sql()));
        if (text_.kind() == QueryText::Kind::Ordered && !Schema::column(*t, text_.column()))
            throw StoreError(
                QStringLiteral("Field '%1' not found in table '%2'").arg(text_.column(), table()));
        h.checkTable(*t);
    } else if (windowed_) {
        // Only the rows of a table have the keys a page at a time is read by.
        throw StoreError(
            QStringLiteral("The query cannot be read a page at a time (no table's rows): %1")
                .arg(sql()));
    }
    // Prepare now so that a bad statement fails at open; the rows are read later.
    const std::unique_ptr<Store::Statement> s = h.engine().prepare(wholeSql());
    QStringList names;
    const int n = s->columnCount();
    // Column 0 of a table query is the row key, which is kept apart from the field names.
    for (int c = text_.ofTable() ? 1 : 0; c < n; ++c)
        names << s->columnName(c);
    bufferNames_ = names;
    open_ = true;
    forgetRows();
    current_ = -1;
    pastEnd_ = false;
    state_ = State::Browse;
    detachedRowId_.reset();
    notify([this] { emit resultReset(); });
}

void Query::close() {
    if (!open_)
        return;
    closeSilently();
}

// Also used by close(); listeners hear resultReset only when the query had been open.
void Query::closeSilently() {
    const bool was = open_;
    open_ = false;
    forgetRows();
    current_ = -1;
    pastEnd_ = false;
    state_ = State::Browse;
    detachedRowId_.reset();
    if (was)
        notify([this] { emit resultReset(); });
}

void Query::reopen() {
    close();
    open();
}

// Stays open but drops the rows read, so the next access reads them again from the database.
void Query::invalidate() {
    if (!open_)
        return;
    forgetRows();
    current_ = -1;
    pastEnd_ = false;
    state_ = State::Browse;
    detachedRowId_.reset();
    notify([this] { emit resultReset(); });
}

void Query::checkBeforeRead(Handle &h) {
    // A till's own table is in its memory: reading it does not read the file.
    if (!text_.ofTable() || !isPerTill(table()))
        h.engine().checkBeforeRead();
}

// When the connection could not reopen the file, its stored failure is thrown instead of the
// generic message.
void Query::requireOpen() const {
    if (open_)
        return;
    // Closed with its connection, which could not open the file again: that is why.
    if (connection_.openFailure_)
        throw *connection_.openFailure_;
    throw StoreError(QStringLiteral("Operation not allowed when the object is closed."));
}

void Query::ensureFetched() {
    requireOpen();
    if (fetched())
        return;
    if (windowed_)
        fetchWindow();
    else
        fetch();
}

// Parameters are bound as texts, the first to index 1. The first row becomes current, or none on
// an empty result.
void Query::fetch() {
    Handle &h = connection_.handle();
    checkBeforeRead(h);
    const std::unique_ptr<Store::Statement> s = h.engine().prepare(wholeSql());
    const QStringList &parameters = text_.parameters();
    for (qsizetype i = 0; i < parameters.size(); ++i)
        s->bindText(int(i) + 1, parameters[i]);
    auto rows = std::make_unique<Rows>();
    rows->keyed = text_.ofTable();
    const int n = s->columnCount();
    for (int c = rows->keyed ? 1 : 0; c < n; ++c)
        rows->names << s->columnName(c);
    rows->columns = int(rows->names.size());
    while (s->step())
        rows->add(*s);
    rows_ = std::move(rows);
    bufferNames_ = rows_->names;
    current_ = rows_->count() > 0 ? 0 : -1;
    pastEnd_ = false;
    // Searching finds the posted row among the rows now read; when it is not among them, the first
    // row stays current.
    if (detachedRowId_) {
        // The row posted before the rows were read stays the current one.
        for (int r = rows_->count() - 1; r >= 0; --r) {
            if (rows_->rowIds[size_t(r)] == *detachedRowId_) {
                current_ = r;
                break;
            }
        }
        detachedRowId_.reset();
    }
}

int Query::rowCount() const {
    return window_ ? window_->count : rows_->count();
}

// A windowed row is found in its page by offset: a page starting at row 200 holds row 205 at its
// index 5.
Value Query::cell(int row, int field) {
    if (rows_)
        return rows_->value(row, field);
    const Window::Page &p = window_->page(connection_.handle(), row);
    return p.rows.value(row - p.first, field);
}

std::optional<double> Query::cellNumber(int row, int field) {
    if (rows_)
        return rows_->number(row, field);
    const Window::Page &p = window_->page(connection_.handle(), row);
    return p.rows.number(row - p.first, field);
}

std::int64_t Query::rowIdAt(int row) {
    if (rows_)
        return rows_->rowIds[std::size_t(row)];
    const Window::Page &p = window_->page(connection_.handle(), row);
    return p.rows.rowIds[std::size_t(row - p.first)];
}

void Query::forgetRows() {
    rows_.reset();
    window_.reset();
    sums_.clear();
}

void Query::requireEditable() const {
    // A windowed list is read a page at a time, never whole.
    if (!text_.ofTable() || windowed_)
        throw StoreError(QStringLiteral("The query cannot be edited: %1").arg(sql()));
}

// A field outside the columns sums to zero. Cells with no number are skipped, and each field's sum
// is cached until rows change.
FixedSum Query::columnSum(int field) {
    ensureFetched();
    if (field < 0 || field >= bufferNames_.size())
        return {};
    if (window_) {
        if (const auto it = window_->sums.constFind(field); it != window_->sums.constEnd())
            return *it;
        // Not asked for before the rows were read: every page, once.
        FixedSum sum;
        for (int r = 0; r < window_->count; ++r) {
            if (const std::optional<double> v = cellNumber(r, field))
                sum.add(*v);
        }
        window_->sums.insert(field, sum);
        return sum;
    }
    // The per-field cache is sized to the column count on first use, with every entry empty.
    if (sums_.size() != std::size_t(bufferNames_.size()))
        sums_.assign(std::size_t(bufferNames_.size()), std::nullopt);
    std::optional<FixedSum> &sum = sums_[std::size_t(field)];
    if (!sum) {
        sum.emplace();
        for (int r = 0; r < rows_->count(); ++r) {
            if (const std::optional<double> v = rows_->number(r, field))
                sum->add(*v);
        }
    }
    return *sum;
}
int Query::recordCount() {
    ensureFetched();
    return rowCount();
}

int Query::recNo() {
    ensureFetched();
    return current_ + 1;
}

// True on an empty list, or once next() has been called on the last row.
bool Query::eof() {
    ensureFetched();
    return rowCount() == 0 || pastEnd_;
}

// Listeners hear currentChanged only when the row really changes.
void Query::setCurrent(int row) {
    const int before = current_;
    current_ = row;
    pastEnd_ = false;
    if (before != current_)
        notify([this] { emit currentChanged(current_); });
}

void Query::first() {
    ensureFetched();
    setCurrent(rowCount() > 0 ? 0 : -1);
}

void Query::last() {
    ensureFetched();
    setCurrent(rowCount() - 1);
}

// At the last row the position stays and only eof() turns true.
void Query::next() {
    ensureFetched();
    if (current_ + 1 < rowCount())
        setCurrent(current_ + 1);
    else
        pastEnd_ = true;
}

void Query::prior() {
    ensureFetched();
    if (current_ > 0)
        setCurrent(current_ - 1);
}

// A row outside the list is ignored rather than refused.
void Query::moveTo(int row) {
    ensureFetched();
    if (row < 0 || row >= rowCount())
        return;
    setCurrent(row);
}

QStringList Query::fieldNames() {
    requireOpen();
    return bufferNames_;
}

int Query::fieldIndex(const QString &name) {
    requireOpen();
    return columnFor(name);
}

// Names match without regard to letter case; the first match wins, and -1 means none.
int Query::columnFor(const QString &name) const {
    for (int i = 0; i < bufferNames_.size(); ++i) {
        if (bufferNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Query::currentIndexForRead() {
    ensureFetched();
    return current_;
}

// The edit buffer is read while editing; the posted row is read when the rows were never read;
// otherwise the current row. With no current row the text is empty.
QString Query::fieldText(const QString &name) {
    requireOpen();
    const int c = columnFor(name);
    if (c < 0)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(name));
    if (state_ != State::Browse)
        return buffer_[size_t(c)].toText();
    if (!rows_ && detachedRowId_)
        return detachedRow_[size_t(c)].toText();
    const int r = currentIndexForRead();
    if (r < 0)
        return {};
    return cell(r, c).toText();
}

std::optional<double> Query::fieldNumber(const QString &name) {
    requireOpen();
    const int c = columnFor(name);
    if (c < 0)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(name));
    if (state_ != State::Browse)
        return buffer_[size_t(c)].toDouble();
    if (!rows_ && detachedRowId_)
        return detachedRow_[size_t(c)].toDouble();
    const int r = currentIndexForRead();
    if (r < 0)
        return std::nullopt;
    return cellNumber(r, c);
}

Value Query::value(int row, int field) {
    ensureFetched();
    return cell(row, field);
}

QString Query::text(int row, int field) {
    return value(row, field).toText();
}

std::optional<double> Query::number(int row, int field) {
    ensureFetched();
    return cellNumber(row, field);
}

// Calling it again while editing keeps the buffer. With no current row it starts an append
// instead.
void Query::edit() {
    requireOpen();
    requireEditable();
    if (state_ != State::Browse)
        return;
    ensureFetched();
    if (current_ < 0) {
        append();
        return;
    }
    buffer_.clear();
    for (int c = 0; c < rows_->columns; ++c)
        buffer_.push_back(rows_->value(current_, c));
    // Only fields set afterwards are written by post().
    dirty_.assign(buffer_.size(), false);
    state_ = State::Edit;
}

// Any pending edit is dropped, and the buffer starts with every field null.
void Query::append() {
    requireOpen();
    requireEditable();
    if (state_ != State::Browse)
        cancel();
    buffer_.assign(size_t(bufferNames_.size()), Value{});
    dirty_.assign(buffer_.size(), false);
    state_ = State::Insert;
}

void Query::cancel() {
    state_ = State::Browse;
    buffer_.clear();
    dirty_.clear();
}

// A value refused by the field rules throws before the buffer or its dirty mark changes.
void Query::setField(const QString &name, const QString &text) {
    requireOpen();
    if (state_ == State::Browse)
        throw StoreError(QStringLiteral("Dataset not in edit or insert mode"));
    const int c = columnFor(name);
    if (c < 0)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(name));
    const QString fieldName = bufferNames_[c];
    const Schema::Table *t = Schema::table(table());
    const Schema::Column *column = t ? Schema::column(*t, fieldName) : nullptr;
    buffer_[size_t(c)] = columnValue(column, fieldName, text);
    dirty_[size_t(c)] = true;
}

std::int64_t Query::currentRowId() {
    if (!rows_ && detachedRowId_)
        return *detachedRowId_;
    ensureFetched();
    return rowIdAt(current_);
}

// Outside a transaction, a write to a shared table gets a transaction of its own, committed before
// the read-back. A till's own table is only checked as any write is. Only fields marked by
// setField() are written; an insert with none marked takes the column defaults.
void Query::post() {
    requireOpen();
    if (state_ == State::Browse)
        return;
    Handle &h = connection_.handle();
    Store::Engine &e = h.engine();
    // A write to the file outside a transaction is one of its own; a write of this
    // till's own sale (in memory) checks the file as any write does.
    std::optional<Transaction> implicit;
    if (h.transactionDepth == 0) {
        if (isPerTill(table()))
            e.checkBeforeWrite();
        else
            implicit.emplace(connection_);
    }
    QStringList columns;
    std::vector<const Value *> values;
    for (size_t c = 0; c < buffer_.size(); ++c) {
        if (dirty_[c]) {
            columns << bufferNames_[qsizetype(c)];
            values.push_back(&buffer_[c]);
        }
    }
    // Tables whose rows feed the receipt totals have those totals adjusted from the row's values
    // before and after the write.
    const bool kept = ReceiptTotals::keeps(table());
    std::int64_t rowId = 0;
    if (state_ == State::Insert) {
        rowId = e.insertRow(table(), columns, values);
        h.noteWrite(table());
        wrote();
        if (kept)
            ReceiptTotals::keep(e, std::nullopt, ReceiptTotals::rowValues(e, rowId));
    } else {
        rowId = currentRowId();
        if (!columns.isEmpty()) {
            std::optional<ReceiptTotals::RowValues> before;
            if (kept)
                before = ReceiptTotals::rowValues(e, rowId);
            e.updateRow(table(), rowId, columns, values);
            h.noteWrite(table());
            wrote();
            if (before)
                ReceiptTotals::keep(e, before, ReceiptTotals::rowValues(e, rowId));
        }
    }
    // Within an open transaction the query is noted, so that a rollback makes it read its rows
    // again.
    if (h.transactionDepth > 0)
        h.touched.emplace_back(this);
    if (implicit)
        implicit->commit();
    const bool inserted = state_ == State::Insert;
    cancel();
    sums_.clear();

    // Read the row back as the database holds it (key, conversions).
    const QString key = e.rowKey(table());
    // The key comes first, so the row is read keyed as the fetched rows are.
    const std::unique_ptr<Store::Statement> s =
        e.prepare(QStringLiteral("SELECT %2, * FROM %1 WHERE %2=?").arg(table(), key));
    s->bindInteger(1, rowId);
    if (!s->step())
        throw StoreError(QStringLiteral("The row written to %1 cannot be read back").arg(table()));
    // With no rows read, an inserted row, or a row posted again while still unread, is kept on its
    // own so that fieldText() and currentRowId() can answer for it.
    if (!rows_) {
        if (inserted || detachedRowId_) {
            Rows one;
            one.keyed = true;
            one.columns = int(bufferNames_.size());
            one.add(*s);
            detachedRow_.clear();
            for (int c = 0; c < one.columns; ++c)
                detachedRow_.push_back(one.value(0, c));
            if (inserted)
                detachedRowId_ = rowId;
        }
        return;
    }
    // A new row goes at the end of the rows read, whatever their order, and becomes current.
    if (inserted) {
        rows_->add(*s);
        const int row = rows_->count() - 1;
        notify([this, row] { emit rowInserted(row); });
        setCurrent(row);
    } else {
        rows_->replace(current_, *s);
        notify([this] { emit rowChanged(current_); });
    }
}

// A pending edit is dropped, and a key of 0 or below means there is no current row.
void Query::remove() {
    requireOpen();
    if (!text_.ofTable())
        throw StoreError(QStringLiteral("The query cannot be edited: %1").arg(sql()));
    if (state_ != State::Browse)
        cancel();
    ensureFetched();
    const std::int64_t rowId = current_ < 0 ? 0 : rowIdAt(current_);
    if (rowId <= 0)
        throw StoreError(QStringLiteral("Either BOF or EOF is True, or the current record has "
                                        "been deleted."));
    // What the sums of a windowed list lose with the row.
    std::vector<std::pair<int, std::optional<double>>> removedValues;
    // A windowed list has no rows to recompute its sums from, so the cached sums lose the removed
    // cells' numbers.
    if (window_) {
        for (auto it = window_->sums.cbegin(); it != window_->sums.cend(); ++it)
            removedValues.emplace_back(it.key(), cellNumber(current_, it.key()));
    }
    Handle &h = connection_.handle();
    Store::Engine &e = h.engine();
    std::optional<Transaction> implicit;
    if (h.transactionDepth == 0) {
        if (isPerTill(table()))
            e.checkBeforeWrite();
        else
            implicit.emplace(connection_);
    }
    std::optional<ReceiptTotals::RowValues> before;
    if (ReceiptTotals::keeps(table()))
        before = ReceiptTotals::rowValues(e, rowId);
    e.deleteRow(table(), rowId);
    h.noteWrite(table());
    wrote();
    if (before)
        ReceiptTotals::keep(e, before, std::nullopt);
    if (h.transactionDepth > 0)
        h.touched.emplace_back(this);
    if (implicit)
        implicit->commit();
    const int removed = current_;
    if (window_) {
        window_->removed(removed, removedValues);
    } else {
        rows_->erase(removed);
        sums_.clear();
    }
    // The current row is within the list again before anybody hears of the removal: a
    // listener's failure is passed on, and the row is gone whatever it does.
    const int count = rowCount();
    // The same index stays current, or the last row when the end was removed: removing index 4 of
    // 5 rows leaves 4 rows and index 3 current.
    current_ = removed < count ? removed : count - 1;
    pastEnd_ = false;
    notify([this, removed] { emit rowRemoved(removed); });
    notify([this] { emit currentChanged(current_); });
}
