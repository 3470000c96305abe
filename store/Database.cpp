#include "Database.h"

#include "Numbers.h"
#include "ReceiptTotals.h"
#include "Schema.h"
#include "SqlFunctions.h"
#include "SqliteHandles.h"
#include "StoreTables.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifdef RECEIPT_FAULT_INJECTION
#include <csignal>
#include <cstdlib>
#endif

// ---------------------------------------------------------------------------
// The shared database handle

namespace {

using Sqlite::Statement;

QString &dataDirectoryRef() {
    static QString dir;
    return dir;
}

std::uint64_t handlesMade = 0;

std::shared_ptr<Handle> &cachedHandle() {
    static std::shared_ptr<Handle> h;
    return h;
}

QString sqliteMessage(sqlite3 *db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Store errors a cashier can act on are shown in Chinese, with the store's own
// message after it.
enum class Trouble { Other, Full, Locked, Missing, Damaged, ReadOnly, CannotOpen, Disk };

QString troubleText(Trouble t) {
    switch (t) {
    case Trouble::Full:
        return QStringLiteral("磁盘已满，这次没有保存。请腾出磁盘空间后再试");
    case Trouble::Locked:
        return QStringLiteral("数据文件正被另一个程序占用（锁定），等了 %1 秒仍未释放。请稍后再试")
            .arg(Store::busyTimeoutMs / 1000);
    case Trouble::Missing:
        return QStringLiteral("找不到数据文件，它可能被移走、改名或删除了。请把它放回原处后再试");
    case Trouble::Damaged:
        return QStringLiteral("数据文件已损坏，请用备份恢复");
    case Trouble::ReadOnly:
        return QStringLiteral("数据文件不能写入（文件或它所在的文件夹是只读的）。请检查磁盘和权限");
    case Trouble::CannotOpen:
        return QStringLiteral("打不开数据文件或它旁边的日志文件 data.mdb-journal。请确认数据文件夹"
                              "还在并且可以写入");
    case Trouble::Disk:
        return QStringLiteral("读写数据文件时出错（磁盘故障？）。请检查磁盘");
    case Trouble::Other:
        break;
    }
    return {};
}

StoreError troubleError(Trouble t, const QString &own) {
    if (t == Trouble::Other)
        return StoreError(own);
    return StoreError(troubleText(t) + QStringLiteral("：") + own);
}

Trouble troubleOf(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL:
        return Trouble::Full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Trouble::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Trouble::Damaged;
    case SQLITE_READONLY:
        return Trouble::ReadOnly;
    case SQLITE_CANTOPEN:
        return Trouble::CannotOpen;
    case SQLITE_IOERR:
        return Trouble::Disk;
    default:
        return Trouble::Other;
    }
}

// The error of the last failed call on `db`, in the cashier's words where there are.
StoreError failure(sqlite3 *db) {
    return troubleError(troubleOf(sqlite3_extended_errcode(db)), sqliteMessage(db));
}

StoreError missingFile(const QString &path) {
    return troubleError(Trouble::Missing, QStringLiteral("Could not find file '%1'.").arg(path));
}

QString replacedMessage(const QString &path) {
    return QStringLiteral("数据文件 %1 在程序运行时被替换或覆盖了（例如从备份复制回来），已不是"
                          "程序打开的那个文件。为免把销售记进别的文件，程序不再写入它：请退出"
                          "程序，确认它是要用的文件后重新启动")
        .arg(path);
}

QString foreignLogMessage(const QString &path) {
    return QStringLiteral("数据文件 %1 旁边出现了 data.mdb-wal，它不是本程序留下的（可能有旧版本"
                          "的程序正在使用或用过这个文件，或者它是从别处复制来的）。为免把别的记录"
                          "混进来，程序不写入这个文件：请先关闭旧版本的程序；没有旧版本在用时，"
                          "请把 data.mdb-wal 移走，然后重新启动本程序")
        .arg(path);
}

// What this process has seen of each file it opened: the identity row read at open and
// before every write, and whether a replacement was noticed (then every write is
// refused until the program starts again).
struct SeenFile {
    QString file;
    std::int64_t writes = -1; // -1: not seen yet
    std::int64_t mark = 0;
    bool replaced = false;
};

QHash<QString, SeenFile> &seenFiles() {
    static QHash<QString, SeenFile> seen;
    return seen;
}

struct Identity {
    QString file;
    std::int64_t writes = 0;
    std::int64_t mark = 0;
};

bool isPerTill(const QString &table) {
    const Schema::Table *t = Schema::table(table);
    return t && t->perTill;
}

bool exists(const QString &file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0;
}

// Crash tests only: after the N-th write (an INSERT, UPDATE or DELETE step, or a
// COMMIT) the process is killed at once, with no clean-up, as when the power goes.
// N comes from RECEIPT_CRASH_AFTER_WRITES, read at every write so that a test can
// set it once its preparations are written; unset or 0 never kills.
#ifdef RECEIPT_FAULT_INJECTION
void wrote() {
    const char *v = std::getenv("RECEIPT_CRASH_AFTER_WRITES");
    const long limit = v ? std::atol(v) : 0L;
    static long count = 0;
    if (limit > 0 && ++count >= limit)
        std::raise(SIGKILL);
}
#else
inline void wrote() {}
#endif

} // namespace

// data.mdb is kept with a rollback journal (journal_mode=DELETE) and synchronous=FULL:
// once a write transaction has committed, data.mdb itself holds it, and between
// writes it is the only file (data.mdb-journal exists only while a write commits, and
// after a crash in the middle of one, until the next open rolls it back). A copy of
// data.mdb alone, taken at any time between writes, holds every recorded sale. The
// write-ahead log the program used before kept every sale in data.mdb-wal until a
// clean exit; a file still in that mode is switched over when opened (the log is
// folded into data.mdb first).
class Handle {
public:
    Handle(const QString &path, dev_t dev, ino_t ino) : path(path), dev(dev), ino(ino) {}
    ~Handle() { closeDb(); }

