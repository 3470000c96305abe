/*
 * Converts Values to text and to numbers, and keeps query rows compactly in flat arrays. Each cell
 * is one type byte and one 64-bit word: the bit pattern of an integer or double, or, for text, an
 * offset and length into the shared arena. add and replace copy the statement's current row
 * through storeCell, value rebuilds a Value from a cell, and number reads a cell as a double.
 */
#include "QueryRows.h"

#include "Numbers.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Values

QString Value::toText() const {
    switch (type) {
    case Null:
        return {};
    case Integer:
        return QString::number(integer);
    case Real:
        return generalText(real);
    case Text:
        return text;
    }
    return {};
}

std::optional<double> Value::toDouble() const {
    switch (type) {
    case Null:
        return std::nullopt;
    case Integer:
        return double(integer);
    case Real:
        return real;
    case Text:
        // Text that readNumber cannot parse gives no number instead of an error.
        try {
            return double(readNumber(text));
        } catch (const ConversionError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> numberOfText(std::string_view utf8) {
    try {
        return double(readNumber(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))));
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Rows

namespace {
// Packs a text cell with the arena offset in the high bits and the length in the low 24 bits. For
// example, offset 100 and length 5 give 100 << 24 | 5, which value() splits back with w >> 24 and
// w & 0xffffff.
std::uint64_t textWord(std::size_t offset, std::size_t length) {
    return (std::uint64_t(offset) << 24) | std::uint64_t(length);
}
} // namespace

void Query::Rows::storeCell(std::size_t at, const Store::Statement &s, int col) {
    switch (s.type(col)) {
    case Value::Integer: {
        types[at] = Value::Integer;
        const std::int64_t v = s.integer(col);
        std::memcpy(&words[at], &v, sizeof v);
        break;
    }
    case Value::Real: {
        types[at] = Value::Real;
        const double v = s.real(col);
        std::memcpy(&words[at], &v, sizeof v);
        break;
    }
    case Value::Null:
        types[at] = Value::Null;
        words[at] = 0;
        break;
    case Value::Text: {
        const std::string_view text = s.text(col);
        // A length of 2^24 bytes or more would not fit the 24-bit length field, so the cell is
        // refused before any of it is written.
        if (text.size() >= (std::size_t(1) << 24))
            throw StoreError(
                QStringLiteral("A value of %1 bytes is too long to read").arg(text.size()));
        types[at] = Value::Text;
        // The offset is the arena size before the append, so it points at this text's first byte.
        words[at] = textWord(arena.size(), text.size());
        arena.append(text.data(), text.size());
        break;
    }
    }
}

void Query::Rows::add(const Store::Statement &s) {
    // With a key, statement column 0 holds the row key, so cell c comes from statement column c +
    // 1.
    const int base = keyed ? 1 : 0;
    if (keyed)
        rowIds.push_back(s.integer(0));
    const std::size_t at = types.size();
    types.resize(at + std::size_t(columns));
    words.resize(at + std::size_t(columns));
    for (int c = 0; c < columns; ++c)
        storeCell(at + std::size_t(c), s, c + base);
}

void Query::Rows::replace(int r, const Store::Statement &s) {
    const int base = keyed ? 1 : 0;
    const std::size_t at = std::size_t(r) * std::size_t(columns);
    for (int c = 0; c < columns; ++c)
        storeCell(at + std::size_t(c), s, c + base);
}

void Query::Rows::addEmpty() {
    if (keyed)
        rowIds.push_back(0);
    types.resize(types.size() + std::size_t(columns), Value::Null);
    words.resize(words.size() + std::size_t(columns), 0);
}

void Query::Rows::erase(int r) {
    // Row r's cells are the `columns` entries that start at r * columns; later rows move down by
    // one row.
    const auto from = std::ptrdiff_t(r) * columns;
    types.erase(types.begin() + from, types.begin() + from + columns);
    words.erase(words.begin() + from, words.begin() + from + columns);
    if (keyed)
        rowIds.erase(rowIds.begin() + r);
}

Value Query::Rows::value(int r, int c) const {
    const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
    Value v;
    v.type = Value::Type(types[at]);
    switch (v.type) {
    case Value::Integer:
        std::memcpy(&v.integer, &words[at], sizeof v.integer);
        break;
    case Value::Real:
        std::memcpy(&v.real, &words[at], sizeof v.real);
        break;
    case Value::Text: {
        const std::uint64_t w = words[at];
        v.text = QString::fromUtf8(arena.data() + (w >> 24), qsizetype(w & 0xffffff));
        break;
    }
    case Value::Null:
        break;
    }
    return v;
}

std::optional<double> Query::Rows::number(int r, int c) const {
    const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
    switch (types[at]) {
    case Value::Real: {
        double d;
        std::memcpy(&d, &words[at], sizeof d);
        return d;
    }
    case Value::Integer: {
        std::int64_t i;
        std::memcpy(&i, &words[at], sizeof i);
        return double(i);
    }
    case Value::Null:
        return std::nullopt;
    default:
        return value(r, c).toDouble();
    }
}
