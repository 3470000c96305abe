#pragma once

#include "Database.h"
#include "SqlTexts.h"

#include <QString>
#include <utility>
#include <vector>

// The data conventions every window follows.

// Re-points a window's connection and opens each query again with its SQL text:
// close the connection (and with it its queries), set each text, open each in order.
// A query that fails to open leaves the others to open; the first failure is thrown
// after.
void reconnect(Connection &connection, const std::vector<std::pair<Query *, Sql>> &queries);

// Opens the query on the rows of `table` whose `column` contains `text` (a table
// narrowed by a field: it can be windowed and edited). The text is bound as a parameter
// and matched literally ("%" and "_" match only themselves).
void likeLookup(Query &query, const QString &table, const QString &column, const QString &text);

// Opens the query on the rows of `table` whose `column` equals `text` exactly
// (letter case counts), in table order (a table narrowed by a field, as above).
void exactLookup(Query &query, const QString &table, const QString &column, const QString &text);

// Opens the query with "Select Distinct <column> From <table>" (its rows are read only
// when looked at).
void openDistinct(Query &query, const QString &table, const QString &column);

// Opens the query with "Select Distinct <column> From <table>" and returns the texts of
// the column, in the order returned (NULL gives an empty text).
QStringList distinctValues(Query &query, const QString &table, const QString &column);

// The "like" pattern that matches `text` as a substring, with "\" as escape character.
QString containsPattern(const QString &text);