    void openKeyed() {
        refuseForeignLog();
        // Leaving the write-ahead log needs the file to itself: another copy starting at
        // the same moment holds it open; both let go and try again.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(Store::busyTimeoutMs);
        while (true) {
            openOnce();
            if (rollbackJournal())
                break;
            closeDb();
            if (std::chrono::steady_clock::now() > deadline)
                throw StoreError(
                    QStringLiteral("另一个程序正以旧的方式（data.mdb-wal）使用数据文件 %1，本程序"
                                   "无法改用新的方式保存。请先关闭旧版本的程序后再试")
                        .arg(path));
            QThread::msleep(20 + QRandomGenerator::global()->bounded(100));
        }
        registerSqlFunctions(db);
        requireWritable();
        exec("PRAGMA synchronous=FULL");
        // This till's own current sale, in memory: nothing of it reaches a disk.
        exec("PRAGMA temp_store=MEMORY");
        for (const Schema::Table &t : Schema::tables()) {
            if (t.perTill)
                exec(Schema::createStatement(t, true).toUtf8().constData());
        }
        // A file made before the indexes existed gets them now, once. Only speed depends
        // on them: a file that cannot be written (read-only, locked) is used without.
        for (const char *index : Schema::indexes())
            sqlite3_exec(db, index, nullptr, nullptr, nullptr);
        // So with the tables added later (the printer settings): a file that cannot be
        // written is used without them, and reading such a table is an error its
        // reader answers with the defaults.
        for (const Schema::Table &t : Schema::tables()) {
            if (t.addedOnOpen)
                sqlite3_exec(db, Schema::createStatement(t, false, true).toUtf8().constData(),
                             nullptr, nullptr, nullptr);
        }
        // The receipts' kept totals, with the triggers that count every write of the
        // receipts, made together so that no write goes uncounted. Only speed depends
        // on them: without, the statistics list counts the receipts each time.
        if (!ReceiptTotals::present(db) &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            try {
                ReceiptTotals::create(db);
                exec("COMMIT");
            } catch (const StoreError &) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        // A file made before the store's own tables gets them now.
        std::optional<Identity> id = readIdentity();
        if (!id) {
            exec("BEGIN IMMEDIATE");
            try {
                StoreTables::create(db);
            } catch (const StoreError &e) {
                const int code = sqlite3_extended_errcode(db);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw troubleError(troubleOf(code), e.message());
            }
            exec("COMMIT");
            id = readIdentity();
            if (!id)
                throw StoreError(replacedMessage(path));
        }
        acceptIdentity(*id);
    }

    // A write to a file that was removed or replaced while the program ran would go
    // where nobody finds it again: it is refused instead. So is a write beside a
    // write-ahead log, which this program never makes: SQLite would read it as the
    // file's own.
    void requireFileInPlace() const {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            throw missingFile(path);
        if (st.st_dev != dev || st.st_ino != ino)
            throw StoreError(replacedMessage(path));
        if (exists(path + QStringLiteral("-wal")))
            throw StoreError(foreignLogMessage(path));
    }

    // The file is in place and the one opened (see StoreTables::identity): before
    // every write, after BEGIN IMMEDIATE when in a transaction, so nobody writes
    // between the check and the write.
    void requireSameFile() {
        requireFileInPlace();
        const SeenFile &seen = seenFiles()[path];
        if (seen.replaced)
            throw StoreError(replacedMessage(path));
        const std::optional<Identity> id = readIdentity();
        // A -wal that appeared beside the file since it was opened: SQLite took it as
        // the file's own at that read and stays with it, even when it is removed again.
        if (walMode())
            throw StoreError(foreignLogMessage(path));
        if (!id)
            refuseReplaced();
        acceptIdentity(*id);
    }

    // Before the COMMIT of a transaction that wrote data.mdb: the next count and a new
    // mark, and the journal still there (deleted while the transaction ran, a crash
    // now would leave data.mdb half-written with nothing to roll it back).
    void markWrite() {
        const SeenFile &seen = seenFiles()[path];
        pendingMark = StoreTables::randomMark();
        Statement s = prepare(QStringLiteral("UPDATE store_file SET writes = ?, mark = ?"));
        sqlite3_bind_int64(s.get(), 1, seen.writes + 1);
        sqlite3_bind_int64(s.get(), 2, pendingMark);
        if (sqlite3_step(s.get()) != SQLITE_DONE)
            throw failure(db);
        if (sqlite3_changes(db) != 1)
            refuseReplaced();
        if (!exists(path + QStringLiteral("-journal")))
            throw StoreError(
                QStringLiteral("数据文件的日志 %1-journal 在写入时被删除了，这次没有保存。请"
                               "不要删除数据文件旁边的文件，然后再试")
                    .arg(path));
    }
    // After that COMMIT went through.
    void writeCommitted() {
        SeenFile &seen = seenFiles()[path];
        seen.writes += 1;
        seen.mark = pendingMark;
    }

    void exec(const char *sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw failure(db);
    }

    Statement prepare(const QString &sql) {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &s, nullptr) != SQLITE_OK)
            throw failure(db);
        return Statement(s);
    }

    void checkTable(const Schema::Table &table) {
        if (!table.checkedOnOpen || checked.contains(QLatin1String(table.name)))
            return;
        // The file's table, also for a table each till keeps its own copy of.
        Statement s = prepare(QStringLiteral("PRAGMA main.table_info(%1)").arg(table.name));
        QHash<QString, QString> declared;
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1)));
            const QString type =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 2)))
                    .toUpper();
            declared.insert(name, type);
        }
        if (rc != SQLITE_DONE)
            throw failure(db);
        for (const Schema::Column &c : table.columns) {
            const QString name = QString::fromUtf8(c.name);
            const auto it = declared.constFind(name);
            if (it == declared.constEnd())
                throw StoreError(
                    QStringLiteral("Field '%1' not found in table '%2'").arg(name, table.name));
            const QString &type = *it;
            const bool isText = type.contains(QLatin1String("CHAR")) ||
                                type.contains(QLatin1String("TEXT")) ||
                                type.contains(QLatin1String("CLOB"));
            const bool isInt = type.contains(QLatin1String("INT"));
            const bool isNumber =
                isInt || type.contains(QLatin1String("REAL")) ||
                type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")) ||
                type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("DEC"));
            const bool ok = (c.kind == Schema::Kind::Text && isText) ||
                            (c.kind == Schema::Kind::Number && isNumber && !isText) ||
                            (c.kind == Schema::Kind::Key && isInt);
            if (!ok)
                throw StoreError(QStringLiteral("Type mismatch for field '%1' of table '%2'")
                                     .arg(name, table.name));
        }
        checked.insert(QLatin1String(table.name));
    }

    void noteWrite(const QString &table) {
        ++writes[table.toLower()];
        if (!isPerTill(table))
            fileWritten = true;
    }

    TableStamp stamp(const QString &table) {
        TableStamp st;
        st.handle = serial;
        st.own = writes.value(table.toLower());
        Statement s = prepare(QStringLiteral("PRAGMA data_version"));
        if (sqlite3_step(s.get()) != SQLITE_ROW)
            throw failure(db);
        st.others = sqlite3_column_int64(s.get(), 0);
        return st;
    }

    sqlite3 *db = nullptr;
    QString path;
    dev_t dev;
    ino_t ino;
    // Which handle of the process this is, and the writes through it, by table.
    std::uint64_t serial = ++handlesMade;
    QHash<QString, std::uint64_t> writes;
    int transactionDepth = 0;
    // The open transaction wrote to data.mdb (not only to a till's own tables).
    bool fileWritten = false;
    std::vector<QPointer<Query>> touched;
    QSet<QString> checked;

