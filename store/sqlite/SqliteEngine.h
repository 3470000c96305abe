#pragma once

#include "Engine.h"
#include "FileGuard.h"
#include "SqliteHandles.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <sqlite3.h>

class Connection;

namespace Sqlite {

// The busy handler of a connection of its own (a worker's): waits for another
// program's lock (a sale committing) by trying again every 2 ms, for
// Store::busyTimeoutMs. SQLite's own growing sleeps would miss the moments between the
// writes of a till that sells without a pause.
int pollBusy(void *, int tries);

// The encrypted SQLite file data.mdb as the store's engine.
//
// data.mdb is kept with a rollback journal (journal_mode=DELETE) and synchronous=FULL:
// once a write transaction has committed, data.mdb itself holds it, and between
// writes it is the only file (data.mdb-journal exists only while a write commits, and
// after a crash in the middle of one, until the next open rolls it back). A copy of
// data.mdb alone, taken at any time between writes, holds every recorded sale. The
// write-ahead log the program used before kept every sale in data.mdb-wal until a
// clean exit; a file still in that mode is switched over when opened (the log is
// folded into data.mdb first).
class Engine final : public Store::Engine {
public:
    // Opens data.mdb at `path`; a missing file or a wrong key is an error, the file is
    // never created. For a till, the file is guarded (FileGuard), checked to be
    // writable and brought up to the newest schema (SqliteSchema.h); a worker's is
    // opened as it is. A file of a newer program's schema is opened to be read only:
    // every write is refused with a message that says so.
    static std::unique_ptr<Engine> open(const QString &path, Store::EngineUse use);
    // For open() only.
    struct Passkey {
    private:
        Passkey() = default;
        friend class Engine;
    };
    Engine(Passkey, const QString &path) : path_(path) {}
    ~Engine() override = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    sqlite3 *db() const { return db_.get(); }

    bool isDatabaseOf(const QString &directory) override;
    std::unique_ptr<Store::Statement> prepare(const QString &sql) override;
    int changes() override;
    void beginWrite() override;
    bool beginRead() override;
    void commit(bool wroteShared) override;
    void rollback() noexcept override;
    void checkBeforeWrite() override;
    void checkBeforeRead() override;
    QString rowKey(const QString &table) const override;
    std::vector<Store::DeclaredColumn> columns(const QString &table) override;
    bool hasTable(const QString &table) override;
    std::int64_t othersCommits() override;
    QStringList quickCheck(std::chrono::milliseconds limit) override;
    std::int64_t insertRow(const QString &table, const QStringList &columns,
                           const std::vector<const Value *> &values) override;
    void updateRow(const QString &table, std::int64_t key, const QStringList &columns,
                   const std::vector<const Value *> &values) override;
    void deleteRow(const QString &table, std::int64_t key) override;

private:
    void openForTill();
    void openForWorker();
    void openOnce();
    bool rollbackJournal();
    void requireWritable();
    void bringUpToDate(int version);
    // Throws the refusal of every write to a file of a newer program.
    void refuseNewer() const;
    static int busyWait(void *self, int tries);
    // A write of this till's own tables (the current sale) in the write transaction, kept
    // to be made again when SQLite undid it with a commit that did reach data.mdb.
    void keepTillWrite(const QString &table, const QString &sql, std::vector<Value> values);
    // After a disk error at a COMMIT that wrote data.mdb: reads back whether it went
    // through, and either takes it as done (this till's own writes made again) or
    // throws that nothing was saved; throws, unsettled, when the file cannot be read.
    void settleCommit(bool journalDeleted);
    // Before a write: a commit whose outcome is still unknown is settled first.
    void requireSettled();
    bool settledDone();

    struct TillWrite {
        QString sql;
        std::vector<Value> values;
    };

    QString path_;
    Db db_;
    std::optional<FileGuard> guard_; // a till's: every write checks the file
    int newer_ = 0;                  // the schema version of a file of a newer program
    std::chrono::steady_clock::time_point waitingSince_;
    std::int64_t othersSeen_ = -1;               // othersCommits() at the last check before a read
    std::vector<TillWrite> tillWrites_;          // of the open write transaction
    bool unsettled_ = false;                     // a commit whose outcome is not known yet
    std::vector<TillWrite> unsettledTillWrites_; // those of the commit not known yet
};

// The raw handle of a connection's database (opening the connection when closed), for
// tools and tests that use the C API directly.
sqlite3 *database(Connection &connection);

} // namespace Sqlite
