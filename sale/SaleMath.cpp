/*
 * Turns the entry line's and the sale's texts into result texts: each function reads its number
 * texts with readNumber, computes in long double and writes the result back with generalText.
 * lineAmounts gives a line's amount and discounted amount, and roundedOff, totalText and
 * changeText format the other figures. lineDiscount runs lineAmounts backwards over discountItems
 * to find which list entry produced a stored discounted amount.
 */
#include "SaleMath.h"

#include <QStringList>
#include <cmath>

std::optional<LineAmounts> lineAmounts(const QString &price, const QString &quantity,
                                       const QString &discount) {
    if (price.isEmpty() || quantity.isEmpty() || discount.isEmpty())
        return std::nullopt;
    const long double p = readNumber(price);
    const long double q = readNumber(quantity);
    const long double d = readNumber(discount);
    LineAmounts a;
    a.amount = generalText(p * q);
    // The discount scales by tenths, so "10" keeps the full amount: price 5, quantity 2, discount
    // "9.5" gives amount 10 and discounted 10 × 9.5 × 0.1 = 9.5.
    a.discounted = generalText(((p * q) * d) * 0.1L);
    return a;
}

QString priceText(const QString &storedPrice) {
    return generalText(priceForm(readNumber(storedPrice)));
}

QString roundedOff(const QString &discounted) {
    if (discounted.isEmpty())
        return discounted;
    // Truncation drops the fraction toward zero on both signs: 9.5 becomes 9 and -9.5 becomes -9.
    return generalText(truncl(readNumber(discounted)));
}

QString totalText(const FixedSum &sum) {
    const QString raw = generalText(sum.value());
    // The sum is written out and read back before the two-decimal rounding, so the rounding starts
    // from the same number the general text shows.
    return generalText(roundTwoDecimals(double(readNumber(raw))));
}

QString changeText(const QString &paid, const QString &due) {
    if (paid.isEmpty())
        return QString();
    return generalText(readNumber(paid) - readNumber(due));
}

QStringList discountItems() {
    QStringList items{QStringLiteral("10")};
    // Counts tenths from 99 down to 1, so 99 gives "9.9", 10 gives "1.0" (not "1") and 5 gives
    // "0.5".
    for (int tenths = 99; tenths >= 1; --tenths)
        items << QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    return items;
}

QString lineDiscount(const QString &price, const QString &quantity, const QString &discounted) {
    if (price.isEmpty() || quantity.isEmpty() || discounted.isEmpty())
        return QString();
    // With a zero amount every discount gives 0, so the loop would always answer "10"; no discount
    // can be told apart here.
    if (readNumber(price) * readNumber(quantity) == 0)
        return QString();
    // Both sides are compared as general text, so a stored "9.50" still matches a computed 9.5.
    const QString wanted = generalText(readNumber(discounted));
    for (const QString &discount : discountItems()) {
        // The dereference holds because price, quantity and every list item are non-empty; the
        // first matching item in list order wins.
        if (lineAmounts(price, quantity, discount)->discounted == wanted)
            return discount;
    }
    return QString();
}
