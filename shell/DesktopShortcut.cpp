/*
 * Writes the freedesktop .desktop entry that starts the program, on the user's desktop. Its name
 * gets a development suffix when RECEIPT_FROM_SOURCES is set, and its Exec command is the launcher
 * named in RECEIPT_LAUNCHER or else this executable. Its working directory is
 * Store::dataDirectory(). The file is written through QSaveFile and marked executable only after a
 * successful commit.
 */
#include "DesktopShortcut.h"

#include "AppInfo.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

QString desktopShortcutName() {
    const QString name = QString::fromUtf8(AppInfo::shortcutName);
    if (qEnvironmentVariableIsSet("RECEIPT_FROM_SOURCES"))
        return name + QStringLiteral("(开发)");
    return name;
}

QString desktopShortcutPath() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The entry is named after the shortcut name, so the development and installed shortcuts live
    // in different files.
    return QDir(desktop).filePath(desktopShortcutName() + QStringLiteral(".desktop"));
}

namespace {
// Quotes an argument of the Exec key (freedesktop desktop entry rules).
QString execQuoted(const QString &path) {
    QString q = path;
    // Backslashes are escaped first, so the backslashes added for the other characters are not
    // doubled: a\b"c becomes "a\\b\"c".
    for (const char *c : {"\\", "\"", "`", "$"})
        q.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    // A lone % would start a field code in the Exec key; doubling it keeps a literal percent sign.
    q.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
} // namespace

void writeDesktopShortcut() {
    // An installed program is started by its launcher, which picks the data folder
    // and makes data.mdb there on the first start; the launcher names itself.
    const QString launcher = qEnvironmentVariable("RECEIPT_LAUNCHER");
    // Without a launcher, the shortcut starts this executable directly.
    const QString program = launcher.isEmpty() ? QCoreApplication::applicationFilePath() : launcher;
    const QString directory = QCoreApplication::applicationDirPath();
    const QString path = desktopShortcutPath();
    // The desktop folder may not exist yet; QSaveFile would fail to open without it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old shortcut only on commit, so a failed write leaves the previous
    // file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=") + desktopShortcutName() + QLatin1Char('\n');
    entry += QStringLiteral("Exec=") + execQuoted(program) + QLatin1Char('\n');
    // Path sets the working directory of the started program to the data directory.
    entry += QStringLiteral("Path=") + Store::dataDirectory() + QLatin1Char('\n');
    entry += QStringLiteral("Icon=") + directory + QStringLiteral("/Project1.png\n");
    entry += QStringLiteral("Terminal=false\n");
    file.write(entry.toUtf8());
    if (file.commit())
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                        QFileDevice::ExeUser);
}
