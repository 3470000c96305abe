// The online copy of data.mdb (see Backup.h): SQLite's backup API, a few dozen pages a
// step, into a file encrypted with the same key.
#include "Backup.h"
#include "Schema.h"
#include "Sqlite.h"
#include "SqliteEngine.h"
#include "SqliteStatement.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace Sqlite {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Backup::pagesPerStep;

struct BackupFinisher {
    void operator()(sqlite3_backup *b) const { sqlite3_backup_finish(b); }
};

// How long a copy waits for data.mdb while another program keeps it locked, and how
// often it starts again because the file was written meanwhile, before it gives up.
constexpr auto lockedLimit = std::chrono::seconds(60);
constexpr int restartLimit = 20;

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// The error of a failed SQLite call on the copy.
StoreError copyFailure(int code, const QString &own, const QString &target) {
    using Kind = StoreError::Kind;
    const QString copy = QDir::toNativeSeparators(target);
    switch (code & 0xff) {
    case SQLITE_FULL:
        return StoreError(QStringLiteral("磁盘已满，备份 %1 没有写完：%2").arg(copy, own),
                          Kind::DiskFull);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreError(
            QStringLiteral("数据文件一直被另一个程序占用（锁定），这次没有备份：%1").arg(own),
            Kind::Locked);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreError(
            QStringLiteral("数据文件已损坏，没有备份（旧的备份都保留着）：%1").arg(own),
            Kind::Damaged);
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreError(QStringLiteral("备份 %1 不能写入：%2").arg(copy, own), Kind::ReadOnly);
    default:
        return StoreError(QStringLiteral("备份 %1 没有完成：%2").arg(copy, own), kindOf(code));
    }
}

StoreError sqliteFailure(sqlite3 *db, const QString &target) {
    return copyFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), target);
}

// Gives the key to a handle: the password, or a raw key ("x'…'").
void keyed(sqlite3 *db, const QString &target, const QByteArray &key = Schema::databaseKey()) {
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        throw sqliteFailure(db, target);
}

// The key of data.mdb, derived in the copy's thread before any lock is taken. Given
// the password, SQLCipher derives the key (PBKDF2-HMAC-SHA1, 64000 rounds: tens of
// milliseconds) at the first read, while that read holds the read lock of data.mdb,
// and a sale's commit would wait for it. Derived here from the password and the
// file's salt as SQLCipher 3 does, it is given as a raw key: the first read then
// costs a millisecond. A key that does not open the file is not used (see openSource).
struct FileKey {
    QByteArray key;  // 32 bytes
    QByteArray salt; // 16 bytes: the first of the file

    // "x'<key>'", or "x'<key><salt>'" for a new file that gets the same salt.
    QByteArray raw(bool withSalt) const {
        return "x'" + key.toHex().toUpper() + (withSalt ? salt.toHex().toUpper() : QByteArray()) +
               "'";
    }
};

std::optional<FileKey> deriveKey(sqlite3 *db) {
    // The salt is read through SQLite's own descriptor of the file: closing another
    // one of this process would let go of the locks the store holds on data.mdb.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    FileKey k;
    k.salt.resize(16);
    if (file->pMethods->xRead(file, k.salt.data(), 16, 0) != SQLITE_OK)
        return std::nullopt;
    k.key.resize(32);
    const char *password = Schema::databaseKey();
    if (PKCS5_PBKDF2_HMAC_SHA1(password, int(std::strlen(password)),
                               reinterpret_cast<const unsigned char *>(k.salt.constData()), 16,
                               64000, 32, reinterpret_cast<unsigned char *>(k.key.data())) != 1)
        return std::nullopt;
    return k;
}

struct Source {
    Db db;
    std::optional<FileKey> key; // the raw key that opened it; none: the password did
};

Source openSource(const QString &source, const QString &target) {
    // A write-ahead log beside data.mdb is none of this program's: opening would read
    // a stranger's pages into the copy (the store refuses to write then, too).
    const QFileInfo log(source + QStringLiteral("-wal"));
    if (log.exists() && log.size() > 0)
        throw StoreError(
            QStringLiteral("数据文件 %1 旁边有 data.mdb-wal，它不是本程序留下的，这次没有"
                           "备份。请先关闭旧版本的程序")
                .arg(QDir::toNativeSeparators(source)));
    // With the key derived here; when that does not open the file (another version of
    // SQLCipher), again with the password.
    for (const bool derive : {true, false}) {
        sqlite3 *raw = nullptr;
        const int rc =
            sqlite3_open_v2(encoded(source).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        Source opened{Db(raw), std::nullopt};
        if (rc != SQLITE_OK) {
            const QString own =
                raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory");
            throw StoreError(QStringLiteral("打不开数据文件 %1，没有备份：%2")
                                 .arg(QDir::toNativeSeparators(source), own));
        }
        // After Store::busyTimeoutMs the copy's loop waits on between its steps, up to
        // lockedLimit. Waiting holds no lock of data.mdb.
        sqlite3_busy_handler(raw, &pollBusy, nullptr);
        if (derive)
            opened.key = deriveKey(raw);
        if (opened.key)
            keyed(raw, target, opened.key->raw(false));
        else
            keyed(raw, target);
        if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
            SQLITE_OK)
            return opened;
        if (!opened.key || (sqlite3_extended_errcode(raw) & 0xff) != SQLITE_NOTADB)
            throw sqliteFailure(raw, target);
    }
    throw StoreError(
        QStringLiteral("打不开数据文件 %1，没有备份").arg(QDir::toNativeSeparators(source)));
}

