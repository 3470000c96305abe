#include "SqliteEngine.h"

#include "Database.h"
#include "Handle.h"
#include "Schema.h"
#include "SqlFunctions.h"
#include "Sqlite.h"
#include "SqliteSchema.h"
#include "SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Sqlite {

namespace {

StoreError missingFile(const QString &path) {
    return StoreError::of(StoreError::Kind::Missing,
                          QStringLiteral("Could not find file '%1'.").arg(path));
}

} // namespace

int pollBusy(void *, int tries) {
    if (tries >= Store::busyTimeoutMs / 2)
        return 0;
    ::usleep(2000);
    return 1;
}

std::unique_ptr<Engine> Engine::open(const QString &path, Store::EngineUse use) {
    auto engine = std::make_unique<Engine>(Passkey{}, path);
    if (use == Store::EngineUse::Worker) {
        engine->openForWorker();
        return engine;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw missingFile(path);
    engine->guard_.emplace(path, st.st_dev, st.st_ino);
    engine->openForTill();
    return engine;
}

bool Engine::isDatabaseOf(const QString &directory) {
    const QString path = QDir(directory).filePath(QStringLiteral("data.mdb"));
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw missingFile(path);
    return guard_ ? guard_->guards(path, st.st_dev, st.st_ino) : path == path_;
}

void Engine::openForTill() {
    guard_->refuseForeignLog();
    // Leaving the write-ahead log needs the file to itself: another copy starting at the
    // same moment holds it open; both let go and try again.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Store::busyTimeoutMs);
    while (true) {
        openOnce();
        if (rollbackJournal())
            break;
        db_.reset();
        if (std::chrono::steady_clock::now() > deadline)
            throw StoreError::of(
                StoreError::Kind::Locked,
                QStringLiteral("另一个程序正以旧的方式（data.mdb-wal）使用数据文件 %1，本程序"
                               "无法改用新的方式保存。请先关闭旧版本的程序后再试")
                    .arg(path_));
        QThread::msleep(20 + QRandomGenerator::global()->bounded(100));
    }
    registerSqlFunctions(db());
    const int version = schemaVersionOf(db());
    // A file a newer program has changed is only read: it may hold what this one does
    // not know how to keep right.
    if (version > schemaVersion)
        newer_ = version;
    else
        requireWritable();
    exec(db(), "PRAGMA synchronous=FULL");
    // This till's own current sale, in memory: nothing of it reaches a disk.
    exec(db(), "PRAGMA temp_store=MEMORY");
    for (const Schema::Table &t : Schema::tables()) {
        if (t.perTill)
            exec(db(), Schema::createStatement(t, true));
    }
    if (newer_) {
        if (const std::optional<FileGuard::Identity> id = guard_->readIdentity(db()))
            guard_->acceptIdentity(*id);
        return;
    }
    bringUpToDate(version);
}

void Engine::refuseNewer() const {
    if (newer_)
        throw StoreError(
            QStringLiteral("数据文件 %1 已经由更新版本的程序升级过（数据结构第 %2 版，本程序只"
                           "认得到第 %3 版），本程序只能查看里面的记录，不能写入。请使用新版本"
                           "的程序")
                .arg(path_)
                .arg(newer_)
                .arg(schemaVersion),
            StoreError::Kind::ReadOnly);
}

void Engine::openForWorker() {
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path_).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        throw raw ? failure(raw) : StoreError(QStringLiteral("out of memory"));
    const char *key = Schema::databaseKey();
    if (sqlite3_key(raw, key, int(std::strlen(key))) != SQLITE_OK)
        throw failure(raw);
    sqlite3_busy_handler(raw, &pollBusy, nullptr);
}

// What later versions of the program added to the file: an older file gets it, one step
// of the schema at a time, each once (SqliteSchema.h). Only speed and defaults depend on
// the steps after the store's own tables: a file that cannot be written now (locked by
// another till, a full disk) is used without them until an open takes them.
void Engine::bringUpToDate(int version) {
    const Upgraded upgraded = upgradeSchema(db(), version);
    const std::optional<FileGuard::Identity> id = guard_->readIdentity(db());
    if (!id) {
        // The store's own tables are the first step: no file is guarded without them.
        if (upgraded.failure)
            throw *upgraded.failure;
        throw StoreError(FileGuard::replacedMessage(path_), StoreError::Kind::Replaced);
    }
    guard_->acceptIdentity(*id);
}