private:
    void closeDb() {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }

    void openOnce() {
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString msg = db ? sqliteMessage(db) : QStringLiteral("out of memory");
            throw troubleError(db ? troubleOf(sqlite3_extended_errcode(db)) : Trouble::Other,
                               QStringLiteral("Could not open file '%1': %2").arg(path, msg));
        }
        // Another program may hold the file a moment (a write, or the recovery after a
        // crash): wait for it from the very first read on, not only after start-up.
        sqlite3_busy_handler(db, &Handle::busyWait, this);
        const char *key = Schema::databaseKey();
        sqlite3_key(db, key, int(std::strlen(key)));
        // A wrong key shows only at the first read. Every data.mdb of this program has
        // the same key: a first page that does not decrypt is a damaged one (or the
        // file is none of this program's).
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db);
            const QString own = sqliteMessage(db);
            if ((code & 0xff) == SQLITE_NOTADB)
                throw StoreError(QStringLiteral("数据文件 %1 已损坏（第一页读不出来），或者不是"
                                                "本程序的数据文件。请用备份恢复：%2")
                                     .arg(path, own));
            throw troubleError(troubleOf(code), own);
        }
    }

    // Switches to (or keeps) the rollback journal; false when another connection holds
    // the file in write-ahead-log mode.
    bool rollbackJournal() {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE", -1, &raw, nullptr) != SQLITE_OK)
            throw failure(db);
        Statement s(raw);
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) {
            const char *mode = reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
            return mode && std::strcmp(mode, "delete") == 0;
        }
        if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY)
            return false;
        throw failure(db);
    }

    // The program writes every sale at once: a file it cannot write (a read-only file
    // or file system, or a folder where the journal cannot be made) is refused at open
    // instead of found out at the first sale.
    void requireWritable() {
        if (sqlite3_db_readonly(db, "main") == 1)
            throw troubleError(
                Trouble::ReadOnly,
                QStringLiteral("attempt to write a readonly database '%1'").arg(path));
        const QString folder = QFileInfo(path).absolutePath();
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            throw troubleError(Trouble::ReadOnly,
                               QStringLiteral("Cannot write to '%1': %2")
                                   .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    }

    // A -wal beside a file that this program has already switched to the rollback
    // journal is not that file's: opening would fold a stranger's pages into it.
    void refuseForeignLog() {
        const QFileInfo log(path + QStringLiteral("-wal"));
        if (!log.exists() || log.size() == 0)
            return;
        // The file as it is on disk, without the log.
        const QByteArray uri =
            QUrl::fromLocalFile(path).toEncoded() + QByteArrayLiteral("?immutable=1");
        sqlite3 *probe = nullptr;
        bool ours = false;
        if (sqlite3_open_v2(uri.constData(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr) == SQLITE_OK) {
            const char *key = Schema::databaseKey();
            sqlite3_key(probe, key, int(std::strlen(key)));
            sqlite3_stmt *raw = nullptr;
            if (sqlite3_prepare_v2(probe,
                                   "SELECT count(*) FROM sqlite_master WHERE name = 'store_file'",
                                   -1, &raw, nullptr) == SQLITE_OK) {
                Statement s(raw);
                ours = sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) > 0;
            }
        }
        sqlite3_close_v2(probe);
        if (ours)
            throw StoreError(foreignLogMessage(path));
    }

    // Waits for another program's lock: tries again every few milliseconds, for
    // Store::busyTimeoutMs in all. SQLite's own busy timeout sleeps longer and longer,
    // up to 100 ms between tries; with a rollback journal another till that writes
    // sale after sale holds the lock most of the time, and such long sleeps would keep
    // missing the moments between its writes until the time is up.
    static int busyWait(void *self, int tries) {
        auto *h = static_cast<Handle *>(self);
        const auto now = std::chrono::steady_clock::now();
        if (tries == 0)
            h->waitingSince = now;
        if (now - h->waitingSince >= std::chrono::milliseconds(Store::busyTimeoutMs))
            return 0;
        ::usleep(useconds_t(500 + QRandomGenerator::global()->bounded(2500)));
        return 1;
    }

    bool walMode() {
        Statement s = prepare(QStringLiteral("PRAGMA main.journal_mode"));
        if (sqlite3_step(s.get()) != SQLITE_ROW)
            throw failure(db);
        const char *mode = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0));
        return mode && std::strcmp(mode, "wal") == 0;
    }

    std::optional<Identity> readIdentity() {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT file, writes, mark FROM store_file", -1, &raw,
                               nullptr) != SQLITE_OK) {
            const QString msg = sqliteMessage(db);
            if (msg.startsWith(QLatin1String("no such table")))
                return std::nullopt;
            throw failure(db);
        }
        Statement s(raw);
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            throw failure(db);
        Identity id;
        id.file = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
        id.writes = sqlite3_column_int64(raw, 1);
        id.mark = sqlite3_column_int64(raw, 2);
        if (sqlite3_step(raw) != SQLITE_DONE) // one row only
            return std::nullopt;
        return id;
    }

    // Takes the identity read as the file's, unless it shows another file than the one
    // seen before: another id, fewer writes (an older copy), or as many with another
    // mark (a copy that went its own way).
    void acceptIdentity(const Identity &id) {
        SeenFile &seen = seenFiles()[path];
        if (seen.replaced)
            throw StoreError(replacedMessage(path));
        if (seen.writes >= 0 && (id.file != seen.file || id.writes < seen.writes ||
                                 (id.writes == seen.writes && id.mark != seen.mark)))
            refuseReplaced();
        seen.file = id.file;
        seen.writes = id.writes;
        seen.mark = id.mark;
    }

    [[noreturn]] void refuseReplaced() {
        seenFiles()[path].replaced = true;
        throw StoreError(replacedMessage(path));
    }

public:
    // Runs a step of the checks before a write. A file that no longer decrypts with
    // the key derived for it at open (every file has a salt of its own) was replaced
    // by another data.mdb, or damaged.
    template <typename Step> void checking(Step step) {
        try {
            step();
        } catch (const StoreError &) {
            if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_NOTADB)
                throw;
            const QString own = sqliteMessage(db);
            seenFiles()[path].replaced = true;
            throw StoreError(
                QStringLiteral(
                    "数据文件 %1 在程序运行时被替换或覆盖了（例如换成了另一个 data.mdb），"
                    "或者已损坏。为免把销售记进别的文件，程序不再写入它：请退出程序，"
                    "确认它是要用的文件后重新启动：%2")
                    .arg(path, own));
        }
    }

private:
    std::int64_t pendingMark = 0;
    std::chrono::steady_clock::time_point waitingSince;
};

namespace Store {

void setDataDirectory(const QString &directory) {
    dataDirectoryRef() = QDir(directory).absolutePath();
}

QString dataDirectory() {
    if (dataDirectoryRef().isEmpty())
        dataDirectoryRef() = QDir::currentPath();
    return dataDirectoryRef();
}

QString databasePath() {
    return QDir(dataDirectory()).filePath(QStringLiteral("data.mdb"));
}

int pollBusy(void *, int tries) {
    if (tries >= busyTimeoutMs / 2)
        return 0;
    ::usleep(2000);
    return 1;
}

void releaseSharedHandle() {
    cachedHandle().reset();
    seenFiles().clear();
}

} // namespace Store

// ---------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection() {
    for (Query *q : queries_)
        q->closeSilently();
}

void Connection::open() {
    if (handle_)
        return;
    const QString path = Store::databasePath();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw missingFile(path);
    std::shared_ptr<Handle> &cached = cachedHandle();
    if (!cached || cached->path != path || cached->dev != st.st_dev || cached->ino != st.st_ino) {
        auto fresh = std::make_shared<Handle>(path, st.st_dev, st.st_ino);
        fresh->openKeyed();
        cached = fresh;
    }
    handle_ = cached;
}

void Connection::close() {
    for (Query *q : queries_)
        q->closeSilently();
    handle_.reset();
}

Handle &Connection::handle() {
    open();
    return *handle_;
}

TableStamp Connection::tableStamp(const QString &table) {
    return handle().stamp(table);
}

sqlite3 *Connection::database() {
    return handle().db;
}

bool Connection::hasTable(const QString &table) {
    Handle &h = handle();
    Statement s = h.prepare(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        throw failure(h.db);
    return sqlite3_column_int(s.get(), 0) > 0;
}

void Connection::checkFile() {
    Handle &h = handle();
    h.checking([&h] { h.requireSameFile(); });
}

bool Connection::inTransaction() {
    return handle().transactionDepth > 0;
}

void Connection::writeStatement(const QString &table, const QString &sql,
                                const QStringList &parameters) {
    Handle &h = handle();
    if (h.transactionDepth == 0)
        throw StoreError(
            QStringLiteral("A write of the store's own needs a transaction: %1").arg(sql));
    Statement s = h.prepare(sql);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QByteArray utf8 = parameters[i].toUtf8();
        sqlite3_bind_text(s.get(), int(i) + 1, utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw failure(h.db);
    if (sqlite3_changes(h.db) > 0)
        h.noteWrite(table);
    wrote();
}

std::optional<QString> Connection::readValue(const QString &sql, const QStringList &parameters) {
    Handle &h = handle();
    Statement s = h.prepare(sql);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QByteArray utf8 = parameters[i].toUtf8();
        sqlite3_bind_text(s.get(), int(i) + 1, utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw failure(h.db);
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0)));
}

void Connection::attach(Query *query) {
    queries_.push_back(query);
}

