#pragma once

#include "StoreError.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <sys/types.h>

namespace Sqlite {

// The guard of data.mdb: a write to a file that was removed, replaced or overwritten in
// place while the program ran (a backup copied back, another data.mdb) would go where
// nobody finds it again, and a write beside a write-ahead log, which this program never
// makes, would take a stranger's pages for the file's own. Both are refused.
//
// The file is known by where it is (device and inode, taken when it was opened) and by
// the identity row of the store's table store_file (see StoreTables::identity): a random
// id, the count of the program's write transactions and a random mark written with each,
// and by the marks of its recent writes (StoreTables::marks). What the till has seen of a
// file (its last write, or a later one of another till) must still be in the file with
// the mark it had: a copy that went on elsewhere has as many writes or more, but not the
// same marks. What the process has seen of each file outlives a handle, until
// forgetAll().
class FileGuard {
public:
    FileGuard(QString path, dev_t dev, ino_t ino);

    const QString &path() const { return path_; }
    // Whether `path` with that device and inode is the file guarded.
    bool guards(const QString &path, dev_t dev, ino_t ino) const;

    // Before the file is opened: a -wal beside a file this program has already switched
    // to the rollback journal is none of its own, and opening would fold it in.
    void refuseForeignLog() const;
    // The file is still where it was and no -wal lies beside it.
    void requireFileInPlace() const;
    // The file is in place and the one opened (its identity row): before every write,
    // after BEGIN IMMEDIATE when in a transaction, so nobody writes between the check
    // and the write.
    void requireSameFile(sqlite3 *db);
    // Before a read of a list, before SQLite reads the file: a -wal beside it is refused
    // (reading would fold it in as the file's own); writes stay refused also once it is
    // gone again.
    void refuseForeignLogBeforeRead() const;
    // The writes of another program noticed (its commits): the file's identity taken as
    // seen, so that a copy put in place later is measured against them. A file that no
    // longer shows what was seen is refused for every write from now on; the read goes on.
    void noticeOthersWrites(sqlite3 *db);
    // At open: the identity row of the file (nullopt: none yet, a file made before the
    // store's tables), and taking it as the file's.
    struct Identity {
        QString file;
        std::int64_t writes = 0;
        std::int64_t mark = 0;
        // The file's mark of the write the till saw last (nullopt: none kept).
        std::optional<std::int64_t> markOfSeen;
    };
    std::optional<Identity> readIdentity(sqlite3 *db) const;
    void acceptIdentity(const Identity &id);
    // Before the COMMIT of a transaction that wrote data.mdb: the next count and a new
    // mark (also kept among the recent marks), and the journal still there (deleted while the
    // transaction ran, a crash now would leave data.mdb half-written with nothing to roll it back).
    void markWrite(sqlite3 *db);
    // After that COMMIT went through.
    void writeCommitted();
    // Whether the file holds the mark of the last markWrite(): the COMMIT went through.
    bool holdsPendingMark(sqlite3 *db) const;

    // Runs a step of the checks before a write. A file that no longer decrypts with the
    // key derived for it at open (every file has a salt of its own) was replaced by
    // another data.mdb, or damaged.
    template <typename Step> void checking(sqlite3 *db, Step step) {
        try {
            step();
        } catch (const StoreError &) {
            if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_NOTADB)
                throw;
            refuseUndecryptable(db);
        }
    }

    // The refusals of a replaced file and of a foreign log.
    static QString replacedMessage(const QString &path);
    static QString foreignLogMessage(const QString &path);
    // How many marks of recent writes the file keeps.
    static constexpr int keptMarks = 1000;
    [[noreturn]] void refuseReplaced();

    // Forgets every file seen (Store::releaseSharedHandle()).
    static void forgetAll();

private:
    [[noreturn]] void refuseUndecryptable(sqlite3 *db);
    bool walMode(sqlite3 *db) const;
    [[noreturn]] void refuseLogSeen() const;
    // Whether `id` is the file seen before (or the first seen).
    bool sameAsSeen(const Identity &id) const;

    QString path_;
    dev_t dev_;
    ino_t ino_;
    std::int64_t pendingMark_ = 0;
};

} // namespace Sqlite