void Engine::openOnce() {
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path_).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        const QString own =
            raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory");
        throw StoreError::of(raw ? kindOf(sqlite3_extended_errcode(raw)) : StoreError::Kind::Other,
                             QStringLiteral("Could not open file '%1': %2").arg(path_, own));
    }
    // Another program may hold the file a moment (a write, or the recovery after a
    // crash): wait for it from the very first read on, not only after start-up.
    sqlite3_busy_handler(raw, &Engine::busyWait, this);
    const char *key = Schema::databaseKey();
    if (sqlite3_key(raw, key, int(std::strlen(key))) != SQLITE_OK)
        throw failure(raw);
    // A wrong key shows only at the first read. Every data.mdb of this program has the
    // same key: a first page that does not decrypt is a damaged one (or the file is none
    // of this program's).
    if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        const int code = sqlite3_extended_errcode(raw);
        const QString own = QString::fromUtf8(sqlite3_errmsg(raw));
        if ((code & 0xff) == SQLITE_NOTADB)
            throw StoreError(QStringLiteral("数据文件 %1 已损坏（第一页读不出来），或者不是"
                                            "本程序的数据文件。请用备份恢复：%2")
                                 .arg(path_, own),
                             StoreError::Kind::Damaged);
        throw failure(code, own);
    }
}

// Switches to (or keeps) the rollback journal; false when another connection holds the
// file in write-ahead-log mode.
bool Engine::rollbackJournal() {
    Statement s(db(), "PRAGMA journal_mode=DELETE");
    try {
        if (!s.step())
            throw failure(db());
    } catch (const StoreError &) {
        if ((sqlite3_extended_errcode(db()) & 0xff) == SQLITE_BUSY)
            return false;
        throw;
    }
    return s.text(0) == "delete";
}

// The program writes every sale at once: a file it cannot write (a read-only file or
// file system, or a folder where the journal cannot be made) is refused at open instead
// of found out at the first sale.
void Engine::requireWritable() {
    if (sqlite3_db_readonly(db(), "main") == 1)
        throw StoreError::of(
            StoreError::Kind::ReadOnly,
            QStringLiteral("attempt to write a readonly database '%1'").arg(path_));
    const QString folder = QFileInfo(path_).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        throw StoreError::of(StoreError::Kind::ReadOnly,
                             QStringLiteral("Cannot write to '%1': %2")
                                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}

// Waits for another program's lock: tries again every few milliseconds, for
// Store::busyTimeoutMs in all. SQLite's own busy timeout sleeps longer and longer, up to
// 100 ms between tries; with a rollback journal another till that writes sale after sale
// holds the lock most of the time, and such long sleeps would keep missing the moments
// between its writes until the time is up.
int Engine::busyWait(void *self, int tries) {
    auto *engine = static_cast<Engine *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        engine->waitingSince_ = now;
    if (now - engine->waitingSince_ >= std::chrono::milliseconds(Store::busyTimeoutMs))
        return 0;
    ::usleep(useconds_t(500 + QRandomGenerator::global()->bounded(2500)));
    return 1;
}

std::unique_ptr<Store::Statement> Engine::prepare(const QString &sql) {
    return std::make_unique<Statement>(db(), sql);
}

int Engine::changes() {
    return sqlite3_changes(db());
}

void Engine::beginWrite() {
    if (!guard_) {
        // A worker opened the file as it is: it reads the version where it writes.
        if (const int version = schemaVersionOf(db()); version > schemaVersion) {
            newer_ = version;
            refuseNewer();
        }
        exec(db(), "BEGIN IMMEDIATE");
        return;
    }
    refuseNewer();
    guard_->requireFileInPlace();
    requireSettled();
    guard_->checking(db(), [this] { exec(db(), "BEGIN IMMEDIATE"); });
    tillWrites_.clear();
    try {
        // With the lock held: nobody writes between this check and the writes.
        guard_->checking(db(), [this] { guard_->requireSameFile(db()); });
    } catch (...) {
        rollback();
        throw;
    }
}

bool Engine::beginRead() {
    if (!sqlite3_get_autocommit(db()))
        return false;
    exec(db(), "BEGIN");
    return true;
}

void Engine::commit(bool wroteShared) {
    if (!guard_) {
        exec(db(), "COMMIT");
        return;
    }
    guard_->requireFileInPlace();
    if (wroteShared)
        guard_->markWrite(db());
    if (sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db());
        if (!wroteShared || (code & 0xff) != SQLITE_IOERR)
            throw failure(db());
        // A disk error at the COMMIT: data.mdb may hold the transaction or not (the journal
        // deleted meanwhile: SQLite wrote the pages, then could not delete it).
        settleCommit(code == SQLITE_IOERR_DELETE_NOENT);
        return;
    }
    tillWrites_.clear();
    if (wroteShared)
        guard_->writeCommitted();
}

