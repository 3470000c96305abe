/*
 * Builds each kind of QueryText by setting its kind, the fields that kind uses, and its SQL text.
 * The table, column and condition are written into the text as given, while parameters are kept
 * apart for the statement's placeholders.
 */
#include "QueryText.h"

QueryText QueryText::table(const QString &table) {
    QueryText t;
    t.kind_ = Kind::Table;
    t.table_ = table;
    t.text_ = QStringLiteral("select * from %1").arg(table);
    return t;
}

QueryText QueryText::ordered(const QString &table, const QString &column) {
    QueryText t;
    t.kind_ = Kind::Ordered;
    t.table_ = table;
    t.column_ = column;
    // arg(table, column) fills %1 and %2 in one pass, so a table name that contains "%2" is not
    // replaced again.
    t.text_ = QStringLiteral("select * from %1 order by %2 asc").arg(table, column);
    return t;
}

QueryText QueryText::where(const QString &table, const QString &condition,
                           const QStringList &parameters) {
    QueryText t;
    t.kind_ = Kind::Narrowed;
    t.table_ = table;
    t.condition_ = condition;
    t.parameters_ = parameters;
    t.text_ = QStringLiteral("select * from %1 where %2").arg(table, condition);
    return t;
}

QueryText QueryText::statement(const QString &sql, const QStringList &parameters) {
    QueryText t;
    t.kind_ = Kind::Statement;
    t.text_ = sql;
    t.parameters_ = parameters;
    return t;
}
