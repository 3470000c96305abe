/*
 * Small rules for the admin dialogs: which user can't be deleted, how prices and remarks are
 * checked and turned into text, and a guard that cancels a query write left unposted.
 */
#include "AdminRules.h"

#include "Columns.h"
#include "Numbers.h"

bool isProtectedUser(const QString &name) {
    return name == QLatin1String("admin");
}

int permissionEntry(const QString &permission) {
    return permission == QStringLiteral("管理员") ? 0 : 1;
}

QString permissionToStore(bool listEnabled, const QString &chosen, const QString &stored) {
    return listEnabled ? chosen : stored;
}

QString modifyPriceText(const QString &storedPrice) {
    return generalText(priceForm(readNumber(storedPrice)));
}

// Empty text passes. Text passes if a digit comes before the first e or E, so "12" and "1e5" pass;
// "." and "e5" throw.
void requireStorablePrice(const QString &text) {
    if (text.isEmpty())
        return;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('e') || ch == QLatin1Char('E'))
            break;
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            return;
    }
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                              .arg(text, Columns::price));
}

// Makes every break CR LF: "a\rb\nc" becomes "a\r\nb\r\nc". CR LF is folded to LF first so it does
// not end up doubled.
QString remarkText(const QString &memoText) {
    QString text = memoText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// A query still open and not in Browse at scope exit had its append or edit left unposted, for
// example when post threw, so it is cancelled.
PendingWrite::~PendingWrite() {
    if (query_.isOpen() && query_.state() != Query::State::Browse)
        query_.cancel();
}
