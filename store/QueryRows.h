#pragma once

// The rows a query holds: every row of an ordinary result, or the pages of a windowed
// one. Inside the store only.

#include "Database.h"
#include "Engine.h"

#include <QHash>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Handle;

// The rows of a result, held compactly: one type byte and one 64-bit word per cell,
// text bytes in one arena.
struct Query::Rows {
    int columns = 0;
    QStringList names;
    bool keyed = false; // the statement's first column is the row key
    std::vector<std::int64_t> rowIds;
    std::vector<std::uint8_t> types;
    std::vector<std::uint64_t> words;
    std::string arena;

    int count() const { return columns ? int(types.size() / size_t(columns)) : int(rowIds.size()); }

    // Appends the current statement row.
    void add(const Store::Statement &s);
    // Replaces row r with the current statement row.
    void replace(int r, const Store::Statement &s);
    // Appends a row of NULLs under no key (a row that could not be read).
    void addEmpty();
    void erase(int r);

    Value value(int r, int c) const;
    std::optional<double> number(int r, int c) const;

private:
    void storeCell(std::size_t at, const Store::Statement &s, int col);
};

// A windowed result: how many rows, their sums, and the pages of rows looked at.
//
// Three kinds of lists are read windowed (QueryText::Kind):
// - a table (Table): the rows in key order;
// - a table by a column C (Ordered): by C, rows of equal C in key order (what the index
//   on C gives); rows whose C is NULL come first, in key order;
// - a table narrowed by a condition (Narrowed): one pass over the rows reads the keys of
//   those that match, in key order, and their sums.
// The first two keep no keys: a page at position p is read from the nearest page held
// (the rows after its last row, or before its first), or from either end of the list,
// so paging through the list in order reads each row once. A page not next to a held
// one first finds its first row by counting keys only (the key and C, an OFFSET over
// the index), then reads its rows from that row on; every statement walks the index
// of the order (the table's key, or the index on C), never sorts. A table whose keys
// have no gaps (no row deleted) maps a position straight to its key. Their count and
// sums are the kept totals of the receipts (ReceiptTotals), or one pass.
// Rows made after the result was taken (key above the last one then) are not listed.
//
// A row deleted by another program after the result was taken is missing from the
// pages read later: the rows after it move up by one, and the last position reads as
// an empty row that cannot be deleted, until the list is read again.
struct Query::Window {
    enum class Order { RowId, Column, Keys };
    Order order = Order::RowId;
    QString table;
    QString key; // how SQL names the row key of the table
    int columns = 0;
    QString column;             // Order::Column
    int columnField = -1;       // its field index in the rows
    std::int64_t lastRowId = 0; // RowId and Column: the highest key listed
    // RowId: the lowest key listed, and whether every key from it to lastRowId is
    // listed (position p is then the row of key firstRowId + p).
    std::int64_t firstRowId = 0;
    bool dense = false;
    int nulls = 0; // Column: rows whose column is NULL, listed first
    // Keys: every row's key, in order. In blocks, not one array: growing copies
    // nothing, so a long list never holds more than about 8 bytes a row.
    std::deque<std::int64_t> keys;
    int count = 0;
    QHash<int, FixedSum> sums; // by field index

    struct Page {
        int first = 0;
        Rows rows;
        std::uint64_t used = 0;
        int last() const { return first + rows.count() - 1; }
        bool holds(int position) const { return position >= first && position <= last(); }
    };
    std::vector<Page> pages;
    std::uint64_t clock = 0;

    // The page holding `position`, read when no held page has it.
    const Page &page(Handle &h, int position);
    // After the row at `position` was deleted, with the values of the summed fields it
    // had: the list, its sums and the pages held without it.
    void removed(int position, const std::vector<std::pair<int, std::optional<double>>> &values);

private:
    void readOrdered(Store::Engine &e, int first, int last, Rows &rows);
    void readNulls(Store::Engine &e, int first, int last, Rows &rows);
    void readKeys(Store::Engine &e, int first, int last, Rows &rows);
    void readDense(Store::Engine &e, int first, int last, Rows &rows);
};
