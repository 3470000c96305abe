#include "Database.h"

#include "Handle.h"
#include "QueryRows.h"
#include "ReceiptTotals.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int pageRows = 64;
constexpr int onwardRows = 2048;
constexpr std::size_t pagesHeld = 8;

std::int64_t scalar(Store::Engine &e, const QString &sql, std::optional<std::int64_t> bound = {}) {
    const std::unique_ptr<Store::Statement> s = e.prepare(sql);
    if (bound)
        s->bindInteger(1, *bound);
    if (!s->step())
        throw StoreError(QStringLiteral("No row from: %1").arg(sql));
    return s->integer(0);
}

int rowCountOf(std::int64_t n) {
    if (n > std::numeric_limits<int>::max())
        throw StoreError(QStringLiteral("The list has too many rows: %1").arg(n));
    return int(n);
}

} // namespace

const Query::Window::Page &Query::Window::page(Handle &h, int position) {
    for (Page &p : pages) {
        if (p.holds(position)) {
            p.used = ++clock;
            return p;
        }
    }
    Page p;
    p.first = position - position % pageRows;
    // Read straight on from a held page (an export walking the list): a long page,
    // so that walking the list costs few statements.
    const bool onward = std::any_of(pages.begin(), pages.end(),
                                    [&p](const Page &held) { return held.last() == p.first - 1; });
    const int last = std::min(count, p.first + (onward ? onwardRows : pageRows)) - 1;
    p.rows.keyed = true;
    p.rows.columns = columns;
    {
        Store::Engine &e = h.engine();
        if (!isPerTill(table))
            e.checkBeforeRead();
        ReadTogether together(e);
        if (order == Order::Keys) {
            readKeys(e, p.first, last, p.rows);
        } else if (order == Order::Column && p.first < nulls) {
            readNulls(e, p.first, std::min(last, nulls - 1), p.rows);
            if (last >= nulls)
                readOrdered(e, nulls, last, p.rows);
        } else if (order == Order::RowId && dense) {
            readDense(e, p.first, last, p.rows);
        } else {
            readOrdered(e, p.first, last, p.rows);
        }
    }
    // Rows deleted meanwhile by another program.
    while (p.rows.count() < last - p.first + 1)
        p.rows.addEmpty();
    p.used = ++clock;
    if (pages.size() >= pagesHeld) {
        const auto oldest =
            std::min_element(pages.begin(), pages.end(),
                             [](const Page &a, const Page &b) { return a.used < b.used; });
        pages.erase(oldest);
    }
    pages.push_back(std::move(p));
    return pages.back();
}

void Query::Window::readKeys(Store::Engine &e, int first, int last, Rows &rows) {
    const std::unique_ptr<Store::Statement> s =
        e.prepare(QStringLiteral("SELECT %2, * FROM %1 WHERE %2 = ?").arg(table, key));
    for (int r = first; r <= last; ++r) {
        s->reset();
        s->bindInteger(1, keys[std::size_t(r)]);
        if (s->step())
            rows.add(*s);
        else
            rows.addEmpty(); // deleted by another program meanwhile
    }
}

void Query::Window::readNulls(Store::Engine &e, int first, int last, Rows &rows) {
    const std::unique_ptr<Store::Statement> s =
        e.prepare(QStringLiteral("SELECT %3, * FROM %1 WHERE %2 IS NULL AND %3 <= ? "
                                 "ORDER BY %3 LIMIT ? OFFSET ?")
                      .arg(table, quoted(column), key));
    s->bindInteger(1, lastRowId);
    s->bindInteger(2, last - first + 1);
    s->bindInteger(3, first);
    while (s->step())
        rows.add(*s);
}

// Positions first..last of a table whose keys have no gaps: the rows of keys
// firstRowId + first to firstRowId + last, a row deleted meanwhile read as empty.
void Query::Window::readDense(Store::Engine &e, int first, int last, Rows &rows) {
    const std::unique_ptr<Store::Statement> s =
        e.prepare(QStringLiteral("SELECT %2, * FROM %1 WHERE %2 >= ? AND %2 <= ? ORDER BY %2")
                      .arg(table, key));
    std::int64_t expected = firstRowId + first;
    s->bindInteger(1, expected);
    s->bindInteger(2, firstRowId + last);
    while (s->step()) {
        for (const std::int64_t at = s->integer(0); expected < at; ++expected)
            rows.addEmpty();
        rows.add(*s);
        ++expected;
    }
}