namespace {

QString notSavedAfterDiskError(const QString &path, bool journalDeleted, const QString &own) {
    if (journalDeleted)
        return QStringLiteral("数据文件的日志 %1-journal 在保存时被删除了，这次没有保存，当前销售"
                              "还在。请不要删除数据文件旁边的文件，然后再试")
            .arg(path);
    return QStringLiteral("保存时读写数据文件出错（磁盘故障？），这次没有保存，当前销售还在。请"
                          "检查磁盘后再试：%1")
        .arg(own);
}

} // namespace

void Engine::settleCommit(bool journalDeleted) {
    const QString own = QString::fromUtf8(sqlite3_errmsg(db()));
    // SQLite undoes what it had not made yet (this till's own tables); what reached
    // data.mdb is read back from the file as the disk has it.
    if (!sqlite3_get_autocommit(db()))
        rollback();
    unsettled_ = true;
    unsettledTillWrites_ = std::exchange(tillWrites_, {});
    if (!settledDone())
        throw StoreError(notSavedAfterDiskError(path_, journalDeleted, own),
                         StoreError::Kind::Disk);
}

bool Engine::settledDone() {
    bool done = false;
    try {
        done = guard_->holdsPendingMark(db());
    } catch (const StoreError &e) {
        throw StoreError(
            QStringLiteral("保存时读写数据文件出错，而且读不出这次是否已经保存了。为免同一笔销售记"
                           "两次，程序暂不写入，直到能读出结果：请检查磁盘和数据文件 %1，然后再试"
                           "（再试时先读出结果）：%2")
                .arg(path_, e.message()),
            StoreError::Kind::Disk);
    }
    unsettled_ = false;
    const std::vector<TillWrite> redo = std::exchange(unsettledTillWrites_, {});
    if (!done)
        return false;
    guard_->writeCommitted();
    // The transaction is in data.mdb: this till's own writes in it (the current sale
    // emptied) are made again, outside any transaction of data.mdb.
    try {
        exec(db(), "BEGIN");
        for (const TillWrite &w : redo) {
            Statement st(db(), w.sql);
            for (std::size_t i = 0; i < w.values.size(); ++i)
                st.bind(int(i) + 1, w.values[i]);
            st.run();
        }
        exec(db(), "COMMIT");
    } catch (const StoreError &e) {
        rollback();
        throw StoreError(QStringLiteral("这一笔已经保存到数据文件里了，但清空当前销售时出错。"
                                        "请不要再保存一次，手工清空当前销售：%1")
                             .arg(e.message()),
                         StoreError::Kind::Disk);
    }
    return true;
}

void Engine::requireSettled() {
    if (!unsettled_)
        return;
    if (settledDone())
        throw StoreError(QStringLiteral("上一次保存时出错，但它其实已经保存到数据文件里了，当前"
                                        "销售已清空。请不要再保存一次；重新打开列表就能看到它"),
                         StoreError::Kind::Settled);
    // Not saved: what is on the screen is still to be saved, and this write goes on.
}

void Engine::rollback() noexcept {
    sqlite3_exec(db(), "ROLLBACK", nullptr, nullptr, nullptr);
    tillWrites_.clear();
}

void Engine::checkBeforeWrite() {
    refuseNewer();
    if (guard_) {
        requireSettled();
        guard_->checking(db(), [this] { guard_->requireSameFile(db()); });
    }
}

void Engine::checkBeforeRead() {
    if (!guard_)
        return;
    // Before SQLite reads: it would take a -wal beside the file as the file's own.
    guard_->refuseForeignLogBeforeRead();
    // In a transaction the file was checked when it began.
    if (!sqlite3_get_autocommit(db()))
        return;
    // Another data.mdb put in place (another salt) does not decrypt.
    guard_->checking(db(), [this] {
        const std::int64_t others = othersCommits();
        if (others == othersSeen_)
            return;
        guard_->noticeOthersWrites(db());
        othersSeen_ = others;
    });
}

void Engine::keepTillWrite(const QString &table, const QString &sql, std::vector<Value> values) {
    const Schema::Table *t = Schema::table(table);
    if (guard_ && t && t->perTill && !sqlite3_get_autocommit(db()))
        tillWrites_.push_back({sql, std::move(values)});
}

QString Engine::rowKey(const QString &) const {
    return QStringLiteral("rowid");
}

