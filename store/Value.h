#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

// One value of a result row.
struct Value {
    enum Type : std::uint8_t { Null, Integer, Real, Text };
    Type type = Null;
    std::int64_t integer = 0;
    double real = 0;
    QString text;

    bool isNull() const { return type == Null; }
    // Text form: numbers as general number text, NULL as empty text.
    QString toText() const;
    // Numeric value; nullopt for NULL or a text that is no number.
    std::optional<double> toDouble() const;
};

// A text cell (UTF-8) as a number, as Value::toDouble() reads a text: nullopt when it
// is no number.
std::optional<double> numberOfText(std::string_view utf8);
