/*
 * Opens Qt's own save and folder dialogs and remembers, for the run, the folder last chosen in
 * either. startFolder picks where they open: the remembered folder if it still exists, else
 * `preferred`, else the documents or desktop folder when it is not the home folder, else home. The
 * save dialog remembers the chosen file's folder; the folder dialog remembers the chosen folder
 * itself.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace FileDialogs {

namespace {

// Shared by both dialogs; empty means no folder has been chosen yet during this run.
QString &lastFolder() {
    static QString folder;
    return folder;
}

constexpr QFileDialog::Options options =
    QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly | QFileDialog::DontConfirmOverwrite;

} // namespace

QString startFolder(const QString &preferred) {
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    if (!preferred.isEmpty() && QFileInfo(preferred).isDir())
        return preferred;
    for (const auto location :
         {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // Without a desktop of its own the user's documents folder is the home folder:
        // that is where the home folder comes last anyway.
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && folder != QDir::homePath())
            return folder;
    }
    return QDir::homePath();
}

QString saveFileName(QWidget *owner, const QString &caption) {
    const QString file =
        QFileDialog::getSaveFileName(owner, caption, startFolder(), QString(), nullptr, options);
    // A cancelled dialog returns an empty name and leaves the remembered folder as it was.
    if (!file.isEmpty())
        lastFolder() = QFileInfo(file).absolutePath();
    return file;
}

QString existingDirectory(QWidget *owner, const QString &caption, const QString &preferred) {
    const QString folder = QFileDialog::getExistingDirectory(owner, caption, startFolder(preferred),
                                                             options | QFileDialog::ShowDirsOnly);
    // absoluteFilePath keeps the chosen folder itself, where absolutePath would give its parent.
    if (!folder.isEmpty())
        lastFolder() = QFileInfo(folder).absoluteFilePath();
    return folder;
}

void forgetLastFolder() {
    lastFolder().clear();
}

} // namespace FileDialogs
