#include "FileGuard.h"

#include "Schema.h"
#include "SqliteStatement.h"
#include "StoreTables.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace Sqlite {

namespace {

// What this process has seen of each file it opened: the identity row read at open and
// before every write, and whether a replacement or a foreign log was noticed (then every
// write is refused until the program starts again, and every read too beside the log).
struct SeenFile {
    QString file;
    std::int64_t writes = -1; // -1: not seen yet
    std::int64_t mark = 0;
    bool replaced = false;
    bool foreignLog = false;
};

QHash<QString, SeenFile> &seenFiles() {
    static QHash<QString, SeenFile> seen;
    return seen;
}

// A statement on the marks of recent writes; nullopt for a file whose schema has not
// reached them yet (an upgrade left for a later open): it keeps none.
std::optional<Statement> onMarks(sqlite3 *db, const char *sql) {
    try {
        return std::optional<Statement>(
            std::in_place, db, QString::fromLatin1(sql).arg(QLatin1String(StoreTables::marks)));
    } catch (const StoreError &) {
        if (QString::fromUtf8(sqlite3_errmsg(db)).startsWith(QLatin1String("no such table")))
            return std::nullopt;
        throw;
    }
}

bool exists(const QString &file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0;
}

} // namespace

FileGuard::FileGuard(QString path, dev_t dev, ino_t ino)
    : path_(std::move(path)), dev_(dev), ino_(ino) {}

bool FileGuard::guards(const QString &path, dev_t dev, ino_t ino) const {
    return path == path_ && dev == dev_ && ino == ino_;
}

QString FileGuard::replacedMessage(const QString &path) {
    return QStringLiteral("数据文件 %1 在程序运行时被替换或覆盖了（例如从备份复制回来），已不是"
                          "程序打开的那个文件。为免把销售记进别的文件，程序不再写入它：请退出"
                          "程序，确认它是要用的文件后重新启动")
        .arg(path);
}

QString FileGuard::foreignLogMessage(const QString &path) {
    return QStringLiteral("数据文件 %1 旁边出现了 data.mdb-wal，它不是本程序留下的（可能有旧版本"
                          "的程序正在使用或用过这个文件，或者它是从别处复制来的）。为免把别的记录"
                          "混进来，程序不写入这个文件：请先关闭旧版本的程序；没有旧版本在用时，"
                          "请把 data.mdb-wal 移走，然后重新启动本程序")
        .arg(path);
}

void FileGuard::forgetAll() {
    seenFiles().clear();
}

void FileGuard::refuseForeignLog() const {
    const QFileInfo log(path_ + QStringLiteral("-wal"));
    if (!log.exists() || log.size() == 0)
        return;
    // The file as it is on disk, without the log.
    const QByteArray uri =
        QUrl::fromLocalFile(path_).toEncoded() + QByteArrayLiteral("?immutable=1");
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const Db probe(raw);
    bool ours = false;
    if (rc == SQLITE_OK) {
        const char *key = Schema::databaseKey();
        if (sqlite3_key(raw, key, int(std::strlen(key))) == SQLITE_OK) {
            try {
                Statement s(raw, "SELECT count(*) FROM sqlite_master WHERE name = 'store_file'");
                ours = s.step() && s.integer(0) > 0;
            } catch (const StoreError &) {
                // Not readable as a file of this program: the open says what it is.
            }
        }
    }
    if (ours)
        throw StoreError(foreignLogMessage(path_), StoreError::Kind::Replaced);
}

void FileGuard::requireFileInPlace() const {
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0)
        throw StoreError::of(StoreError::Kind::Missing,
                             QStringLiteral("Could not find file '%1'.").arg(path_));
    if (st.st_dev != dev_ || st.st_ino != ino_)
        throw StoreError(replacedMessage(path_), StoreError::Kind::Replaced);
    // Once seen, writes stay refused when the log is gone again, until a restart.
    if (seenFiles()[path_].foreignLog)
        refuseLogSeen();
    refuseForeignLogBeforeRead();
}

void FileGuard::refuseForeignLogBeforeRead() const {
    if (exists(path_ + QStringLiteral("-wal")))
        refuseLogSeen();
}

void FileGuard::refuseLogSeen() const {
    seenFiles()[path_].foreignLog = true;
    throw StoreError(foreignLogMessage(path_), StoreError::Kind::Replaced);
}

void FileGuard::requireSameFile(sqlite3 *db) {
    requireFileInPlace();
    if (seenFiles()[path_].replaced)
        throw StoreError(replacedMessage(path_), StoreError::Kind::Replaced);
    const std::optional<Identity> id = readIdentity(db);
    // A -wal that appeared beside the file since it was opened and was read before it
    // was noticed: SQLite took it as the file's own and stays with it, even when it is
    // removed again.
    if (walMode(db))
        refuseLogSeen();
    if (!id)
        refuseReplaced();
    acceptIdentity(*id);
}

void FileGuard::noticeOthersWrites(sqlite3 *db) {
    SeenFile &seen = seenFiles()[path_];
    if (seen.replaced)
        return;
    const std::optional<Identity> id = readIdentity(db);
    if (!id || !sameAsSeen(*id)) {
        seen.replaced = true;
        return;
    }
    seen.file = id->file;
    seen.writes = id->writes;
    seen.mark = id->mark;
}