void Connection::detach(Query *query) {
    std::erase(queries_, query);
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection &connection) {
    Handle &h = connection.handle();
    handle_ = connection.handle_;
    if (h.transactionDepth == 0) {
        h.requireFileInPlace();
        h.checking([&h] { h.exec("BEGIN IMMEDIATE"); });
        try {
            // With the lock held: nobody writes between this check and the writes.
            h.checking([&h] { h.requireSameFile(); });
        } catch (...) {
            sqlite3_exec(h.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        h.touched.clear();
        h.fileWritten = false;
        outer_ = true;
    }
    ++h.transactionDepth;
}

void Transaction::commit() {
    if (done_)
        return;
    if (outer_) {
        handle_->requireFileInPlace();
        const bool marked = handle_->fileWritten;
        if (marked)
            handle_->markWrite();
        handle_->exec("COMMIT");
        if (marked)
            handle_->writeCommitted();
        wrote();
    }
    done_ = true;
    --handle_->transactionDepth;
    if (outer_)
        handle_->touched.clear();
}

namespace {
// Rollbacks in progress: the signals they cause must not lead to reads.
thread_local int rollbacks = 0;
} // namespace

Transaction::~Transaction() {
    if (done_)
        return;
    --handle_->transactionDepth;
    if (!outer_)
        return;
    sqlite3_exec(handle_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // What the queries hold of the rolled-back writes is gone: read again, later. A
    // destructor may not fail, so nobody reads now.
    ++rollbacks;
    for (const QPointer<Query> &q : handle_->touched) {
        if (q)
            q->invalidate();
    }
    --rollbacks;
    handle_->touched.clear();
}

// ---------------------------------------------------------------------------
// Values

QString Value::toText() const {
    switch (type) {
    case Null:
        return {};
    case Integer:
        return QString::number(integer);
    case Real:
        return generalText(real);
    case Text:
        return text;
    }
    return {};
}

std::optional<double> Value::toDouble() const {
    switch (type) {
    case Null:
        return std::nullopt;
    case Integer:
        return double(integer);
    case Real:
        return real;
    case Text:
        try {
            return double(readNumber(text));
        } catch (const ConversionError &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The rows of a result, held compactly: one type byte and one 64-bit word per cell,
// text bytes in one arena.

struct Query::Rows {
    int columns = 0;
    QStringList names;
    bool keyed = false;
    std::vector<std::int64_t> rowIds;
    std::vector<std::uint8_t> types;
    std::vector<std::uint64_t> words;
    std::string arena;

    int count() const { return columns ? int(types.size() / size_t(columns)) : int(rowIds.size()); }

    static std::uint64_t textWord(std::size_t offset, std::size_t length) {
        return (std::uint64_t(offset) << 24) | std::uint64_t(length);
    }

    void storeCell(std::size_t at, sqlite3_stmt *s, int col) {
        switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER: {
            types[at] = Value::Integer;
            const std::int64_t v = sqlite3_column_int64(s, col);
            std::memcpy(&words[at], &v, sizeof v);
            break;
        }
        case SQLITE_FLOAT: {
            types[at] = Value::Real;
            const double v = sqlite3_column_double(s, col);
            std::memcpy(&words[at], &v, sizeof v);
            break;
        }
        case SQLITE_NULL:
            types[at] = Value::Null;
            words[at] = 0;
            break;
        default: {
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
            const std::size_t n = std::size_t(sqlite3_column_bytes(s, col));
            if (n >= (std::size_t(1) << 24))
                throw StoreError(QStringLiteral("A value of %1 bytes is too long to read").arg(n));
            types[at] = Value::Text;
            words[at] = textWord(arena.size(), n);
            arena.append(p ? p : "", n);
            break;
        }
        }
    }

    // Appends the current statement row.
    void add(sqlite3_stmt *s) {
        const int base = keyed ? 1 : 0;
        if (keyed)
            rowIds.push_back(sqlite3_column_int64(s, 0));
        const std::size_t at = types.size();
        types.resize(at + std::size_t(columns));
        words.resize(at + std::size_t(columns));
        for (int c = 0; c < columns; ++c)
            storeCell(at + std::size_t(c), s, c + base);
    }

    // Replaces row r with the current statement row.
    void replace(int r, sqlite3_stmt *s) {
        const int base = keyed ? 1 : 0;
        const std::size_t at = std::size_t(r) * std::size_t(columns);
        for (int c = 0; c < columns; ++c)
            storeCell(at + std::size_t(c), s, c + base);
    }

    // Appends a row of NULLs under no key (a row that could not be read).
    void addEmpty() {
        if (keyed)
            rowIds.push_back(0);
        types.resize(types.size() + std::size_t(columns), Value::Null);
        words.resize(words.size() + std::size_t(columns), 0);
    }

    void erase(int r) {
        const auto from = std::ptrdiff_t(r) * columns;
        types.erase(types.begin() + from, types.begin() + from + columns);
        words.erase(words.begin() + from, words.begin() + from + columns);
        if (keyed)
            rowIds.erase(rowIds.begin() + r);
    }

    Value value(int r, int c) const {
        const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
        Value v;
        v.type = Value::Type(types[at]);
        switch (v.type) {
        case Value::Integer:
            std::memcpy(&v.integer, &words[at], sizeof v.integer);
            break;
        case Value::Real:
            std::memcpy(&v.real, &words[at], sizeof v.real);
            break;
        case Value::Text: {
            const std::uint64_t w = words[at];
            v.text = QString::fromUtf8(arena.data() + (w >> 24), qsizetype(w & 0xffffff));
            break;
        }
        case Value::Null:
            break;
        }
        return v;
    }

    std::optional<double> number(int r, int c) const {
        const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
        switch (types[at]) {
        case Value::Real: {
            double d;
            std::memcpy(&d, &words[at], sizeof d);
            return d;
        }
        case Value::Integer: {
            std::int64_t i;
            std::memcpy(&i, &words[at], sizeof i);
            return double(i);
        }
        case Value::Null:
            return std::nullopt;
        default:
            return value(r, c).toDouble();
        }
    }
};

// ---------------------------------------------------------------------------
// A windowed result: how many rows, their sums, and the pages of rows looked at.
//
// Three kinds of text are read windowed:
// - "select * from T": the rows in key order (rowid);
// - "select * from T order by C [asc]": by C, rows of equal C in key order (what the
//   index on C gives); rows whose C is NULL come first, in key order;
// - anything else ("select * from T where ..."): one pass over the rows reads the
//   keys of those that match, in the text's order (key order when it has none), and
//   their sums.
// The first two keep no keys: a page at position p is read from the nearest page held
// (the rows after its last row, or before its first, with an OFFSET), or from either
// end of the list, so paging through the list in order reads each row once. Their
// count and sums are the kept totals of the receipts (ReceiptTotals), or one pass.
// Rows made after the result was taken (key above the last one then) are not listed.
//
// A row deleted by another program after the result was taken is missing from the
// pages read later: the rows after it move up by one, and the last position reads as
// an empty row that cannot be deleted, until the list is read again.

namespace {
constexpr int pageRows = 64;
constexpr int onwardRows = 2048;
constexpr std::size_t pagesHeld = 8;
} // namespace

struct Query::Window {
    enum class Order { RowId, Column, Keys };
    Order order = Order::RowId;
    QString table;
    int columns = 0;
    QString column;             // Order::Column
    int columnField = -1;       // its field index in the rows
    std::int64_t lastRowId = 0; // RowId and Column: the highest key listed
    int nulls = 0;              // Column: rows whose column is NULL, listed first
    // Keys: every row's key, in order. In blocks, not one array: growing copies
    // nothing, so a long list never holds more than about 8 bytes a row.
    std::deque<std::int64_t> keys;
    int count = 0;
    QHash<int, FixedSum> sums; // by field index

    struct Page {
        int first = 0;
        Rows rows;
        std::uint64_t used = 0;
        int last() const { return first + rows.count() - 1; }
        bool holds(int position) const { return position >= first && position <= last(); }
    };
    std::vector<Page> pages;
    std::uint64_t clock = 0;

    // The page holding `position`, read when no held page has it.
    const Page &page(Handle &h, int position);

private:
    void readOrdered(Handle &h, int first, int last, Rows &rows);
    void readNulls(Handle &h, int first, int last, Rows &rows);
    void readKeys(Handle &h, int first, int last, Rows &rows);
};

// ---------------------------------------------------------------------------
// Query

namespace {

// "select * from T rest": the table T (of the schema), or empty.
QString selectAllTable(const QString &sql) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch() || !Schema::table(m.captured(1)))
        return {};
    return m.captured(1);
}

QString keyedSql(const QString &sql, const QString &table) {
    // Insert the row key in front of the table's own columns.
    static const QRegularExpression re(QStringLiteral(R"(^\s*select\s+\*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    const QRegularExpressionMatch m = re.match(sql);
    out.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("SELECT %1.rowid AS \"%2\", %1.*").arg(table, "$rowid"));
    return out;
}

void bindAll(sqlite3_stmt *s, const QStringList &params, sqlite3 *db) {
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray utf8 = params[i].toUtf8();
        if (sqlite3_bind_text(s, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            throw failure(db);
    }
}

void bindValue(sqlite3_stmt *s, int index, const Value &v, sqlite3 *db) {
    int rc = SQLITE_OK;
    switch (v.type) {
    case Value::Null:
        rc = sqlite3_bind_null(s, index);
        break;
    case Value::Integer:
        rc = sqlite3_bind_int64(s, index, v.integer);
        break;
    case Value::Real:
        rc = sqlite3_bind_double(s, index, v.real);
        break;
    case Value::Text: {
        const QByteArray utf8 = v.text.toUtf8();
        rc = sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        throw failure(db);
}

QString quoted(const QString &name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// "select * from T" or "select * from T order by C [asc]" (C a column of T): the
// order by, empty for the first; nullopt for any other text.
std::optional<QString> plainOrder(const QString &sql, const QString &table) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\s*)"
                       R"((?:order\s+by\s+("[^"]+"|[^\s"]+)(?:\s+asc)?\s*)?;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch() || m.captured(1).compare(table, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString column = m.captured(2);
    if (column.startsWith(QLatin1Char('"')))
        column = column.mid(1, column.size() - 2);
    if (column.isEmpty())
        return QString();
    const Schema::Table *t = Schema::table(table);
    if (!t || !Schema::column(*t, column))
        return std::nullopt;
    return column;
}

// The text of a "select * from T ..." with the select list replaced: the key and the
// fields given, in key order when the text has no order of its own.
QString scanSql(const QString &sql, const QString &table, const QStringList &fields) {
    static const QRegularExpression select(QStringLiteral(R"(^\s*select\s+\*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList list = {table + QStringLiteral(".rowid")};
    for (const QString &f : fields)
        list << quoted(f);
    QString out = sql.trimmed();
    if (out.endsWith(QLatin1Char(';')))
        out.chop(1);
    const QRegularExpressionMatch m = select.match(out);
    out.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")));
    if (!orderBy.match(out).hasMatch())
        out += QStringLiteral(" ORDER BY %1.rowid").arg(table);
    return out;
}

} // namespace

namespace {

// Reads made together see one state of the file: a read transaction of their own
// when no transaction is open (otherwise the one open already holds the file still).
class ReadTogether {
public:
    explicit ReadTogether(sqlite3 *db) : db_(db) {
        if (sqlite3_get_autocommit(db)) {
            if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw failure(db);
            open_ = true;
        }
    }
    ~ReadTogether() {
        // Nothing was written: ending it only lets go of the file.
        if (open_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTogether(const ReadTogether &) = delete;
    ReadTogether &operator=(const ReadTogether &) = delete;

private:
    sqlite3 *db_;
    bool open_ = false;
};

std::int64_t scalar(Handle &h, const QString &sql, std::optional<std::int64_t> bound = {}) {
    Statement s = h.prepare(sql);
    if (bound)
        sqlite3_bind_int64(s.get(), 1, *bound);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        throw failure(h.db);
    return sqlite3_column_int64(s.get(), 0);
}

int rowCountOf(std::int64_t n) {
    if (n > std::numeric_limits<int>::max())
        throw StoreError(QStringLiteral("The list has too many rows: %1").arg(n));
    return int(n);
}

} // namespace

const Query::Window::Page &Query::Window::page(Handle &h, int position) {
    for (Page &p : pages) {
        if (p.holds(position)) {
            p.used = ++clock;
            return p;
        }
    }
    Page p;
    p.first = position - position % pageRows;
    // Read straight on from a held page (an export walking the list): a long page,
    // so that walking the list costs few statements.
    const bool onward = std::any_of(pages.begin(), pages.end(),
                                    [&p](const Page &held) { return held.last() == p.first - 1; });
    const int last = std::min(count, p.first + (onward ? onwardRows : pageRows)) - 1;
    p.rows.keyed = true;
    p.rows.columns = columns;
    {
        ReadTogether together(h.db);
        if (order == Order::Keys) {
            readKeys(h, p.first, last, p.rows);
        } else if (order == Order::Column && p.first < nulls) {
            readNulls(h, p.first, std::min(last, nulls - 1), p.rows);
            if (last >= nulls)
                readOrdered(h, nulls, last, p.rows);
        } else {
            readOrdered(h, p.first, last, p.rows);
        }
    }
    // Rows deleted meanwhile by another program.
    while (p.rows.count() < last - p.first + 1)
        p.rows.addEmpty();
    p.used = ++clock;
    if (pages.size() >= pagesHeld) {
        const auto oldest =
            std::min_element(pages.begin(), pages.end(),
                             [](const Page &a, const Page &b) { return a.used < b.used; });
        pages.erase(oldest);
    }
    pages.push_back(std::move(p));
    return pages.back();
}

void Query::Window::readKeys(Handle &h, int first, int last, Rows &rows) {
    Statement s = h.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid = ?").arg(table));
    for (int r = first; r <= last; ++r) {
        sqlite3_reset(s.get());
        sqlite3_bind_int64(s.get(), 1, keys[std::size_t(r)]);
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW)
            rows.add(s.get());
        else if (rc == SQLITE_DONE)
            rows.addEmpty(); // deleted by another program meanwhile
        else
            throw failure(h.db);
    }
}

void Query::Window::readNulls(Handle &h, int first, int last, Rows &rows) {
    Statement s =
        h.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE %2 IS NULL AND rowid <= ? "
                                 "ORDER BY rowid LIMIT ? OFFSET ?")
                      .arg(table, quoted(column)));
    sqlite3_bind_int64(s.get(), 1, lastRowId);
    sqlite3_bind_int(s.get(), 2, last - first + 1);
    sqlite3_bind_int(s.get(), 3, first);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        rows.add(s.get());
    if (rc != SQLITE_DONE)
        throw failure(h.db);
}

// Positions first..last of the ordered part of the list (all of it in key order; the
// rows whose column is not NULL in column order), read from the nearest known row.
void Query::Window::readOrdered(Handle &h, int first, int last, Rows &rows) {
    const bool byColumn = order == Order::Column;
    const int start = byColumn ? nulls : 0;
    // A known row: its position and where in which page it is.
    struct Known {
        int position;
        const Rows *rows;
        int row;
    };
    std::optional<Known> below, above;
    for (const Page &p : pages) {
        const int pLast = p.last();
        if (pLast < first && pLast >= start && p.rows.rowIds.back() > 0 &&
            (!below || pLast > below->position))
            below = Known{pLast, &p.rows, p.rows.count() - 1};
        if (p.first > last && p.first >= start && p.rows.rowIds.front() > 0 &&
            (!above || p.first < above->position))
            above = Known{p.first, &p.rows, 0};
    }
    const int fromBelow = first - (below ? below->position : start - 1) - 1;
    const int fromAbove = (above ? above->position : count) - last - 1;
    const QString key =
        byColumn ? quoted(column) + QStringLiteral(", rowid") : QStringLiteral("rowid");
    const QString keyDesc = byColumn ? quoted(column) + QStringLiteral(" DESC, rowid DESC")
                                     : QStringLiteral("rowid DESC");
    const QString notNull =
        byColumn ? quoted(column) + QStringLiteral(" IS NOT NULL AND ") : QString();

    // The condition "after (or from) a known row", and its bindings.
    auto after = [&](const char *op) {
        if (byColumn)
            return QStringLiteral("(%1) %2 (?, ?) AND ").arg(key, QLatin1String(op));
        return QStringLiteral("rowid %1 ? AND ").arg(QLatin1String(op));
    };
    auto bindKnown = [&](sqlite3_stmt *s, int &index, const Known &k) {
        if (byColumn)
            bindValue(s, index++, k.rows->value(k.row, columnField), h.db);
        sqlite3_bind_int64(s, index++, k.rows->rowIds[std::size_t(k.row)]);
    };

    const std::optional<Known> &from = below;
    const int offset = fromBelow;
    if (fromAbove < fromBelow) {
        // Find the first row of the range counting back from above, then read on.
        QString where = above ? after("<") : notNull;
        Statement s = h.prepare(
            QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3rowid <= ? "
                           "ORDER BY %4 LIMIT 1 OFFSET ?")
                .arg(byColumn ? quoted(column) : QStringLiteral("rowid"), table, where, keyDesc));
        int index = 1;
        if (above)
            bindKnown(s.get(), index, *above);
        sqlite3_bind_int64(s.get(), index++, lastRowId);
        sqlite3_bind_int(s.get(), index++, fromAbove + (last - first));
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE)
            return; // deleted meanwhile: the page reads empty
        if (rc != SQLITE_ROW)
            throw failure(h.db);
        Rows one;
        one.keyed = true;
        one.columns = 1;
        one.add(s.get());
        // Read from that row on: the condition below takes ">=" with this row.
        Statement read = h.prepare(
            QStringLiteral("SELECT rowid, * FROM %1 WHERE %2rowid <= ? ORDER BY %3 LIMIT ?")
                .arg(table, after(">="), key));
        index = 1;
        if (byColumn)
            bindValue(read.get(), index++, one.value(0, 0), h.db);
        sqlite3_bind_int64(read.get(), index++, one.rowIds[0]);
        sqlite3_bind_int64(read.get(), index++, lastRowId);
        sqlite3_bind_int(read.get(), index++, last - first + 1);
        int step;
        while ((step = sqlite3_step(read.get())) == SQLITE_ROW)
            rows.add(read.get());
        if (step != SQLITE_DONE)
            throw failure(h.db);
        return;
    }
    const QString where = from ? after(">") : notNull;
    Statement s = h.prepare(
        QStringLiteral("SELECT rowid, * FROM %1 WHERE %2rowid <= ? ORDER BY %3 LIMIT ? OFFSET ?")
            .arg(table, where, key));
    int index = 1;
    if (from)
        bindKnown(s.get(), index, *from);
    sqlite3_bind_int64(s.get(), index++, lastRowId);
    sqlite3_bind_int(s.get(), index++, last - first + 1);
    sqlite3_bind_int(s.get(), index++, offset);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        rows.add(s.get());
    if (rc != SQLITE_DONE)
        throw failure(h.db);
}

void Query::setWindowed(bool on) {
    if (windowed_ == on)
        return;
    close();
    windowed_ = on;
}

void Query::setSummedFields(const QStringList &fields) {
    summedFields_ = fields;
}

void Query::fetchWindow() {
    Handle &h = connection_.handle();
    auto w = std::make_unique<Window>();
    w->table = table_;
    w->columns = int(bufferNames_.size());
    // The fields to sum, by index, each once.
    std::vector<int> summed;
    for (const QString &name : summedFields_) {
        const int field = columnFor(name);
        if (field >= 0 && std::find(summed.begin(), summed.end(), field) == summed.end())
            summed.push_back(field);
    }
    std::optional<ReceiptTotals::Totals> counted; // counted here: kept for the next reader
    {
        ReadTogether together(h.db);
        const std::optional<QString> order = plainOrder(sql_, table_);
        if (order) {
            w->order = order->isEmpty() ? Window::Order::RowId : Window::Order::Column;
            w->column = *order;
            w->columnField = order->isEmpty() ? -1 : columnFor(*order);
            const QString all = QStringLiteral(" FROM %1 WHERE rowid <= ?").arg(table_);
            w->lastRowId =
                scalar(h, QStringLiteral("SELECT ifnull(max(rowid), 0) FROM %1").arg(table_));
            if (ReceiptTotals::keeps(table_)) {
                std::optional<ReceiptTotals::Totals> totals = ReceiptTotals::read(h.db);
                if (!totals) {
                    totals = ReceiptTotals::count(h.db);
                    // A file without the table (opened while it could not be added)
                    // has nowhere to keep them.
                    if (ReceiptTotals::present(h.db))
                        counted = totals;
                }
                w->count = rowCountOf(totals->rows);
                for (std::size_t i = 0; i < 3; ++i) {
                    const int field = columnFor(ReceiptTotals::fields()[qsizetype(i)]);
                    if (field >= 0)
                        w->sums.insert(field, totals->sums[i]);
                }
            } else {
                w->count =
                    rowCountOf(scalar(h, QStringLiteral("SELECT count(*)") + all, w->lastRowId));
            }
            // Sums not kept: one pass over the rows.
            std::erase_if(summed, [&w](int field) { return w->sums.contains(field); });
            if (!summed.empty()) {
                QStringList names;
                for (const int field : summed)
                    names << quoted(bufferNames_[field]);
                Statement s =
                    h.prepare(QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + all);
                sqlite3_bind_int64(s.get(), 1, w->lastRowId);
                std::vector<FixedSum> sums(summed.size());
                int rc;
                while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
                    for (std::size_t i = 0; i < summed.size(); ++i) {
                        if (const std::optional<double> v =
                                ReceiptTotals::numberOf(s.get(), int(i)))
                            sums[i].add(*v);
                    }
                }
                if (rc != SQLITE_DONE)
                    throw failure(h.db);
                for (std::size_t i = 0; i < summed.size(); ++i)
                    w->sums.insert(summed[i], sums[i]);
            }
            if (w->order == Window::Order::Column)
                w->nulls = rowCountOf(
                    scalar(h,
                           QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL AND rowid <= ?")
                               .arg(table_, quoted(w->column)),
                           w->lastRowId));
        } else {
            // One pass: the keys of the matching rows and their sums.
            w->order = Window::Order::Keys;
            QStringList names;
            for (const int field : summed)
                names << bufferNames_[field];
            Statement s = h.prepare(scanSql(sql_, table_, names));
            bindAll(s.get(), parameters_, h.db);
            std::vector<FixedSum> sums(summed.size());
            int rc;
            while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
                w->keys.push_back(sqlite3_column_int64(s.get(), 0));
                for (std::size_t i = 0; i < summed.size(); ++i) {
                    if (const std::optional<double> v =
                            ReceiptTotals::numberOf(s.get(), int(i) + 1))
                        sums[i].add(*v);
                }
            }
            if (rc != SQLITE_DONE)
                throw failure(h.db);
            w->count = rowCountOf(std::int64_t(w->keys.size()));
            for (std::size_t i = 0; i < summed.size(); ++i)
                w->sums.insert(summed[i], sums[i]);
        }
    }
    if (counted) {
        // Only speed depends on storing them: a file that cannot take them now (locked
        // by another till, say) is counted again next time.
        try {
            Transaction transaction(connection_);
            ReceiptTotals::store(h.db, *counted);
            transaction.commit();
        } catch (const StoreError &) {
        }
    }
    window_ = std::move(w);
    current_ = window_->count > 0 ? 0 : -1;
    pastEnd_ = false;
}

int Query::rowCount() const {
    return window_ ? window_->count : rows_->count();
}

Value Query::cell(int row, int field) {
    if (rows_)
        return rows_->value(row, field);
    const Window::Page &p = window_->page(connection_.handle(), row);
    return p.rows.value(row - p.first, field);
}

std::optional<double> Query::cellNumber(int row, int field) {
    if (rows_)
        return rows_->number(row, field);
    const Window::Page &p = window_->page(connection_.handle(), row);
    return p.rows.number(row - p.first, field);
}

std::int64_t Query::rowIdAt(int row) {
    if (rows_)
        return rows_->rowIds[std::size_t(row)];
    const Window::Page &p = window_->page(connection_.handle(), row);
    return p.rows.rowIds[std::size_t(row - p.first)];
}

void Query::forgetRows() {
    rows_.reset();
    window_.reset();
    sums_.clear();
}

void Query::requireEditable() const {
    // A windowed "select * from T" is read windowed, never whole.
    if (table_.isEmpty() || windowed_)
        throw StoreError(QStringLiteral("The query cannot be edited: %1").arg(sql_));
}

FixedSum Query::columnSum(int field) {
    ensureFetched();
    if (field < 0 || field >= bufferNames_.size())
        return {};
    if (window_) {
        if (const auto it = window_->sums.constFind(field); it != window_->sums.constEnd())
            return *it;
        // Not asked for before the rows were read: every page, once.
        FixedSum sum;
        for (int r = 0; r < window_->count; ++r) {
            if (const std::optional<double> v = cellNumber(r, field))
                sum.add(*v);
        }
        window_->sums.insert(field, sum);
        return sum;
    }
    if (sums_.size() != std::size_t(bufferNames_.size()))
        sums_.assign(std::size_t(bufferNames_.size()), std::nullopt);
    std::optional<FixedSum> &sum = sums_[std::size_t(field)];
    if (!sum) {
        sum.emplace();
        for (int r = 0; r < rows_->count(); ++r) {
            if (const std::optional<double> v = rows_->number(r, field))
                sum->add(*v);
        }
    }
    return *sum;
}

Query::Query(Connection &connection, QObject *parent) : QObject(parent), connection_(connection) {
    connection_.attach(this);
}

Query::~Query() {
    connection_.detach(this);
}

void Query::reportFailure(std::exception_ptr error) {
    if (!slotFailure_)
        slotFailure_ = std::move(error);
}

bool Query::readsAllowed() {
    return rollbacks == 0 && std::uncaught_exceptions() == 0;
}

template <typename Emission> void Query::notify(Emission emission) {
    const std::exception_ptr outer = std::exchange(slotFailure_, nullptr);
    emission();
    std::exception_ptr failure = std::exchange(slotFailure_, outer);
    if (failure && readsAllowed())
        std::rethrow_exception(failure);
}

void Query::setSql(const QString &sql, const QStringList &parameters) {
    close();
    sql_ = sql;
    parameters_ = parameters;
    table_ = selectAllTable(sql);
}

void Query::open() {
    if (open_)
        return;
    Handle &h = connection_.handle();
    if (!table_.isEmpty())
        h.checkTable(*Schema::table(table_));
    // Prepare now so that a bad statement fails at open; the rows are read later.
    Statement s = h.prepare(table_.isEmpty() ? sql_ : keyedSql(sql_, table_));
    auto rows = std::make_unique<Rows>();
    rows->keyed = !table_.isEmpty();
    const int n = sqlite3_column_count(s.get());
    for (int c = rows->keyed ? 1 : 0; c < n; ++c)
        rows->names << QString::fromUtf8(sqlite3_column_name(s.get(), c));
    rows->columns = int(rows->names.size());
    bufferNames_ = rows->names;
    open_ = true;
    forgetRows();
    current_ = -1;
    pastEnd_ = false;
    state_ = State::Browse;
    detachedRowId_.reset();
    notify([this] { emit resultReset(); });
}

void Query::close() {
    if (!open_)
        return;
    closeSilently();
}

void Query::closeSilently() {
    const bool was = open_;
    open_ = false;
    forgetRows();
    current_ = -1;
    pastEnd_ = false;
    state_ = State::Browse;
    detachedRowId_.reset();
    if (was)
        notify([this] { emit resultReset(); });
}

void Query::reopen() {
    close();
    open();
}

void Query::invalidate() {
    if (!open_)
        return;
    forgetRows();
    current_ = -1;
    pastEnd_ = false;
    state_ = State::Browse;
    detachedRowId_.reset();
    notify([this] { emit resultReset(); });
}

void Query::requireOpen() const {
    if (!open_)
        throw StoreError(QStringLiteral("Operation not allowed when the object is closed."));
}

void Query::ensureFetched() {
    requireOpen();
    if (fetched())
        return;
    if (windowed_ && !table_.isEmpty())
        fetchWindow();
    else
        fetch();
}

void Query::fetch() {
    Handle &h = connection_.handle();
    Statement s = h.prepare(table_.isEmpty() ? sql_ : keyedSql(sql_, table_));
    bindAll(s.get(), parameters_, h.db);
    auto rows = std::make_unique<Rows>();
    rows->keyed = !table_.isEmpty();
    const int n = sqlite3_column_count(s.get());
    for (int c = rows->keyed ? 1 : 0; c < n; ++c)
        rows->names << QString::fromUtf8(sqlite3_column_name(s.get(), c));
    rows->columns = int(rows->names.size());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        rows->add(s.get());
    if (rc != SQLITE_DONE)
        throw failure(h.db);
    rows_ = std::move(rows);
    bufferNames_ = rows_->names;
    current_ = rows_->count() > 0 ? 0 : -1;
    pastEnd_ = false;
    if (detachedRowId_) {
        // The row posted before the rows were read stays the current one.
        for (int r = rows_->count() - 1; r >= 0; --r) {
            if (rows_->rowIds[size_t(r)] == *detachedRowId_) {
                current_ = r;
                break;
            }
        }
        detachedRowId_.reset();
    }
}

int Query::recordCount() {
    ensureFetched();
    return rowCount();
}

int Query::recNo() {
    ensureFetched();
    return current_ + 1;
}

bool Query::eof() {
    ensureFetched();
    return rowCount() == 0 || pastEnd_;
}

void Query::setCurrent(int row) {
    const int before = current_;
    current_ = row;
    pastEnd_ = false;
    if (before != current_)
        notify([this] { emit currentChanged(current_); });
}

void Query::first() {
    ensureFetched();
    setCurrent(rowCount() > 0 ? 0 : -1);
}

void Query::last() {
    ensureFetched();
    setCurrent(rowCount() - 1);
}

void Query::next() {
    ensureFetched();
    if (current_ + 1 < rowCount())
        setCurrent(current_ + 1);
    else
        pastEnd_ = true;
}

void Query::prior() {
    ensureFetched();
    if (current_ > 0)
        setCurrent(current_ - 1);
}

void Query::moveTo(int row) {
    ensureFetched();
    if (row < 0 || row >= rowCount())
        return;
    setCurrent(row);
}

QStringList Query::fieldNames() {
    requireOpen();
    return bufferNames_;
}

int Query::fieldIndex(const QString &name) {
    requireOpen();
    return columnFor(name);
}

int Query::columnFor(const QString &name) const {
    for (int i = 0; i < bufferNames_.size(); ++i) {
        if (bufferNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Query::currentIndexForRead() {
    ensureFetched();
    return current_;
}

QString Query::fieldText(const QString &name) {
    requireOpen();
    const int c = columnFor(name);
    if (c < 0)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(name));
    if (state_ != State::Browse)
        return buffer_[size_t(c)].toText();
    if (!rows_ && detachedRowId_)
        return detachedRow_[size_t(c)].toText();
    const int r = currentIndexForRead();
    if (r < 0)
        return {};
    return cell(r, c).toText();
}

std::optional<double> Query::fieldNumber(const QString &name) {
    requireOpen();
    const int c = columnFor(name);
    if (c < 0)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(name));
    if (state_ != State::Browse)
        return buffer_[size_t(c)].toDouble();
    if (!rows_ && detachedRowId_)
        return detachedRow_[size_t(c)].toDouble();
    const int r = currentIndexForRead();
    if (r < 0)
        return std::nullopt;
    return cellNumber(r, c);
}

Value Query::value(int row, int field) {
    ensureFetched();
    return cell(row, field);
}

QString Query::text(int row, int field) {
    return value(row, field).toText();
}

std::optional<double> Query::number(int row, int field) {
    ensureFetched();
    return cellNumber(row, field);
}

void Query::edit() {
    requireOpen();
    requireEditable();
    if (state_ != State::Browse)
        return;
    ensureFetched();
    if (current_ < 0) {
        append();
        return;
    }
    buffer_.clear();
    for (int c = 0; c < rows_->columns; ++c)
        buffer_.push_back(rows_->value(current_, c));
    dirty_.assign(buffer_.size(), false);
    state_ = State::Edit;
}

void Query::append() {
    requireOpen();
    requireEditable();
    if (state_ != State::Browse)
        cancel();
    buffer_.assign(size_t(bufferNames_.size()), Value{});
    dirty_.assign(buffer_.size(), false);
    state_ = State::Insert;
}

void Query::cancel() {
    state_ = State::Browse;
    buffer_.clear();
    dirty_.clear();
}

namespace {

// The value a text gives in a column (nullptr: a column outside the schema, kept as
// text). Throws StoreError when it is no value for the column.
Value columnValue(const Schema::Column *column, const QString &fieldName, const QString &text) {
    Value v;
    if (column && column->kind == Schema::Kind::Key) {
        throw StoreError(QStringLiteral("Field '%1' cannot be modified").arg(fieldName));
    } else if (column && column->kind == Schema::Kind::Number) {
        if (!text.isEmpty()) {
            try {
                v.real = double(readNumber(text));
            } catch (const ConversionError &) {
                v.real = std::numeric_limits<double>::quiet_NaN();
            }
            // A number too large for the column (such as "1e999") is refused as a
            // non-number is, rather than kept as infinity.
            if (!std::isfinite(v.real))
                throw StoreError(
                    QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                        .arg(text, fieldName));
            // Every number column holds amounts of a sale (prices, quantities, amounts,
            // totals), which the totals add up: one they cannot hold is refused, never
            // wrapped round. A sum of several that leaves the range is for
            // checkLineFits() (Recording.h) to refuse.
            if (!FixedSum::holds(v.real))
                throw StoreError(outOfRangeMessage(fieldName, text.trimmed()));
            v.type = Value::Real;
        }
    } else {
        if (column && column->width > 0) {
            const qsizetype length = text.toUcs4().size();
            if (length > column->width)
                throw StoreError(
                    QStringLiteral("“%1”最多只能保存 %2 个字符，输入的内容有 %3 个字符")
                        .arg(fieldName)
                        .arg(column->width)
                        .arg(length));
        }
        v.type = Value::Text;
        v.text = text;
    }
    return v;
}

} // namespace

void checkFieldValue(const QString &table, const QString &field, const QString &text) {
    const Schema::Table *t = Schema::table(table);
    const Schema::Column *column = t ? Schema::column(*t, field) : nullptr;
    if (!column)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(field));
    columnValue(column, QString::fromUtf8(column->name), text);
}

void Query::setField(const QString &name, const QString &text) {
    requireOpen();
    if (state_ == State::Browse)
        throw StoreError(QStringLiteral("Dataset not in edit or insert mode"));
    const int c = columnFor(name);
    if (c < 0)
        throw StoreError(QStringLiteral("Field '%1' not found").arg(name));
    const QString fieldName = bufferNames_[c];
    const Schema::Table *table = Schema::table(table_);
    const Schema::Column *column = table ? Schema::column(*table, fieldName) : nullptr;
    buffer_[size_t(c)] = columnValue(column, fieldName, text);
    dirty_[size_t(c)] = true;
}

std::int64_t Query::currentRowId() {
    if (!rows_ && detachedRowId_)
        return *detachedRowId_;
    ensureFetched();
    return rowIdAt(current_);
}

void Query::post() {
    requireOpen();
    if (state_ == State::Browse)
        return;
    Handle &h = connection_.handle();
    // A write to the file outside a transaction is one of its own; a write of this
    // till's own sale (in memory) checks the file as any write does.
    std::optional<Transaction> implicit;
    if (h.transactionDepth == 0) {
        if (isPerTill(table_))
            h.checking([&h] { h.requireSameFile(); });
        else
            implicit.emplace(connection_);
    }
    QStringList columns;
    std::vector<const Value *> values;
    for (size_t c = 0; c < buffer_.size(); ++c) {
        if (dirty_[c]) {
            columns << quoted(bufferNames_[qsizetype(c)]);
            values.push_back(&buffer_[c]);
        }
    }
    std::int64_t rowId = 0;
    if (state_ == State::Insert) {
        QString sql;
        if (columns.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_);
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table_, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        Statement s = h.prepare(sql);
        for (size_t i = 0; i < values.size(); ++i)
            bindValue(s.get(), int(i) + 1, *values[i], h.db);
        if (sqlite3_step(s.get()) != SQLITE_DONE)
            throw failure(h.db);
        rowId = sqlite3_last_insert_rowid(h.db);
        h.noteWrite(table_);
        wrote();
        if (ReceiptTotals::keeps(table_))
            ReceiptTotals::keep(h.db, std::nullopt, ReceiptTotals::rowValues(h.db, rowId));
    } else {
        rowId = currentRowId();
        if (!columns.isEmpty()) {
            QStringList sets;
            for (const QString &c : columns)
                sets << c + QStringLiteral("=?");
            std::optional<ReceiptTotals::RowValues> before;
            if (ReceiptTotals::keeps(table_))
                before = ReceiptTotals::rowValues(h.db, rowId);
            Statement s = h.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                        .arg(table_, sets.join(QLatin1Char(','))));
            for (size_t i = 0; i < values.size(); ++i)
                bindValue(s.get(), int(i) + 1, *values[i], h.db);
            sqlite3_bind_int64(s.get(), int(values.size()) + 1, rowId);
            if (sqlite3_step(s.get()) != SQLITE_DONE)
                throw failure(h.db);
            h.noteWrite(table_);
            wrote();
            if (before)
                ReceiptTotals::keep(h.db, before, ReceiptTotals::rowValues(h.db, rowId));
        }
    }
    if (h.transactionDepth > 0)
        h.touched.emplace_back(this);
    if (implicit)
        implicit->commit();
    const bool inserted = state_ == State::Insert;
    cancel();
    sums_.clear();

    // Read the row back as the file holds it (key, conversions).
    Statement s = h.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(table_));
    sqlite3_bind_int64(s.get(), 1, rowId);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        throw failure(h.db);
    if (!rows_) {
        if (inserted) {
            Rows one;
            one.keyed = true;
            one.columns = int(bufferNames_.size());
            one.add(s.get());
            detachedRow_.clear();
            for (int c = 0; c < one.columns; ++c)
                detachedRow_.push_back(one.value(0, c));
            detachedRowId_ = rowId;
        } else if (detachedRowId_) {
            Rows one;
            one.keyed = true;
            one.columns = int(bufferNames_.size());
            one.add(s.get());
            for (int c = 0; c < one.columns; ++c)
                detachedRow_[size_t(c)] = one.value(0, c);
        }
        return;
    }
    if (inserted) {
        rows_->add(s.get());
        const int row = rows_->count() - 1;
        notify([this, row] { emit rowInserted(row); });
        setCurrent(row);
    } else {
        rows_->replace(current_, s.get());
        notify([this] { emit rowChanged(current_); });
    }
}

void Query::remove() {
    requireOpen();
    if (table_.isEmpty())
        throw StoreError(QStringLiteral("The query cannot be edited: %1").arg(sql_));
    if (state_ != State::Browse)
        cancel();
    ensureFetched();
    const std::int64_t rowId = current_ < 0 ? 0 : rowIdAt(current_);
    if (rowId <= 0)
        throw StoreError(QStringLiteral("Either BOF or EOF is True, or the current record has "
                                        "been deleted."));
    // What the sums of a windowed list lose with the row.
    std::vector<std::pair<int, std::optional<double>>> removedValues;
    if (window_) {
        for (auto it = window_->sums.cbegin(); it != window_->sums.cend(); ++it)
            removedValues.emplace_back(it.key(), cellNumber(current_, it.key()));
    }
    Handle &h = connection_.handle();
    std::optional<Transaction> implicit;
    if (h.transactionDepth == 0) {
        if (isPerTill(table_))
            h.checking([&h] { h.requireSameFile(); });
        else
            implicit.emplace(connection_);
    }
    std::optional<ReceiptTotals::RowValues> before;
    if (ReceiptTotals::keeps(table_))
        before = ReceiptTotals::rowValues(h.db, rowId);
    Statement s = h.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table_));
    sqlite3_bind_int64(s.get(), 1, rowId);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw failure(h.db);
    h.noteWrite(table_);
    wrote();
    if (before)
        ReceiptTotals::keep(h.db, before, std::nullopt);
    if (h.transactionDepth > 0)
        h.touched.emplace_back(this);
    if (implicit)
        implicit->commit();
    const int removed = current_;
    if (window_) {
        Window &w = *window_;
        for (const auto &[field, value] : removedValues) {
            if (value)
                w.sums[field].remove(*value);
        }
        if (w.order == Window::Order::Keys)
            w.keys.erase(w.keys.begin() + removed);
        if (w.order == Window::Order::Column && removed < w.nulls)
            --w.nulls;
        --w.count;
        for (Window::Page &p : w.pages) {
            if (p.holds(removed))
                p.rows.erase(removed - p.first);
            else if (p.first > removed)
                --p.first;
        }
        std::erase_if(w.pages, [](const Window::Page &p) { return p.rows.count() == 0; });
    } else {
        rows_->erase(removed);
        sums_.clear();
    }
    // The current row is within the list again before anybody hears of the removal: a
    // listener's failure is passed on, and the row is gone whatever it does.
    const int count = rowCount();
    current_ = removed < count ? removed : count - 1;
    pastEnd_ = false;
    notify([this, removed] { emit rowRemoved(removed); });
    notify([this] { emit currentChanged(current_); });
}
