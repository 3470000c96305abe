#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

// Number conversion failure. what() is the UTF-8 message shown in the error box,
// e.g. "'abc' is not a valid floating point value".
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Number reading: optional blanks, optional sign, digits with at most one ".",
// optional exponent, optional blanks. "." reads as 0, "12." as 12, ".5" as 0.5.
// Anything else (also the empty text) throws ConversionError.
long double readNumber(const QString &text);

// The message of a failed number reading.
QString conversionMessage(const QString &text);

// General number text: 15 significant digits, halves away from zero judged on the
// 18-digit decimal expansion, no trailing zeros; fixed notation from 0.0001 up to
// 10^15, scientific ("1E-5", "1.5E15") outside.
QString generalText(long double value);

// The display patterns "0.00" and "#0.##" (halves away from zero, judged on the
// 18-digit decimal expansion).
QString formatFloat(const QString &pattern, long double value);

// The two-decimal rounding of the totals: x / f rounded half to even, times f,
// f being the double nearest to 0.01; computed in extended precision.
double roundTwoDecimals(double value);

// The price form: the value rounded to two decimals (halves away from zero), read back.
long double priceForm(long double value);

// The sum list's fixed-point sum: a 64-bit count of ten-thousandths; each value is
// added as value * 10000 rounded half to even.
//
// The count holds sums from -922337203685477.5808 to 922337203685477.5807: every value
// and every sum whose magnitude is at most fixedSumLimit() (922337203685477) fits; the
// largest double that fits is 922337203685477.5, the next one (…477.625) does not. A
// value or a sum outside that range is never wrapped around: add() and remove() leave
// the count as it was and return false, and the sum then reads as an infinity of the
// overflow's sign (shown as "INF" or "-INF") and refuses further adds until it is
// cleared. addChecked() throws a ConversionError with a message for the cashier
// instead.
class FixedSum {
public:
    bool add(double value);
    bool remove(double value);
    // add(), but a value or sum out of range throws ConversionError naming `field`
    // (the sum unchanged).
    void addChecked(double value, const QString &field);
    long double value() const;
    // A value or sum left the range since the last clear().
    bool overflowed() const { return overflow_ != 0; }
    void clear() {
        count_ = 0;
        overflow_ = 0;
    }

    // Whether the sum can hold this single value.
    static bool holds(double value);

    // The count of ten-thousandths, as a sum is kept in the file (meaningless once
    // overflowed()), and a sum made from such a count.
    std::int64_t count() const { return count_; }
    static FixedSum fromCount(std::int64_t count) {
        FixedSum sum;
        sum.count_ = count;
        return sum;
    }

private:
    bool addCount(double value, int sign);
    std::int64_t count_ = 0;
    int overflow_ = 0; // 0, or the sign of the overflow
};

// The largest whole number every fixed-point sum holds, in either sign.
constexpr std::int64_t fixedSumLimit() {
    return 922337203685477;
}

// The messages of numbers the totals cannot hold (ConversionError texts):
// the value of `field` itself, and a total of `field` that would leave the range.
QString outOfRangeMessage(const QString &field, const QString &text);
QString totalOutOfRangeMessage(const QString &field);

// Reads `text` as the store keeps a number (a double) and throws ConversionError
// when it is no number, or one no total can hold. Returns the double.
double readForTotals(const QString &field, const QString &text);
