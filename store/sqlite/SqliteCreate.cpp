#include "Create.h"

#include "Password.h"
#include "ReceiptTotals.h"
#include "Schema.h"
#include "SqliteHandles.h"
#include "StoreError.h"
#include "StoreTables.h"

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

void exec(sqlite3 *db, const QString &sql) {
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void insertUser(sqlite3 *db, const QString &name, const QString &hash, const QString &permission) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO username (用户名, 密码, 权限) VALUES (?, ?, ?)", -1,
                           &raw, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
    Sqlite::Statement s(raw);
    const QByteArray a = name.toUtf8(), b = hash.toUtf8(), c = permission.toUtf8();
    sqlite3_bind_text(raw, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 3, c.constData(), int(c.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_DONE)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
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
            throw StoreError(QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "out of memory"));
        const char *key = Schema::databaseKey();
        sqlite3_key(raw, key, int(std::strlen(key)));
        // The rollback journal: data.mdb alone holds every committed write (see
        // Database.cpp).
        exec(raw, QStringLiteral("PRAGMA journal_mode=DELETE"));
        exec(raw, QStringLiteral("BEGIN"));
        for (const Schema::Table &t : Schema::tables())
            exec(raw, Schema::createStatement(t));
        for (const char *index : Schema::indexes())
            exec(raw, QString::fromUtf8(index));
        StoreTables::create(raw);
        ReceiptTotals::create(raw);
        insertUser(raw, QStringLiteral("admin"), hashPassword(QString()), QStringLiteral("管理员"));
        exec(raw, QStringLiteral("INSERT INTO id (客户, 电话, pos, print) "
                                 "VALUES ('1', '1', '58', '1')"));
        exec(raw, QStringLiteral("INSERT INTO dynr (店名, 备注) VALUES ('', '')"));
        exec(raw, QStringLiteral("COMMIT"));
    } catch (...) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw;
    }
}