// Positions first..last of the ordered part of the list (all of it in key order; the
// rows whose column is not NULL in column order), read from the nearest known row.
void Query::Window::readOrdered(Store::Engine &e, int first, int last, Rows &rows) {
    const bool byColumn = order == Order::Column;
    const int start = byColumn ? nulls : 0;
    // A known row: its position and where in which page it is.
    struct Known {
        int position;
        const Rows *rows;
        int row;
    };
    std::optional<Known> below, above;
    for (const Page &p : pages) {
        const int pLast = p.last();
        if (pLast < first && pLast >= start && p.rows.rowIds.back() > 0 &&
            (!below || pLast > below->position))
            below = Known{pLast, &p.rows, p.rows.count() - 1};
        if (p.first > last && p.first >= start && p.rows.rowIds.front() > 0 &&
            (!above || p.first < above->position))
            above = Known{p.first, &p.rows, 0};
    }
    const int fromBelow = first - (below ? below->position : start - 1) - 1;
    const int fromAbove = (above ? above->position : count) - last - 1;
    const QString order = byColumn ? quoted(column) + QStringLiteral(", ") + key : key;
    const QString orderDesc =
        byColumn ? quoted(column) + QStringLiteral(" DESC, ") + key + QStringLiteral(" DESC")
                 : key + QStringLiteral(" DESC");
    const QString notNull =
        byColumn ? quoted(column) + QStringLiteral(" IS NOT NULL AND ") : QString();
    // The rows listed: keys up to lastRowId. By a column, the key is written "+key" so
    // that SQLite walks the column's index in its order instead of choosing the key's
    // range and sorting what it finds (the whole table at the end of the list).
    const QString listed =
        (byColumn ? QStringLiteral("+") : QString()) + key + QStringLiteral(" <= ?");

    // The condition "after (or from) a known row", and its bindings.
    auto after = [&](const char *op) {
        if (byColumn)
            return QStringLiteral("(%1) %2 (?, ?) AND ").arg(order, QLatin1String(op));
        return QStringLiteral("%1 %2 ? AND ").arg(key, QLatin1String(op));
    };
    auto bindKnown = [&](Store::Statement &s, int &index, const Known &k) {
        if (byColumn)
            s.bind(index++, k.rows->value(k.row, columnField));
        s.bindInteger(index++, k.rows->rowIds[std::size_t(k.row)]);
    };
    // Reads the rows of the range in order, from its first: the row after a known one,
    // or the row found by counting.
    auto read = [&](const QString &where, auto bindWhere) {
        const std::unique_ptr<Store::Statement> s =
            e.prepare(QStringLiteral("SELECT %4, * FROM %1 WHERE %2%5 ORDER BY %3 LIMIT ?")
                          .arg(table, where, order, key, listed));
        int index = 1;
        bindWhere(*s, index);
        s->bindInteger(index++, lastRowId);
        s->bindInteger(index++, last - first + 1);
        while (s->step())
            rows.add(*s);
    };

    if (fromBelow == 0) {
        // Straight on from the row before (Page Down, the first page): no counting.
        read(below ? after(">") : notNull, [&](Store::Statement &s, int &index) {
            if (below)
                bindKnown(s, index, *below);
        });
        return;
    }
    // Find the first row of the range, counting keys (and the column) only, back from
    // the known row above or on from the one below, whichever is nearer.
    const bool back = fromAbove < fromBelow;
    const std::optional<Known> &from = back ? above : below;
    const std::unique_ptr<Store::Statement> s = e.prepare(
        QStringLiteral("SELECT %5, %1 FROM %2 WHERE %3%6 ORDER BY %4 LIMIT 1 OFFSET ?")
            .arg(byColumn ? quoted(column) : key, table, from ? after(back ? "<" : ">") : notNull,
                 back ? orderDesc : order, key, listed));
    int index = 1;
    if (from)
        bindKnown(*s, index, *from);
    s->bindInteger(index++, lastRowId);
    s->bindInteger(index++, back ? fromAbove + (last - first) : fromBelow);
    if (!s->step())
        return; // deleted meanwhile: the page reads empty
    Rows one;
    one.keyed = true;
    one.columns = 1;
    one.add(*s);
    // Read from that row on: the condition takes ">=" with this row.
    read(after(">="), [&](Store::Statement &statement, int &i) {
        if (byColumn)
            statement.bind(i++, one.value(0, 0));
        statement.bindInteger(i++, one.rowIds[0]);
    });
}

void Query::Window::removed(int position,
                            const std::vector<std::pair<int, std::optional<double>>> &values) {
    // The keys stay without gaps when the first or the last row goes.
    if (order == Order::RowId && dense) {
        if (position == 0)
            ++firstRowId;
        else if (position != count - 1)
            dense = false;
    }
    for (const auto &[field, value] : values) {
        if (value)
            sums[field].remove(*value);
    }
    if (order == Order::Keys)
        keys.erase(keys.begin() + position);
    if (order == Order::Column && position < nulls)
        --nulls;
    --count;
    for (Page &p : pages) {
        if (p.holds(position))
            p.rows.erase(position - p.first);
        else if (p.first > position)
            --p.first;
    }
    std::erase_if(pages, [](const Page &p) { return p.rows.count() == 0; });
}

// ---------------------------------------------------------------------------
// A windowed query's result

void Query::setWindowed(bool on) {
    if (windowed_ == on)
        return;
    close();
    windowed_ = on;
}

void Query::setSummedFields(const QStringList &fields) {
    summedFields_ = fields;
}

