#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// What a query reads: the SQL text it hands over (Query::sql() returns it), its
// parameters, and the kind of read the text is. The kind, not the text, decides how
// the store reads the rows: only the rows of a table carry the key that editing and
// reading a page at a time (Query::setWindowed) need.
class QueryText {
public:
    enum class Kind : std::uint8_t {
        Statement, // a read-only statement of its own: read whole, never edited
        Table,     // every row of a table, in key order
        Ordered,   // every row of a table, by a column (rows of equal value in key order)
        Narrowed,  // the rows of a table that meet a condition, in key order
    };

    // "select * from T".
    static QueryText table(const QString &table);
    // "select * from T order by C asc".
    static QueryText ordered(const QString &table, const QString &column);
    // "select * from T where <condition>": a condition the program writes (column
    // names, operators); what a user typed goes into `parameters`, for its "?".
    static QueryText where(const QString &table, const QString &condition,
                           const QStringList &parameters = {});
    // Any read-only statement, read whole (a distinct list, a PRAGMA, a sum).
    static QueryText statement(const QString &sql, const QStringList &parameters = {});

    Kind kind() const { return kind_; }
    bool ofTable() const { return kind_ != Kind::Statement; }
    const QString &text() const { return text_; }
    const QStringList &parameters() const { return parameters_; }
    const QString &table() const { return table_; }         // empty for a statement
    const QString &column() const { return column_; }       // Ordered: the order
    const QString &condition() const { return condition_; } // Narrowed: the condition

    operator QString() const { return text_; }

private:
    QueryText() = default;

    Kind kind_ = Kind::Statement;
    QString text_;
    QStringList parameters_;
    QString table_;
    QString column_;
    QString condition_;
};
