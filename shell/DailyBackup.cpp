/*
 * Runs the day's backup in the background and reports only failures. start passes the data
 * directory and today's date to the BackupJob, whose finished signal comes back to finished(). A
 * damaged data file gets an error box with restore advice; any other failure gets a warning that
 * selling goes on.
 */
#include "DailyBackup.h"

#include "Clock.h"
#include "Database.h"
#include "Messages.h"

#include <QWidget>

DailyBackup::DailyBackup(QWidget *owner) : owner_(owner) {
    connect(&job_, &BackupJob::finished, this, &DailyBackup::finished);
}

void DailyBackup::start() {
    job_.startDaily(Store::dataDirectory(), Clock::now().date());
}

QString DailyBackup::failureText(const QString &message) {
    QString reason = message;
    // Trailing ASCII and full-width full stops are removed because the template adds its own "。"
    // after the reason: "disk full." becomes "disk full".
    while (reason.endsWith(QLatin1Char('.')) || reason.endsWith(QStringLiteral("。")))
        reason.chop(1);
    return QStringLiteral(
               "今天的自动备份没有做成：%1。\n\n销售不受影响，可以照常收银。程序下次启动时"
               "会再备份；也可以在“系统设置”的“备份”页把数据复制到 U 盘。")
        .arg(reason);
}

void DailyBackup::finished(const Backup::Result &result) {
    // Success and other outcomes stay silent, and so does a failure reported after the owner
    // window is gone, since the QPointer is then null.
    if (result.outcome != Backup::Outcome::Failed || !owner_)
        return;
    if (result.sourceDamaged) {
        Messages::error(owner_, damagedText(result.message));
        return;
    }
    Messages::show(owner_, failureText(result.message), Messages::Icon::Warning);
}

QString DailyBackup::damagedText(const QString &message) {
    return Backup::damagedText(Store::dataDirectory(), message);
}
