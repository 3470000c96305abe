// A fresh data.mdb, as the SQLite engine makes it.
#include "Create.h"

#include "Password.h"
#include "Schema.h"
#include "SqliteSchema.h"
#include "SqliteStatement.h"
#include "StoreError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void insertUser(sqlite3 *db, const QString &name, const QString &hash, const QString &permission) {
    Sqlite::Statement s(db, "INSERT INTO username (用户名, 密码, 权限) VALUES (?, ?, ?)");
    s.bindText(1, name);
    s.bindText(2, hash);
    s.bindText(3, permission);
    s.run();
}

} // namespace

mode_t databaseFileMode(const QString &path) {
    struct stat folder {};
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::stat(dir.constData(), &folder) != 0)
        return 0600;
    // A setgid folder gives its files its group: that group is meant. A group-writable
    // folder whose group is the one new files get (the creator's) is shared with it.
    const bool shared =
        (folder.st_mode & S_ISGID) || ((folder.st_mode & S_IWGRP) && folder.st_gid == ::getegid());
    return shared ? 0660 : 0600;
}

void createDatabase(const QString &path) {
    const QByteArray file = QFile::encodeName(path);
    // Claim the name first, so that an existing file is never touched. The mode is set
    // outright: the umask neither widens nor narrows it.
    const mode_t mode = databaseFileMode(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0)
        throw StoreError(QStringLiteral("Cannot create '%1': %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const int chmodFailed = ::fchmod(fd, mode);
    const int chmodErrno = errno;
    ::close(fd);
    if (chmodFailed != 0) {
        QFile::remove(path);
        throw StoreError(QStringLiteral("Cannot create '%1': %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(chmodErrno))));
    }
    try {
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        Sqlite::Db db(raw);
        if (rc != SQLITE_OK)
            throw raw ? Sqlite::failure(raw) : StoreError(QStringLiteral("out of memory"));
        const char *key = Schema::databaseKey();
        if (sqlite3_key(raw, key, int(std::strlen(key))) != SQLITE_OK)
            throw Sqlite::failure(raw);
        using Sqlite::exec;
        // The rollback journal: data.mdb alone holds every committed write (see
        // SqliteEngine.h).
        exec(raw, QStringLiteral("PRAGMA journal_mode=DELETE"));
        exec(raw, QStringLiteral("BEGIN"));
        for (const Schema::Table &t : Schema::tables())
            exec(raw, Schema::createStatement(t));
        Sqlite::createIndexes(raw);
        Sqlite::createPrintedVariants(raw);
        Sqlite::createStoreTables(raw);
        Sqlite::createFileMarks(raw);
        Sqlite::createReceiptTotals(raw);
        insertUser(raw, QStringLiteral("admin"), hashPassword(QString()), QStringLiteral("管理员"));
        exec(raw, QStringLiteral("INSERT INTO id (客户, 电话, pos, print) "
                                 "VALUES ('1', '1', '58', '1')"));
        exec(raw, QStringLiteral("INSERT INTO dynr (店名, 备注) VALUES ('', '')"));
        exec(raw, QStringLiteral("PRAGMA user_version = %1").arg(Sqlite::schemaVersion));
        exec(raw, QStringLiteral("COMMIT"));
    } catch (...) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw;
    }
}
