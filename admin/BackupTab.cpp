/*
 * Shows where the daily copies of the data go and which copy is newest, and runs a copy made now
 * into a folder the user picks. The copy runs in the tab's own BackupJob; its progress and
 * finished signals drive the bar, the status line and the buttons. setEditable and setRunning keep
 * Copy enabled only for an editor while no copy runs, and Stop enabled only while one runs. The
 * folder dialog goes through a static chooser that can be replaced.
 */
#include "BackupTab.h"

#include "Clock.h"
#include "Database.h"
#include "FileDialogs.h"
#include "FormLook.h"
#include "Handlers.h"
#include "Messages.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// A function-local static shared by every tab and built on first use. It stays empty until
// setChooser fills it, and while it is empty chooseFolder shows the real dialog.
BackupTab::Chooser &chooser() {
    static BackupTab::Chooser c;
    return c;
}

} // namespace

BackupTab::BackupTab(QWidget *parent) : QWidget(parent) {
    // The Chinese face's own line spacing lets the lines touch: a little more.
    auto *about =
        new QLabel(QStringLiteral("<p style=\"line-height:125%\">每天第一次启动时，程序自动把数据"
                                  "复制到数据文件夹中的“备份”文件夹，保留最近 30 份和最近 12 "
                                  "个月每月的第一份。</p>"),
                   this);
    about->setWordWrap(true);
    FolderLabel = new QLabel(this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderLabel->setWordWrap(true);
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    NewestLabel = new QLabel(this);
    NewestLabel->setObjectName(QStringLiteral("NewestLabel"));
    CopyButton = tabButton(QStringLiteral("立即备份到…"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    StopButton = tabButton(QStringLiteral("停止"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    StatusLabel =
        new QLabel(QStringLiteral("把数据复制到 U 盘等其他地方（只有管理员可以）。"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 8);
    grid->setVerticalSpacing(7);
    grid->addWidget(about, 0, 0, 1, 2);
    grid->addWidget(FolderLabel, 1, 0, 1, 2);
    grid->addWidget(NewestLabel, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CopyButton);
    buttons->addWidget(StopButton);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->addWidget(ProgressBar, 4, 0, 1, 2);
    grid->addWidget(StatusLabel, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);

    connectHandler(CopyButton, &QAbstractButton::clicked, this, &BackupTab::CopyButtonClick);
    connectHandler(StopButton, &QAbstractButton::clicked, this, &BackupTab::StopButtonClick);
    connect(&job_, &BackupJob::progress, this, &BackupTab::copyProgress);
    connect(&job_, &BackupJob::finished, this, &BackupTab::copyFinished);
    // editable_ starts false, so both buttons begin disabled until setEditable is called.
    setRunning(false);
}

void BackupTab::setEditable(bool editable) {
    editable_ = editable;
    // Reapplies the state from the job itself, so granting the right while a copy is running still
    // leaves Copy disabled.
    setRunning(job_.isRunning());
}

void BackupTab::setRunning(bool running) {
    CopyButton->setEnabled(editable_ && !running);
    StopButton->setEnabled(running);
}

void BackupTab::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Re-read on every show, so a daily copy made since the last look appears.
    load();
}

void BackupTab::load() {
    const QString folder = Backup::folderFor(Store::dataDirectory());
    FolderLabel->setText(
        QStringLiteral("自动备份文件夹：%1").arg(QDir::toNativeSeparators(folder)));
    QDate newest;
    QString newestName;
    // Only names that Backup::dailyDate turns into a valid date count, and the latest date wins.
    // Because the test is a strict >, on equal dates the name listed first stays.
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QDate day = Backup::dailyDate(name);
        if (day.isValid() && (!newest.isValid() || day > newest)) {
            newest = day;
            newestName = name;
        }
    }
    NewestLabel->setText(newest.isValid()
                             ? QStringLiteral("最近一次自动备份：%1（%2）")
                                   .arg(newestName, newest.toString(QStringLiteral("yyyy-MM-dd")))
                             : QStringLiteral("最近一次自动备份：还没有"));
}

QString BackupTab::chooseFolder(QWidget *owner) {
    // A non-empty std::function tests true, and then it replaces the dialog.
    if (chooser())
        return chooser()(owner);
    // USB sticks are mounted under /media/<user> on a desktop. Qt's own dialog,
    // read-only: nobody removes data.mdb or a copy from here (FileDialogs.h).
    return FileDialogs::existingDirectory(
        owner, QStringLiteral("选择备份到的文件夹（例如 U 盘）"),
        QStringLiteral("/media/%1").arg(qEnvironmentVariable("USER")));
}

void BackupTab::setChooser(Chooser c) {
    chooser() = std::move(c);
}

void BackupTab::CopyButtonClick() {
    if (!editable_) {
        Messages::show(this, QStringLiteral("您没有权限备份数据！"), Messages::Icon::None);
        return;
    }
    // A second click during a copy does nothing.
    if (job_.isRunning())
        return;
    const QString folder = chooseFolder(this);
    if (folder.isEmpty())
        return;
    // When the job refuses to start, the bar, status and buttons keep what they showed.
    if (!job_.startCopy(Store::dataDirectory(), folder, Clock::now()))
        return;
    setRunning(true);
    ProgressBar->setValue(0);
    StatusLabel->setText(QStringLiteral("正在备份到 %1 …").arg(QDir::toNativeSeparators(folder)));
}

void BackupTab::StopButtonClick() {
    job_.stop();
}

void BackupTab::copyProgress(qint64 done, qint64 total) {
    // The percentage is computed in qint64 before narrowing: 3 of 8 gives 300 / 8 = 37. A total of
    // 0 shows 0 instead of dividing by zero.
    ProgressBar->setValue(total > 0 ? int(done * 100 / total) : 0);
}

void BackupTab::copyFinished(const Backup::Result &result) {
    // The buttons and the newest-copy label are restored before the outcome is handled, so they
    // are already right when an outcome throws.
    setRunning(false);
    load();
    runHandler(this, [this, &result] {
        switch (result.outcome) {
        case Backup::Outcome::Made:
            ProgressBar->setValue(100);
            StatusLabel->setText(
                QStringLiteral("备份完成：%1").arg(QDir::toNativeSeparators(result.file)));
            Messages::show(
                this,
                QStringLiteral("数据已备份到：\n%1").arg(QDir::toNativeSeparators(result.file)),
                Messages::Icon::Information);
            break;
        case Backup::Outcome::Stopped:
            ProgressBar->setValue(0);
            StatusLabel->setText(QStringLiteral("备份已停止，没有留下文件。"));
            break;
        // Any outcome other than Made or Stopped resets the bar and raises StoreError with the
        // job's message.
        default:
            ProgressBar->setValue(0);
            StatusLabel->setText(QStringLiteral("备份没有完成。"));
            throw StoreError(result.message);
        }
    });
}
