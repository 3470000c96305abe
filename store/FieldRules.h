#pragma once

#include "Value.h"

#include <QString>

namespace Schema {
struct Column;
}

// The value a text gives in a column (nullptr: a column outside the schema, kept as
// text). Throws StoreError (BadValue) when it is no value for the column: a key, a
// text longer than the column holds, or for a number column no number or one the
// totals cannot hold. Inside the store only; see also checkFieldValue() (Database.h).
Value columnValue(const Schema::Column *column, const QString &fieldName, const QString &text);
