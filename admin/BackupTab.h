#pragma once

#include "Backup.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QTabWidget;
class QToolButton;

// 备份, the last tab of the settings window: where the daily copies of data.mdb go
// and which is the newest, and a copy made now into a chosen folder (a USB stick),
// named data-yyyyMMdd-hhmmss.mdb, with its progress. Only an administrator may make
// one; an ordinary user sees the button disabled.
class BackupTab : public QWidget {
    Q_OBJECT
public:
    explicit BackupTab(QWidget *parent = nullptr);

    // An administrator may copy; an ordinary user sees the button disabled.
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }

    // The copy being made (tests wait for its finished()).
    BackupJob &job() { return job_; }

    // Reads the newest daily copy into the tab.
    void load();

    QLabel *FolderLabel = nullptr; // the folder of the daily copies
    QLabel *NewestLabel = nullptr; // the newest daily copy
    QToolButton *CopyButton = nullptr;
    QToolButton *StopButton = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLabel *StatusLabel = nullptr;

    // The folder dialog of 立即备份: returns the chosen folder, empty when cancelled.
    using Chooser = std::function<QString(QWidget *owner)>;
    static QString chooseFolder(QWidget *owner);
    // Replaces the dialog (tests); an empty function restores it.
    static void setChooser(Chooser chooser);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CopyButtonClick();
    void StopButtonClick();
    void copyProgress(qint64 done, qint64 total);
    void copyFinished(const Backup::Result &result);
    void setRunning(bool running);

    bool editable_ = false;
    BackupJob job_;
};
