/*
 * Converts between text and extended-precision numbers with "." as the only decimal point, and
 * keeps fixed-point sums. Reading checks the grammar by hand, rebuilds a normalized string and
 * hands it to strtold_l; writing expands the value to 18 significant digits with snprintf and then
 * rounds that digit string itself. FixedSum keeps a 64-bit count of ten-thousandths plus a latched
 * overflow sign. The message functions build the ConversionError texts from a field name and
 * fixedSumLimit().
 */
#include "Numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <optional>

// All number texts use "." whatever the process locale says: conversions go through a
// private "C" locale object, never through the global one.

namespace {

locale_t cLocale() {
    // Created once on first use and never freed; the local static's initialization is thread-safe.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The decimal expansion of an extended value to 18 significant digits (rounded half to
// even on the exact binary value): value = d1.d2...d18 x 10^exponent.
struct Decimal {
    bool negative = false;
    bool zero = false;
    std::string digits; // 18 digits
    int exponent = 0;
};

constexpr int ExpansionDigits = 18;

Decimal expand(long double value) {
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0) {
        d.zero = true;
        d.digits.assign(ExpansionDigits, '0');
        return d;
    }
    char buffer[64];
    // uselocale changes only the calling thread's locale, and the previous one is restored right
    // after the call.
    const locale_t previous = uselocale(cLocale());
    // Precision 17 gives one digit before the point and 17 after, 18 in all: 1234.5 prints as
    // "1.23450000000000000e+03", giving digits "123450000000000000" and exponent 3.
    std::snprintf(buffer, sizeof buffer, "%.*Le", ExpansionDigits - 1, value);
    uselocale(previous);

    // "-d.ddddde+xx"; any byte that is not a digit before the "e" is the sign or the point.
    const char *p = buffer;
    for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    }
    if (*p != '\0')
        d.exponent = static_cast<int>(std::strtol(p + 1, nullptr, 10));
    // Pads with zeros so later code can index up to digit 18 without a length check.
    d.digits.resize(ExpansionDigits, '0');
    return d;
}

// Adds one to a string of decimal digits; returns false when it carried out of the
// leftmost digit (the digits are then all "0").
bool increment(std::string &digits) {
    // Walks from the rightmost digit: "199" becomes "200" and returns true; "99" becomes "00" and
    // returns false.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '9') {
            *it = '0';
        } else {
            ++*it;
            return true;
        }
    }
    return false;
}

