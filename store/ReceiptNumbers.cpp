#include "ReceiptNumbers.h"

#include "StoreTables.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace ReceiptNumbers {
QString tillId() {
    static const QString id = StoreTables::randomId();
    return id;
}
} // namespace ReceiptNumbers

namespace {
const QString kTable = QString::fromLatin1(StoreTables::reservations);

// Gives back this till's reservations and drops those of tills that ended.
void dropOwnAndStale(Connection &connection, qint64 wall) {
    using ReceiptNumbers::staleSeconds;
    connection.writeStatement(
        kTable,
        QStringLiteral("DELETE FROM store_receipt_numbers WHERE till = ? OR made < ? OR made > ?"),
        {ReceiptNumbers::tillId(), QString::number(wall - staleSeconds),
         QString::number(wall + staleSeconds)});
}

// Whether a recorded receipt or another till's reservation has `number` (this till's
// own are dropped before this is asked).
bool taken(Connection &connection, const QString &number) {
    return connection
        .readValue(QStringLiteral("SELECT 1 FROM xstj WHERE 单号 = ? UNION ALL "
                                  "SELECT 1 FROM store_receipt_numbers WHERE 单号 = ? "
                                  "LIMIT 1"),
                   {number, number})
        .has_value();
}

void reserve(Connection &connection, const QString &number, qint64 wall) {
    connection.writeStatement(
        kTable,
        QStringLiteral("INSERT INTO store_receipt_numbers (单号, till, made) VALUES (?, ?, ?)"),
        {number, ReceiptNumbers::tillId(), QString::number(wall)});
}

// The number of `now`, or of the first second after it, that nobody has.
QString firstFree(Connection &connection, const QDateTime &now) {
    QDateTime at = now;
    // A day of seconds is far more than any number of tills takes.
    for (int i = 0; i < ReceiptNumbers::staleSeconds; ++i, at = at.addSecs(1)) {
        const QString number = receiptNumber(at);
        if (number.size() != 14)
            break;
        if (!taken(connection, number))
            return number;
    }
    throw StoreError(QStringLiteral("从 %1 起找不到空闲的单号").arg(receiptNumber(now)));
}

// After a write to data.mdb failed because a file could not be made or opened (the
// journal beside it): whether the folder still takes a new file, tried with one. A file
// system that turned read-only under the running program (after a disk error) is
// found so; its flags often still say it is writable.
void explainUnwritableFolder(const StoreError &failure) {
    const QString folder = Store::dataDirectory();
    QByteArray name =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".data.mdb-probe-XXXXXX")));
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
        ::close(fd);
        ::unlink(name.constData());
        return; // the folder is fine: the failure says what it was
    }
    const int error = errno;
    const QString own = failure.message();
    if (error == EROFS)
        throw StoreError(QStringLiteral("数据文件所在的文件系统已变成只读（可能是磁盘出了故障），"
                                        "销售记录写不进去，没有打印。请检查磁盘后重新启动程序：%1")
                             .arg(own),
                         StoreError::Kind::ReadOnly);
    if (error == EACCES || error == EPERM)
        throw StoreError(QStringLiteral("数据文件夹 %1 不能写入，销售记录写不进去，没有打印。"
                                        "请检查文件夹的权限：%2")
                             .arg(folder, own),
                         StoreError::Kind::ReadOnly);
}

} // namespace

QString reserveReceiptNumber(Connection &connection, const QDateTime &now) {
    Transaction transaction(connection);
    const qint64 wall = QDateTime::currentSecsSinceEpoch();
    dropOwnAndStale(connection, wall);
    const QString number = firstFree(connection, now);
    reserve(connection, number, wall);
    transaction.commit();
    return number;
}

QString claimReceiptNumber(Connection &connection, const QString &shown, const QDateTime &now) {
    if (!connection.inTransaction())
        throw StoreError(
            QStringLiteral("claimReceiptNumber() needs the print's transaction: open one first"));
    Transaction transaction(connection);
    const qint64 wall = QDateTime::currentSecsSinceEpoch();
    try {
        dropOwnAndStale(connection, wall);
        const QString number =
            !shown.isEmpty() && !taken(connection, shown) ? shown : firstFree(connection, now);
        // Always written, also when the till held the number already: the page changed
        // here makes SQLite open its journal now, before the paper, not after it.
        reserve(connection, number, wall);
        transaction.commit();
        return number;
    } catch (const StoreError &e) {
        using Kind = StoreError::Kind;
        if (e.kind() == Kind::CannotOpen || e.kind() == Kind::ReadOnly || e.kind() == Kind::Disk)
            explainUnwritableFolder(e);
        throw;
    }
}

void releaseReceiptNumbers(Connection &connection) {
    Transaction transaction(connection);
    connection.writeStatement(kTable,
                              QStringLiteral("DELETE FROM store_receipt_numbers WHERE till = ?"),
                              {ReceiptNumbers::tillId()});
    transaction.commit();
}