void Query::fetchWindow() {
    Handle &h = connection_.handle();
    Store::Engine &e = h.engine();
    checkBeforeRead(h);
    auto w = std::make_unique<Window>();
    w->table = table();
    w->key = e.rowKey(table());
    w->columns = int(bufferNames_.size());
    // The fields to sum, by index, each once.
    std::vector<int> summed;
    for (const QString &name : summedFields_) {
        const int field = columnFor(name);
        if (field >= 0 && std::find(summed.begin(), summed.end(), field) == summed.end())
            summed.push_back(field);
    }
    std::optional<ReceiptTotals::Totals> counted; // counted here: kept for the next reader
    {
        ReadTogether together(e);
        if (text_.kind() != QueryText::Kind::Narrowed) {
            const bool byColumn = text_.kind() == QueryText::Kind::Ordered;
            w->order = byColumn ? Window::Order::Column : Window::Order::RowId;
            w->column = byColumn ? text_.column() : QString();
            w->columnField = byColumn ? columnFor(w->column) : -1;
            const QString all = QStringLiteral(" FROM %1 WHERE %2 <= ?").arg(w->table, w->key);
            w->lastRowId = scalar(
                e, QStringLiteral("SELECT coalesce(max(%2), 0) FROM %1").arg(w->table, w->key));
            if (w->order == Window::Order::RowId)
                w->firstRowId = scalar(
                    e, QStringLiteral("SELECT coalesce(min(%2), 0) FROM %1").arg(w->table, w->key));
            if (ReceiptTotals::keeps(w->table)) {
                std::optional<ReceiptTotals::Totals> totals = ReceiptTotals::read(e);
                if (!totals) {
                    totals = ReceiptTotals::count(e);
                    // A file without the table (opened while it could not be added)
                    // has nowhere to keep them.
                    if (ReceiptTotals::present(e))
                        counted = totals;
                }
                w->count = rowCountOf(totals->rows);
                for (std::size_t i = 0; i < 3; ++i) {
                    const int field = columnFor(ReceiptTotals::fields()[qsizetype(i)]);
                    if (field >= 0)
                        w->sums.insert(field, totals->sums[i]);
                }
            } else {
                w->count =
                    rowCountOf(scalar(e, QStringLiteral("SELECT count(*)") + all, w->lastRowId));
            }
            w->dense = w->order == Window::Order::RowId && w->count > 0 &&
                       w->lastRowId - w->firstRowId + 1 == w->count;
            // Sums not kept: one pass over the rows.
            std::erase_if(summed, [&w](int field) { return w->sums.contains(field); });
            if (!summed.empty()) {
                QStringList names;
                for (const int field : summed)
                    names << quoted(bufferNames_[field]);
                const std::unique_ptr<Store::Statement> s =
                    e.prepare(QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + all);
                s->bindInteger(1, w->lastRowId);
                std::vector<FixedSum> sums(summed.size());
                while (s->step()) {
                    for (std::size_t i = 0; i < summed.size(); ++i) {
                        if (const std::optional<double> v = s->number(int(i)))
                            sums[i].add(*v);
                    }
                }
                for (std::size_t i = 0; i < summed.size(); ++i)
                    w->sums.insert(summed[i], sums[i]);
            }
            if (w->order == Window::Order::Column)
                w->nulls = rowCountOf(
                    scalar(e,
                           QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL AND %3 <= ?")
                               .arg(w->table, quoted(w->column), w->key),
                           w->lastRowId));
        } else {
            // One pass: the keys of the matching rows, in key order, and their sums.
            w->order = Window::Order::Keys;
            QStringList list = {w->table + QLatin1Char('.') + w->key};
            for (const int field : summed)
                list << quoted(bufferNames_[field]);
            const std::unique_ptr<Store::Statement> s = e.prepare(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %2.%4")
                    .arg(list.join(QStringLiteral(", ")), w->table, text_.condition(), w->key));
            const QStringList &parameters = text_.parameters();
            for (qsizetype i = 0; i < parameters.size(); ++i)
                s->bindText(int(i) + 1, parameters[i]);
            std::vector<FixedSum> sums(summed.size());
            while (s->step()) {
                w->keys.push_back(s->integer(0));
                for (std::size_t i = 0; i < summed.size(); ++i) {
                    if (const std::optional<double> v = s->number(int(i) + 1))
                        sums[i].add(*v);
                }
            }
            w->count = rowCountOf(std::int64_t(w->keys.size()));
            for (std::size_t i = 0; i < summed.size(); ++i)
                w->sums.insert(summed[i], sums[i]);
        }
    }
    if (counted) {
        // Only speed depends on storing them: a file that cannot take them now (locked
        // by another till, say) is counted again next time.
        try {
            Transaction transaction(connection_);
            ReceiptTotals::store(e, *counted);
            transaction.commit();
        } catch (const StoreError &) {
        }
    }
    window_ = std::move(w);
    current_ = window_->count > 0 ? 0 : -1;
    pastEnd_ = false;
}
