#include "ReceiptNumbers.h"

#include "StoreTables.h"

namespace ReceiptNumbers {
QString tillId() {
    static const QString id = StoreTables::randomId();
    return id;
}
} // namespace ReceiptNumbers

namespace {
const QString kTable = QString::fromLatin1(StoreTables::reservations);
} // namespace

QString reserveReceiptNumber(Connection &connection, const QDateTime &now) {
    using namespace ReceiptNumbers;
    Transaction transaction(connection);
    const qint64 wall = QDateTime::currentSecsSinceEpoch();
    connection.writeStatement(
        kTable,
        QStringLiteral("DELETE FROM store_receipt_numbers WHERE till = ? OR made < ? OR made > ?"),
        {tillId(), QString::number(wall - staleSeconds), QString::number(wall + staleSeconds)});
    QDateTime at = now;
    // A day of seconds is far more than any number of tills takes.
    for (int i = 0; i < staleSeconds; ++i, at = at.addSecs(1)) {
        const QString number = receiptNumber(at);
        if (number.size() != 14)
            break;
        const bool taken =
            connection
                .readValue(QStringLiteral("SELECT 1 FROM xstj WHERE 单号 = ? UNION ALL "
                                          "SELECT 1 FROM store_receipt_numbers WHERE 单号 = ? "
                                          "LIMIT 1"),
                           {number, number})
                .has_value();
        if (taken)
            continue;
        connection.writeStatement(
            kTable,
            QStringLiteral("INSERT INTO store_receipt_numbers (单号, till, made) VALUES (?, ?, ?)"),
            {number, tillId(), QString::number(wall)});
        transaction.commit();
        return number;
    }
    throw StoreError(QStringLiteral("从 %1 起找不到空闲的单号").arg(receiptNumber(now)));
}

void releaseReceiptNumbers(Connection &connection) {
    Transaction transaction(connection);
    connection.writeStatement(kTable,
                              QStringLiteral("DELETE FROM store_receipt_numbers WHERE till = ?"),
                              {ReceiptNumbers::tillId()});
    transaction.commit();
}