bool FileGuard::walMode(sqlite3 *db) const {
    Statement s(db, "PRAGMA main.journal_mode");
    if (!s.step())
        throw failure(db);
    return s.text(0) == "wal";
}

std::optional<FileGuard::Identity> FileGuard::readIdentity(sqlite3 *db) const {
    std::optional<Statement> s;
    try {
        s.emplace(db, "SELECT file, writes, mark FROM store_file");
    } catch (const StoreError &) {
        if (QString::fromUtf8(sqlite3_errmsg(db)).startsWith(QLatin1String("no such table")))
            return std::nullopt;
        throw;
    }
    if (!s->step())
        return std::nullopt;
    Identity id;
    id.file = s->string(0);
    id.writes = s->integer(1);
    id.mark = s->integer(2);
    if (s->step()) // one row only
        return std::nullopt;
    s.reset();
    const std::int64_t seen = seenFiles()[path_].writes;
    if (seen >= 0 && id.writes > seen) {
        std::optional<Statement> m = onMarks(db, "SELECT mark FROM %1 WHERE writes = ?");
        if (m) {
            m->bindInteger(1, seen);
            if (m->step())
                id.markOfSeen = m->integer(0);
        }
    }
    return id;
}

// Another id, fewer writes (an older copy), as many with another mark, or more writes
// that do not hold the mark of the write seen last (a copy that went its own way). The
// marks of writes long ago are no longer kept, nor those of writes of an older version
// of the program: more writes are then taken as the file's own.
bool FileGuard::sameAsSeen(const Identity &id) const {
    const SeenFile &seen = seenFiles()[path_];
    if (seen.writes < 0)
        return true;
    if (id.file != seen.file || id.writes < seen.writes)
        return false;
    if (id.writes == seen.writes)
        return id.mark == seen.mark;
    return !id.markOfSeen || *id.markOfSeen == seen.mark;
}

// Takes the identity read as the file's, unless it shows another file than the one seen
// before (sameAsSeen()).
void FileGuard::acceptIdentity(const Identity &id) {
    SeenFile &seen = seenFiles()[path_];
    if (seen.replaced)
        throw StoreError(replacedMessage(path_), StoreError::Kind::Replaced);
    if (!sameAsSeen(id))
        refuseReplaced();
    seen.file = id.file;
    seen.writes = id.writes;
    seen.mark = id.mark;
}

void FileGuard::refuseReplaced() {
    seenFiles()[path_].replaced = true;
    throw StoreError(replacedMessage(path_), StoreError::Kind::Replaced);
}

void FileGuard::refuseUndecryptable(sqlite3 *db) {
    const QString own = QString::fromUtf8(sqlite3_errmsg(db));
    seenFiles()[path_].replaced = true;
    throw StoreError(
        QStringLiteral("数据文件 %1 在程序运行时被替换或覆盖了（例如换成了另一个 data.mdb），"
                       "或者已损坏。为免把销售记进别的文件，程序不再写入它：请退出程序，"
                       "确认它是要用的文件后重新启动：%2")
            .arg(path_, own),
        StoreError::Kind::Replaced);
}

void FileGuard::markWrite(sqlite3 *db) {
    const SeenFile &seen = seenFiles()[path_];
    pendingMark_ = StoreTables::randomMark();
    Statement s(db, "UPDATE store_file SET writes = ?, mark = ?");
    s.bindInteger(1, seen.writes + 1);
    s.bindInteger(2, pendingMark_);
    s.run();
    if (sqlite3_changes(db) != 1)
        refuseReplaced();
    // The mark among the recent ones, the oldest let go.
    if (std::optional<Statement> keep =
            onMarks(db, "INSERT OR REPLACE INTO %1 (writes, mark) VALUES (?, ?)")) {
        keep->bindInteger(1, seen.writes + 1);
        keep->bindInteger(2, pendingMark_);
        keep->run();
        std::optional<Statement> prune = onMarks(db, "DELETE FROM %1 WHERE writes <= ?");
        prune->bindInteger(1, seen.writes + 1 - keptMarks);
        prune->run();
    }
    if (!exists(path_ + QStringLiteral("-journal")))
        throw StoreError(
            QStringLiteral("数据文件的日志 %1-journal 在写入时被删除了，这次没有保存。请"
                           "不要删除数据文件旁边的文件，然后再试")
                .arg(path_),
            StoreError::Kind::Disk);
}

bool FileGuard::holdsPendingMark(sqlite3 *db) const {
    {
        Statement s(db, "SELECT count(*) FROM store_file WHERE mark = ?");
        s.bindInteger(1, pendingMark_);
        if (s.step() && s.integer(0) > 0)
            return true;
    }
    // Another till may have written since: the mark is then among the recent ones.
    std::optional<Statement> m =
        onMarks(db, "SELECT count(*) FROM %1 WHERE writes = ? AND mark = ?");
    if (!m)
        return false;
    m->bindInteger(1, seenFiles()[path_].writes + 1);
    m->bindInteger(2, pendingMark_);
    return m->step() && m->integer(0) > 0;
}

void FileGuard::writeCommitted() {
    SeenFile &seen = seenFiles()[path_];
    seen.writes += 1;
    seen.mark = pendingMark_;
}

} // namespace Sqlite
