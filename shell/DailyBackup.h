#pragma once

#include "Backup.h"

#include <QObject>
#include <QPointer>

class QWidget;

// The day's copy of data.mdb (Backup::makeDaily: 备份/data-yyyyMMdd.mdb beside it),
// started once the windows have opened the file at start-up and made on a thread of
// its own while the cashier works. Nothing is shown unless it fails: then a message
// over the main window says so, once; selling goes on whatever happens.
class DailyBackup : public QObject {
    Q_OBJECT
public:
    explicit DailyBackup(QWidget *owner);
    // Waits for a copy still running: a copy started is finished, also when the
    // program ends at once (its windows are gone by then).
    ~DailyBackup() override = default;

    // Starts the copy of the data directory's data.mdb for today (Clock::now()).
    void start();
    BackupJob &job() { return job_; }

    // The message for a copy that failed with `message`.
    static QString failureText(const QString &message);
    // The message for a copy that failed because data.mdb itself is damaged: not that
    // selling goes on, but how to restore the newest copy.
    static QString damagedText(const QString &message);

private:
    void finished(const Backup::Result &result);

    QPointer<QWidget> owner_;
    BackupJob job_;
};