std::vector<Store::DeclaredColumn> Engine::columns(const QString &table) {
    // The file's table, also for a table each till keeps its own copy of.
    Statement s(db(), QStringLiteral("PRAGMA main.table_info(%1)").arg(quoted(table)));
    std::vector<Store::DeclaredColumn> out;
    while (s.step()) {
        Store::DeclaredColumn c;
        c.name = s.string(1);
        const QString type = s.string(2).toUpper();
        // SQLite's rules for the affinity of a declared type.
        c.text = type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT")) ||
                 type.contains(QLatin1String("CLOB"));
        c.integer = type.contains(QLatin1String("INT"));
        c.number = c.integer || type.contains(QLatin1String("REAL")) ||
                   type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")) ||
                   type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("DEC"));
        out.push_back(c);
    }
    return out;
}

bool Engine::hasTable(const QString &table) {
    Statement s(db(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bindText(1, table);
    return s.step() && s.integer(0) > 0;
}

std::int64_t Engine::othersCommits() {
    Statement s(db(), "PRAGMA data_version");
    if (!s.step())
        throw failure(db());
    return s.integer(0);
}

namespace {

// Stops a statement once the time is up.
struct Deadline {
    std::chrono::steady_clock::time_point end;
    static int passed(void *self) {
        return std::chrono::steady_clock::now() > static_cast<Deadline *>(self)->end ? 1 : 0;
    }
};

} // namespace

QStringList Engine::quickCheck(std::chrono::milliseconds limit) {
    Deadline deadline{std::chrono::steady_clock::now() + limit};
    sqlite3_progress_handler(db(), 10000, &Deadline::passed, &deadline);
    struct Unset {
        sqlite3 *db;
        ~Unset() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } unset{db()};
    QStringList found;
    try {
        Statement s(db(), "PRAGMA quick_check");
        while (s.step())
            found << s.string(0);
    } catch (const StoreError &e) {
        // A page that does not even read (encrypted pages do not decrypt when damaged).
        if (e.kind() == StoreError::Kind::Damaged)
            return {e.message()};
        if (std::chrono::steady_clock::now() > deadline.end)
            return {}; // stopped: a huge file is checked no longer at start
        throw;
    }
    if (found == QStringList{QStringLiteral("ok")})
        return {};
    return found;
}

std::int64_t Engine::insertRow(const QString &table, const QStringList &columns,
                               const std::vector<const Value *> &values) {
    QString sql;
    if (columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    } else {
        QStringList names, marks;
        for (const QString &c : columns) {
            names << quoted(c);
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    Statement s(db(), sql);
    std::vector<Value> kept;
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.bind(int(i) + 1, *values[i]);
        kept.push_back(*values[i]);
    }
    s.run();
    const std::int64_t key = sqlite3_last_insert_rowid(db());
    // Made again with the key it got.
    QStringList names{QStringLiteral("rowid")}, marks{QStringLiteral("?")};
    for (const QString &c : columns) {
        names << quoted(c);
        marks << QStringLiteral("?");
    }
    Value k;
    k.type = Value::Integer;
    k.integer = key;
    kept.insert(kept.begin(), k);
    keepTillWrite(table,
                  QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                  std::move(kept));
    return key;
}

void Engine::updateRow(const QString &table, std::int64_t key, const QStringList &columns,
                       const std::vector<const Value *> &values) {
    QStringList sets;
    for (const QString &c : columns)
        sets << quoted(c) + QStringLiteral("=?");
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(QLatin1Char(',')));
    Statement s(db(), sql);
    std::vector<Value> kept;
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.bind(int(i) + 1, *values[i]);
        kept.push_back(*values[i]);
    }
    s.bindInteger(int(values.size()) + 1, key);
    s.run();
    Value k;
    k.type = Value::Integer;
    k.integer = key;
    kept.push_back(k);
    keepTillWrite(table, sql, std::move(kept));
}

void Engine::deleteRow(const QString &table, std::int64_t key) {
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table);
    Statement s(db(), sql);
    s.bindInteger(1, key);
    s.run();
    Value k;
    k.type = Value::Integer;
    k.integer = key;
    keepTillWrite(table, sql, {k});
}

std::unique_ptr<Store::Engine> openFile(const QString &path, Store::EngineUse use) {
    return Engine::open(path, use);
}

void forgetFiles() {
    FileGuard::forgetAll();
}

sqlite3 *database(Connection &connection) {
    return dynamic_cast<Engine &>(connection.handle().engine()).db();
}

} // namespace Sqlite
