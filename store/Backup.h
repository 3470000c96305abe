#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// Copies of data.mdb: the daily copy in the folder 备份 beside it, made at the first
// start of each day, and a copy made on request into any folder (a USB stick).
//
// A copy is read through a connection of its own with SQLite's online backup, a few
// dozen pages at a time: each step holds the read lock of data.mdb for a moment only,
// so another till's or this till's sale commits between two steps (when one does, the
// copy starts again from the first page, so it always holds the file as it was at one
// moment). The copy is encrypted with the key of data.mdb, written under a temporary
// name (the final name + ".part"), checked with PRAGMA integrity_check, flushed to the
// disk and only then renamed: a file under a final name is always a whole, checked
// copy. A killed copy leaves only its ".part", which the next daily copy removes.
//
// None of this shows anything; failures are StoreErrors or results with a message.
namespace Backup {

// The folder of the daily copies: "备份" beside data.mdb.
QString folderFor(const QString &dataDirectory);
// "data-yyyyMMdd.mdb": the daily copy of `day`.
QString dailyName(const QDate &day);
// "data-yyyyMMdd-hhmmss.mdb": a copy made on request at `when`.
QString copyName(const QDateTime &when);
// The day of a daily copy's file name; invalid for any other name.
QDate dailyDate(const QString &fileName);
// The newest daily copy of the data.mdb in `dataDirectory` (its path); empty when there
// is none. Every copy under a final name passed its check when it was made.
QString newestDaily(const QString &dataDirectory);
// What to tell the cashier of a damaged data.mdb in `dataDirectory` (`found`: what the
// check found): that it is damaged, not to sell on it, and how to restore the newest
// daily copy.
QString damagedText(const QString &dataDirectory, const QString &found);

// Which daily copies to delete, of the file names in the folder, on `today`: the 30
// newest daily copies are kept, and the first copy of each of the last 12 months (this
// month and the 11 before it). Names that are no daily copy (copies made on request,
// temporary files, anything else) are never chosen, nor copies dated after today (a
// clock that was wrong once): those are also not counted among the 30.
QStringList toPrune(const QStringList &fileNames, const QDate &today);

// Told how far a copy is: pages copied of all (the count starts again when the file
// was written meanwhile, and reaches `total` before the copy is checked). Called on
// the thread that copies. Returning false stops the copy: its temporary file is
// removed and nothing is left.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Pages one step of the copy reads while it holds the read lock of data.mdb.
inline constexpr int pagesPerStep = 64;

// Copies the data.mdb at `source` to `target` (see above). The copy gets the file
// mode of data.mdb. Refused when the copy would leave the disk of data.mdb without
// room for the sales. Returns false when `progress` stopped it. Throws StoreError
// (folder not writable, disk full, data.mdb unreadable, the copy failed its check).
bool copyDatabase(const QString &source, const QString &target, const Progress &progress = {});

enum class Outcome {
    Made,    // the copy was made
    Existed, // today's copy was there already: nothing to do
    Busy,    // another program on the same data.mdb is making today's copy
    Stopped, // stopped through the progress function
    Failed,  // see message
};

struct Result {
    Outcome outcome = Outcome::Failed;
    QString file;                 // the copy made, or today's found
    QString message;              // Failed: what went wrong, for the user
    QStringList pruned;           // daily copies deleted by the rule (file names)
    bool pruneIncomplete = false; // a copy the rule chose could not be deleted
    bool sourceDamaged = false;   // Failed because data.mdb itself is damaged
};

// The daily copy of the data.mdb in `dataDirectory` for `today`, in its folder 备份
// (made when missing): nothing when today's copy is there or another program is
// making it (a lock in the folder, released by the system when that program ends).
// Otherwise removes what killed copies left, copies, and deletes the old copies by
// the rule of toPrune(). Never throws.
Result makeDaily(const QString &dataDirectory, const QDate &today, const Progress &progress = {});

// A copy of the data.mdb in `dataDirectory` into `folder`, named copyName(when).
// Never throws.
Result makeCopy(const QString &dataDirectory, const QString &folder, const QDateTime &when,
                const Progress &progress = {});

} // namespace Backup

Q_DECLARE_METATYPE(Backup::Result)

// Runs one copy (Backup::makeDaily or makeCopy) on a thread of its own, with its own
// connection to data.mdb; the signals arrive in the thread that made the object (the
// user interface's), queued. One copy at a time per object.
class BackupJob : public QObject {
    Q_OBJECT
public:
    explicit BackupJob(QObject *parent = nullptr);
    // Waits for a copy still running to end (it is not stopped: see stop()).
    ~BackupJob() override;
    BackupJob(const BackupJob &) = delete;
    BackupJob &operator=(const BackupJob &) = delete;

    // Start a copy; false (and nothing started) while one is running.
    bool startDaily(const QString &dataDirectory, const QDate &today);
    bool startCopy(const QString &dataDirectory, const QString &folder, const QDateTime &when);

    // Running from a start until finished() was emitted.
    bool isRunning() const { return running_; }
    // Asks the running copy to stop at its next step (its result is then Stopped).
    void stop() { stopping_ = true; }

signals:
    // How far the copy is (see Backup::Progress), a few times a second at most.
    void progress(qint64 done, qint64 total);
    void finished(const Backup::Result &result);

private:
    bool start(std::function<Backup::Result(const Backup::Progress &)> work);
    void deliverProgress();

    std::thread thread_;
    bool running_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<std::int64_t> done_ = 0, total_ = 0;
    std::atomic<bool> progressPosted_ = false;
};