// PRAGMA integrity_check on the copy, opened with the key: one row "ok".
void checkCopy(const QString &part, const QString &target) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(encoded(part).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        throw sqliteFailure(raw, target);
    keyed(raw, target);
    QStringList rows;
    try {
        Statement check(raw, "PRAGMA integrity_check");
        while (check.step())
            rows << check.string(0);
    } catch (const StoreError &) {
        throw sqliteFailure(raw, target);
    }
    if (rows != QStringList{QStringLiteral("ok")})
        throw StoreError(QStringLiteral("备份 %1 没有通过检查，已删除：%2")
                             .arg(QDir::toNativeSeparators(target), rows.join(QLatin1Char(' '))));
}

// PRAGMA integrity_check of data.mdb itself: what it found wrong (empty: nothing).
QStringList sourceFindings(const QString &source, const QString &target) {
    QStringList rows;
    try {
        Source opened = openSource(source, target);
        Statement check(opened.db.get(), "PRAGMA integrity_check");
        while (check.step())
            rows << check.string(0);
    } catch (const StoreError &e) {
        // A page that does not read (a damaged page does not decrypt).
        using Kind = StoreError::Kind;
        if (e.kind() == Kind::Damaged || e.kind() == Kind::Other || e.kind() == Kind::Disk)
            return {e.message()};
        return {};
    }
    if (rows == QStringList{QStringLiteral("ok")})
        return {};
    return rows;
}

class Copy final : public Store::BackupSource {
public:
    explicit Copy(QString source) : source_(std::move(source)) {}
    bool copyInto(const QString &part, const QString &target, const Progress &progress) override;

private:
    bool copyPages(const QString &part, const QString &target, const Progress &progress);

    QString source_;
};

bool Copy::copyInto(const QString &part, const QString &target, const Progress &progress) {
    try {
        return copyPages(part, target, progress);
    } catch (const StoreError &e) {
        using Kind = StoreError::Kind;
        if (e.kind() == Kind::Damaged || e.kind() == Kind::DiskFull || e.kind() == Kind::Locked ||
            e.kind() == Kind::ReadOnly)
            throw;
        // A page of data.mdb that does not read, or a copy that fails its check: the
        // copy holds the pages of data.mdb as they are, so data.mdb is checked itself.
        const QStringList found = sourceFindings(source_, target);
        if (!found.isEmpty())
            throw StoreError(
                QStringLiteral("数据文件 %1 已损坏，没有备份（旧的备份都保留着）：%2")
                    .arg(QDir::toNativeSeparators(source_), found.join(QLatin1Char(' '))),
                Kind::Damaged);
        throw;
    }
}

bool Copy::copyPages(const QString &part, const QString &target, const Progress &progress) {
    const QString &source = source_;
    Source opened = openSource(source, target);
    Db &from = opened.db;
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(encoded(part).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        Db failed(raw);
        throw sqliteFailure(raw, target);
    }
    Db to(raw);
    // The copy gets the key and the salt of data.mdb: it opens with the password as
    // data.mdb does, and nothing is derived while a step holds the read lock.
    if (opened.key)
        keyed(raw, target, opened.key->raw(true));
    else
        keyed(raw, target);
    // Nothing to roll back in a file that is thrown away when it fails; it is flushed
    // to the disk once, when whole.
    if (sqlite3_exec(raw, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        throw sqliteFailure(raw, target);

    {
        std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
            sqlite3_backup_init(to.get(), "main", from.get(), "main"));
        if (!backup)
            throw sqliteFailure(to.get(), target);
        std::int64_t lastRemaining = -1, done = 0, total = 1;
        int restarts = 0;
        SteadyClock::time_point lockedSince{};
        while (true) {
            const int rc = sqlite3_backup_step(backup.get(), pagesPerStep);
            if (rc == SQLITE_DONE)
                break;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                const auto now = SteadyClock::now();
                if (lockedSince == SteadyClock::time_point{})
                    lockedSince = now;
                else if (now - lockedSince > lockedLimit)
                    throw copyFailure(rc, QString::fromUtf8(sqlite3_errstr(rc)), target);
                if (progress && !progress(done, total))
                    return false;
                ::usleep(5000);
                continue;
            }
            if (rc != SQLITE_OK)
                throw copyFailure(rc, QString::fromUtf8(sqlite3_errstr(rc)), target);
            lockedSince = {};
            const std::int64_t remaining = sqlite3_backup_remaining(backup.get());
            total = sqlite3_backup_pagecount(backup.get());
            done = total - remaining;
            // Written meanwhile: the copy started again from the first page.
            if (lastRemaining >= 0 && remaining > lastRemaining && ++restarts > restartLimit)
                throw StoreError(QStringLiteral("数据文件在备份时不停地被写入，备份 %1 没有完成，"
                                                "下次再试")
                                     .arg(QDir::toNativeSeparators(target)));
            lastRemaining = remaining;
            if (progress && !progress(done, total))
                return false;
        }
        total = sqlite3_backup_pagecount(backup.get());
        const int rc = sqlite3_backup_finish(backup.release());
        if (rc != SQLITE_OK)
            throw sqliteFailure(to.get(), target);
        if (progress && !progress(total, total))
            return false;
    }
    if (sqlite3_close_v2(to.release()) != SQLITE_OK)
        throw StoreError(QStringLiteral("备份 %1 没有完成").arg(QDir::toNativeSeparators(target)));
    from.reset();

    checkCopy(part, target);
    return true;
}

} // namespace

std::unique_ptr<Store::BackupSource> backupSource(const QString &path) {
    return std::make_unique<Copy>(path);
}

} // namespace Sqlite