QString specialText(long double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

ConversionError::ConversionError(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

QString conversionMessage(const QString &text) {
    return QStringLiteral("'") + text + QStringLiteral("' is not a valid floating point value");
}

long double readNumber(const QString &text) {
    const auto fail = [&text]() { return ConversionError(conversionMessage(text)); };

    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;

    std::string sign;
    std::string whole;
    std::string fraction;
    std::string exponent;
    bool point = false;

    qsizetype i = begin;
    if (i < end && (text.at(i) == u'+' || text.at(i) == u'-')) {
        if (text.at(i) == u'-')
            sign = "-";
        ++i;
    }
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            (point ? fraction : whole).push_back(static_cast<char>(c.unicode()));
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A point with no digits, as in ".", passes here and reads as 0 below.
    if (!point && whole.empty())
        throw fail(); // no mantissa: "", "+", "e5"
    if (i < end && (text.at(i) == u'e' || text.at(i) == u'E')) {
        ++i;
        if (i < end && (text.at(i) == u'+' || text.at(i) == u'-')) {
            if (text.at(i) == u'-')
                exponent = '-';
            ++i;
        }
        const qsizetype digitsStart = i;
        for (; i < end && isAsciiDigit(text.at(i)); ++i)
            exponent.push_back(static_cast<char>(text.at(i).unicode()));
        if (i == digitsStart)
            throw fail(); // "1e", "1e+"
    }
    if (i != end)
        throw fail();

    // A lone point stands for 0; strtold wants a digit on one side of it.
    std::string normal = sign + (whole.empty() ? "0" : whole) + "." + fraction;
    if (!exponent.empty())
        normal += "e" + exponent;

    char *stop = nullptr;
    const long double value = strtold_l(normal.c_str(), &stop, cLocale());
    // Overflow such as "1e5000" yields an infinity and is rejected; underflow is not.
    if (stop != normal.c_str() + normal.size() || std::isinf(value))
        throw fail();
    return value;
}

QString generalText(long double value) {
    if (!std::isfinite(value))
        return specialText(value);
    const Decimal d = expand(value);
    if (d.zero)
        return QStringLiteral("0");

    // 15 significant digits, halves away from zero on the 18-digit expansion.
    constexpr int Precision = 15;
    std::string digits = d.digits.substr(0, Precision);
    int exponent = d.exponent;
    // Digit 16 decides the rounding. If all 15 digits are nines, they carry to zeros; then a
    // leading "1" is put back and one digit dropped, so the exponent grows by one.
    if (d.digits[Precision] >= '5' && !increment(digits)) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
    }
    // Keeps at least one digit, so a rounded value never becomes an empty string.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = d.negative ? "-" : "";
    // Fixed notation for decimal exponents -4 through 14, matching 0.0001 up to just under 10^15.
    if (exponent >= -4 && exponent < Precision) {
        if (exponent >= 0) {
            const auto wholeCount = static_cast<std::size_t>(exponent) + 1;
            // Digits "15" with exponent 3 give wholeCount 4 and "1500"; digits "12345" with
            // exponent 1 give "12.345".
            if (digits.size() <= wholeCount) {
                out += digits + std::string(wholeCount - digits.size(), '0');
            } else {
                out += digits.substr(0, wholeCount) + "." + digits.substr(wholeCount);
            }
        } else {
            // Exponent -2 with digits "5" gives "0.05".
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        // Scientific form has one leading digit, a point only if more digits follow, and a signed
        // exponent: "1.5E15", "1E-5".
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out.append(1, '.').append(digits, 1);
        out.append(1, 'E').append(std::to_string(exponent));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatFloat(const QString &pattern, long double value) {
    const bool fixedDecimals = pattern == QStringLiteral("0.00");
    if (!fixedDecimals && pattern != QStringLiteral("#0.##"))
        throw std::invalid_argument("unsupported number pattern: " + pattern.toStdString());
    if (!std::isfinite(value))
        return specialText(value);

    const Decimal d = expand(value);
    // Values of 10^18 and above have no hundredths digits in the 18-digit expansion, so they get
    // the general text instead.
    if (!d.zero && d.exponent >= 18)
        return generalText(value);

    // The value in hundredths, rounded halves away from zero on the 18-digit expansion.
    std::string hundredths;
    if (!d.zero) {
        // The whole part has exponent+1 digits, plus two decimals. 1.235 has exponent 0, so kept
        // is 3, giving "123"; the next digit is 5, so it rounds to "124", shown as "1.24". A
        // negative kept leaves the string empty, so values below 0.001 show as zero.
        const int kept = d.exponent + 3; // digits down to the hundredths
        if (kept >= ExpansionDigits) {
            hundredths =
                d.digits + std::string(static_cast<std::size_t>(kept - ExpansionDigits), '0');
        } else if (kept >= 0) {
            hundredths = d.digits.substr(0, static_cast<std::size_t>(kept));
            // "999" carries to "000", so a "1" is prefixed, giving "1000".
            if (d.digits[static_cast<std::size_t>(kept)] >= '5' && !increment(hundredths))
                hundredths.insert(hundredths.begin(), '1');
        }
    }
    const auto firstNonZero = hundredths.find_first_not_of('0');
    // An all-zero result becomes empty, so a negative value that rounds to zero prints without
    // "-".
    hundredths.erase(0, firstNonZero == std::string::npos ? hundredths.size() : firstNonZero);
    const bool negative = d.negative && !hundredths.empty();
    // Ensures at least one whole digit: "5" becomes "005", shown as "0.05".
    if (hundredths.size() < 3)
        hundredths.insert(0, 3 - hundredths.size(), '0');

    std::string decimals = hundredths.substr(hundredths.size() - 2);
    // "#0.##" drops trailing zeros: "1.50" shows as "1.5" and "2.00" as "2".
    if (!fixedDecimals) {
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
    }
    std::string out = negative ? "-" : "";
    out += hundredths.substr(0, hundredths.size() - 2);
    if (!decimals.empty())
        out += "." + decimals;
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

double roundTwoDecimals(double value) {
    const double f = 0.01;
    const long double quotient = static_cast<long double>(value) / static_cast<long double>(f);
    // Rounds in the current floating-point rounding mode.
    const long double whole = std::nearbyintl(quotient); // default mode: halves to even
    return static_cast<double>(whole * static_cast<long double>(f));
}

long double priceForm(long double value) {
    // Non-finite values throw ConversionError here, because readNumber rejects "INF" and "NAN".
    return readNumber(formatFloat(QStringLiteral("0.00"), value));
}

namespace {

// value * 10000 rounded half to even, when that fits 64 bits.
std::optional<std::int64_t> tenThousandths(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    // Multiplies and rounds in long double, so 0.00005 rounds to a whole count before any 64-bit
    // cast.
    const long double scaled = std::nearbyintl(static_cast<long double>(value) * 10000.0L);
    // Both bounds are exact in long double (64-bit mantissa).
    constexpr long double lowest = -9223372036854775808.0L;
    constexpr long double highest = 9223372036854775807.0L;
    // The range check comes before the cast, because converting an out-of-range float to an
    // integer is undefined behaviour.
    if (scaled < lowest || scaled > highest)
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

QString limitText() {
    return QString::number(fixedSumLimit());
}

} // namespace

bool FixedSum::holds(double value) {
    return tenThousandths(value).has_value();
}

bool FixedSum::addCount(double value, int sign) {
    // Overflow is latched and only clear() resets it.
    if (overflow_ != 0)
        return false; // the count means nothing any more
    const std::optional<std::int64_t> n = tenThousandths(value);
    std::int64_t result = 0;
    bool ok = n.has_value();
    if (ok) {
        ok = sign > 0 ? !__builtin_add_overflow(count_, *n, &result)
                      : !__builtin_sub_overflow(count_, *n, &result);
    }
    if (!ok) {
        // Estimates the sign of the true sum even when the value itself could not be scaled. A NaN
        // compares false with 0, so it sets overflow_ to 1.
        const long double direction =
            static_cast<long double>(count_) +
            static_cast<long double>(sign) * 10000.0L * static_cast<long double>(value);
        overflow_ = direction < 0 ? -1 : 1; // NaN counts as above
        return false;
    }
    count_ = result;
    return true;
}

bool FixedSum::add(double value) {
    return addCount(value, 1);
}

bool FixedSum::remove(double value) {
    return addCount(value, -1);
}

void FixedSum::addChecked(double value, const QString &field) {
    if (!holds(value))
        throw ConversionError(outOfRangeMessage(field, generalText(value)));
    // Works on a copy, so a failed add leaves both count_ and overflow_ of this sum untouched.
    FixedSum probe = *this;
    if (overflowed() || !probe.add(value))
        throw ConversionError(totalOutOfRangeMessage(field));
    // Only count_ is copied, since overflow_ is still 0 on this path.
    count_ = probe.count_;
}

long double FixedSum::value() const {
    // Reads as an infinity of the overflow's sign instead of the stale count.
    if (overflow_ != 0)
        return overflow_ < 0 ? -HUGE_VALL : HUGE_VALL;
    return static_cast<long double>(count_) / 10000.0L;
}

QString outOfRangeMessage(const QString &field, const QString &text) {
    // The placeholders take the field name, the value text and the limit, in that order.
    return QStringLiteral("“%1”为 %2，超出了合计能计算的范围（正负 %3 以内），不能记入")
        .arg(field, text, limitText());
}

QString totalOutOfRangeMessage(const QString &field) {
    return QStringLiteral("“%1”的合计超出了能计算的范围（正负 %2 以内），不能记入")
        .arg(field, limitText());
}

double readForTotals(const QString &field, const QString &text) {
    // The text is narrowed to double first, so the range check applies to the value as it will be
    // stored; the message quotes the trimmed text as typed.
    const double value = static_cast<double>(readNumber(text));
    if (!FixedSum::holds(value))
        throw ConversionError(outOfRangeMessage(field, text.trimmed()));
    return value;
}
