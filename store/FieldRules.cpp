// The rules a value typed into a field meets before the store takes it.
#include "Database.h"

#include "FieldRules.h"
#include "Numbers.h"
#include "Schema.h"

#include <cmath>
#include <limits>

Value columnValue(const Schema::Column *column, const QString &fieldName, const QString &text) {
    using Kind = StoreError::Kind;
    Value v;
    if (column && column->kind == Schema::Kind::Key) {
        throw StoreError(QStringLiteral("Field '%1' cannot be modified").arg(fieldName),
                         Kind::BadValue);
    } else if (column && column->kind == Schema::Kind::Number) {
        if (!text.isEmpty()) {
            try {
                v.real = double(readNumber(text));
            } catch (const ConversionError &) {
                v.real = std::numeric_limits<double>::quiet_NaN();
            }
            // A number too large for the column (such as "1e999") is refused as a
            // non-number is, rather than kept as infinity.
            if (!std::isfinite(v.real))
                throw StoreError(
                    QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                        .arg(text, fieldName),
                    Kind::BadValue);
            // Every number column holds amounts of a sale (prices, quantities, amounts,
            // totals), which the totals add up: one they cannot hold is refused, never
            // wrapped round. A sum of several that leaves the range is for
            // checkLineFits() (Recording.h) to refuse.
            if (!FixedSum::holds(v.real))
                throw StoreError(outOfRangeMessage(fieldName, text.trimmed()), Kind::BadValue);
            v.type = Value::Real;
        }
    } else {
        if (column && column->width > 0) {
            const qsizetype length = text.toUcs4().size();
            if (length > column->width)
                throw StoreError(
                    QStringLiteral("“%1”最多只能保存 %2 个字符，输入的内容有 %3 个字符")
                        .arg(fieldName)
                        .arg(column->width)
                        .arg(length),
                    Kind::BadValue);
        }
        v.type = Value::Text;
        v.text = text;
    }
    return v;
}

void checkFieldValue(const QString &table, const QString &field, const QString &text) {
    const Schema::Table *t = Schema::table(table);
    const Schema::Column *column = t ? Schema::column(*t, field) : nullptr;
    if (!column)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(field));
    columnValue(column, QString::fromUtf8(column->name), text);
}
