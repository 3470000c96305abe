#include "SqlFunctions.h"

#include "Numbers.h"
#include "StoreError.h"
#include "Value.h"

#include <cmath>
#include <limits>
#include <new>
#include <sqlite3.h>

namespace {

// A value handed to a function of SQL as a number, as the lists read a cell
// (Value::toDouble()): a text (or a blob read as its text) only when it reads as a
// number; nullopt for NULL and other texts.
std::optional<double> numberOf(sqlite3_value *value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        return numberOfText(
            std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(value))));
    }
    }
}

// What the sum of a fixed_sum() call keeps between its rows, in the memory SQLite
// gives it (zeroed at the first row).
struct SumState {
    bool started;
    FixedSum sum;
};

void fixedSumStep(sqlite3_context *context, int, sqlite3_value **arguments) {
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(context, sizeof(SumState)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!state->started) {
        new (&state->sum) FixedSum();
        state->started = true;
    }
    try {
        // The number a value counts as, as the grids read a cell.
        if (const std::optional<double> value = numberOf(arguments[0]))
            state->sum.add(*value); // an overflow is kept in the sum
    } catch (...) {
        sqlite3_result_error(context, "fixed_sum: out of memory", -1);
    }
}

void fixedSumFinal(sqlite3_context *context) {
    // No memory is made for a sum over no row.
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(context, 0));
    if (!state || !state->started) {
        sqlite3_result_int64(context, 0);
        return;
    }
    if (state->sum.overflowed()) {
        const double infinity = std::numeric_limits<double>::infinity();
        sqlite3_result_double(context, state->sum.value() < 0 ? -infinity : infinity);
        return;
    }
    sqlite3_result_int64(context, state->sum.count());
}

void fixedText(sqlite3_context *context, int, sqlite3_value **arguments) {
    long double value = 0;
    switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_INTEGER:
        value = FixedSum::fromCount(sqlite3_value_int64(arguments[0])).value();
        break;
    case SQLITE_FLOAT: {
        const double count = sqlite3_value_double(arguments[0]);
        value = std::isfinite(count) ? static_cast<long double>(count) / 10000.0L
                                     : static_cast<long double>(count);
        break;
    }
    default:
        sqlite3_result_null(context);
        return;
    }
    try {
        const QByteArray text = formatFloat(QStringLiteral("#0.##"), value).toUtf8();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error(context, "fixed_text: out of memory", -1);
    }
}

} // namespace

void registerSqlFunctions(sqlite3 *db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "fixed_sum", 1, flags, nullptr, nullptr, fixedSumStep,
                                   fixedSumFinal, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "fixed_text", 1, flags, nullptr, fixedText, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        throw StoreError(QStringLiteral("无法为数据文件添加求和函数：%1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}
