/*
 * Finds and repairs the permissions of a data folder that several users share. accessProblem()
 * checks, with the kernel's mode-bit rules for a given Identity, whether data.mdb, its journal and
 * the folder itself can be used, and returns a message for the user ending with the command to
 * run. share(), run as root, makes the folder if needed, creates data.mdb when absent, and hands
 * the folder, the data files, the help file and the backup folder with its copies and lock to one
 * group. Group-writable modes and setgid folders let every member open and write what the others
 * made.
 */
#include "SharedFolder.h"

#include "Create.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SharedFolder {

namespace {

const char *const backupFolder = "备份";
const char *const helpFile = "使用帮助.chm";

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// With no passwd entry the numeric id is shown instead.
QString userName(uid_t uid) {
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid) {
    if (const struct group *gr = ::getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

// Masks off the file-type bits and pads to four octal digits: a folder of mode 042770 gives
// "2770".
QString modeText(mode_t mode) {
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

// Whether the mode bits of `st` grant `who` all of `wanted` (4 read, 2 write, 1 search),
// as the kernel decides: the owner's bits for the owner, the group's for a member, the
// others' for everybody else.
bool grants(const struct stat &st, const Identity &who, mode_t wanted) {
    // Effective uid 0 is granted everything without looking at the bits.
    if (who.uid == 0)
        return true;
    mode_t bits = st.st_mode & 07;
    // Only one class applies, the first that matches: an owner with mode 0460 gets 4, not the
    // group's 6.
    if (st.st_uid == who.uid)
        bits = (st.st_mode >> 6) & 07;
    else if (std::find(who.groups.begin(), who.groups.end(), st.st_gid) != who.groups.end())
        bits = (st.st_mode >> 3) & 07;
    return (bits & wanted) == wanted;
}

QString ownerText(const QString &name, const struct stat &st) {
    return QStringLiteral("%1 属于用户 %2（组 %3），权限 %4")
        .arg(name, userName(st.st_uid), groupName(st.st_gid), modeText(st.st_mode));
}

QString fixText(const QString &folder) {
    return QStringLiteral("\n\n几个用户共用这个数据文件夹时，请让管理员在终端里运行一次下面的命令"
                          "（把“组名”换成这些用户共同所在的组），之后组里的每个用户都能打开它：\n"
                          "%1")
        .arg(shareCommand(folder));
}

void changeGroup(const QString &path, gid_t gid, mode_t mode, const QString &group) {
    const QByteArray name = encoded(path);
    // Owner -1 keeps the owner and changes only the group; errno is copied at once, before
    // building the message can change it.
    if (::lchown(name.constData(), uid_t(-1), gid) != 0 || ::chmod(name.constData(), mode) != 0) {
        const int error = errno;
        throw StoreError(
            QStringLiteral("不能把 %1 交给组 %2（权限 %3）：%4。这个命令要用 root 运行："
                           "sudo lanxi-receipt --share …")
                .arg(QDir::toNativeSeparators(path), group, modeText(mode),
                     QString::fromLocal8Bit(std::strerror(error))));
    }
}

// lstat, so a symbolic link is not taken as a regular file and is never changed.
bool isRegularFile(const QString &path) {
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

Identity Identity::current() {
    Identity who;
    who.uid = ::geteuid();
    // The effective group first, then the supplementary ones; the first getgroups() call only asks
    // how many there are.
    who.groups.push_back(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, more.data());
        if (got > 0)
            who.groups.insert(who.groups.end(), more.begin(), more.begin() + got);
    }
    return who;
}

QString shareCommand(const QString &folder, const QString &group) {
    QString quoted = QDir::toNativeSeparators(folder);
    // Quotes only when a space or apostrophe appears: each ' becomes '\'' inside single quotes, so
    // /srv/my shop becomes '/srv/my shop'.
    if (quoted.contains(QLatin1Char(' ')) || quoted.contains(QLatin1Char('\'')))
        quoted = QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                 QLatin1Char('\'');
    return QStringLiteral("sudo lanxi-receipt --share %1 %2").arg(quoted, group);
}

QString accessProblem(const QString &dataDirectory, const Identity &who) {
    const QString folder = QFileInfo(dataDirectory).absoluteFilePath();
    const QString user = userName(who.uid);
    struct stat dir {};
    if (::stat(encoded(folder).constData(), &dir) != 0)
        return {}; // a folder that is gone is another matter
    // A file that does not exist yet is skipped; the folder check below covers creating it.
    for (const char *name : {"data.mdb", "data.mdb-journal"}) {
        const QString file = QString::fromUtf8(name);
        struct stat st {};
        if (::stat(encoded(QDir(folder).filePath(file)).constData(), &st) != 0)
            continue;
        // 06 asks for read and write together.
        if (!grants(st, who, 06))
            return ownerText(file, st) + QStringLiteral("：用户 %1 打不开它。").arg(user) +
                   fixText(folder);
        // A journal left by another user in a folder with the sticky bit (mode 1777)
        // cannot be removed by anybody else once it has been rolled back.
        if (file.endsWith(QStringLiteral("-journal")) && (dir.st_mode & S_ISVTX) && who.uid != 0 &&
            st.st_uid != who.uid && dir.st_uid != who.uid)
            return ownerText(file, st) +
                   QStringLiteral("；数据文件夹 %1 有粘滞位（权限 %2），用户 %3 不能删除别人留下的"
                                  "日志文件。")
                       .arg(QDir::toNativeSeparators(folder), modeText(dir.st_mode), user) +
                   fixText(folder);
    }
    // 03 asks for write and search, which creating the journal inside the folder needs.
    if (!grants(dir, who, 03))
        return ownerText(QStringLiteral("数据文件夹 ") + QDir::toNativeSeparators(folder), dir) +
               QStringLiteral("：用户 %1 不能在里面建立日志文件 data.mdb-journal。").arg(user) +
               fixText(folder);
    // An empty text means no problem was found.
    return {};
}

QStringList share(const QString &folder, const QString &group) {
    const struct group *gr = ::getgrnam(encoded(group).constData());
    // The group must exist before anything is changed, so a wrong name leaves the folder
    // untouched.
    if (!gr)
        throw StoreError(QStringLiteral("没有用户组 %1。请先建立它并把每个收银用户加进去：\n"
                                        "sudo groupadd %1\nsudo usermod -aG %1 用户名")
                             .arg(group));
    const gid_t gid = gr->gr_gid;
    const QString dir = QFileInfo(folder).absoluteFilePath();
    QStringList done;
    if (!QFileInfo(dir).isDir()) {
        if (!QDir().mkpath(dir))
            throw StoreError(
                QStringLiteral("不能建立文件夹 %1").arg(QDir::toNativeSeparators(dir)));
        done << QStringLiteral("建立了文件夹 %1").arg(QDir::toNativeSeparators(dir));
    }
    // The setgid bit makes files created in the folder later take its group.
    changeGroup(dir, gid, 02770, group);
    done << QStringLiteral("%1：组 %2，权限 2770").arg(QDir::toNativeSeparators(dir), group);

    const QString data = QDir(dir).filePath(QStringLiteral("data.mdb"));
    // An existing data.mdb is never replaced; a new one is made before the loop below so that it
    // is handed over too.
    if (!QFileInfo::exists(data)) {
        createDatabase(data);
        done << QStringLiteral("建立了新的 data.mdb（用户 admin，密码为空）");
    }
    for (const QString &name : {QStringLiteral("data.mdb"), QStringLiteral("data.mdb-journal")}) {
        const QString path = QDir(dir).filePath(name);
        if (isRegularFile(path)) {
            changeGroup(path, gid, 0660, group);
            done << QStringLiteral("%1：组 %2，权限 0660").arg(name, group);
        }
    }
    // 0664 leaves the help file readable by users outside the group.
    const QString help = QDir(dir).filePath(QString::fromUtf8(helpFile));
    if (isRegularFile(help))
        changeGroup(help, gid, 0664, group);

    // The copies' folder, its lock and the copies; anything else there is left alone.
    const QString backups = QDir(dir).filePath(QString::fromUtf8(backupFolder));
    // An existing folder is kept as it is; only its group and mode are changed.
    if (!QFileInfo(backups).isDir() && ::mkdir(encoded(backups).constData(), 02770) != 0) {
        const int error = errno;
        throw StoreError(QStringLiteral("不能建立备份文件夹 %1：%2")
                             .arg(QDir::toNativeSeparators(backups),
                                  QString::fromLocal8Bit(std::strerror(error))));
    }
    changeGroup(backups, gid, 02770, group);
    int copies = 0;
    // Only the lock, the copies and partly written copies match; the count shown excludes the
    // lock.
    const QStringList names = QDir(backups).entryList(
        {QStringLiteral(".lock"), QStringLiteral("data-*.mdb"), QStringLiteral("data-*.mdb.part")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = QDir(backups).filePath(name);
        if (!isRegularFile(path))
            continue;
        changeGroup(path, gid, 0660, group);
        if (name != QStringLiteral(".lock"))
            ++copies;
    }
    done << QStringLiteral("%1：组 %2，权限 2770；其中 %3 个备份和 .lock 权限 0660")
                .arg(QDir::toNativeSeparators(backups), group)
                .arg(copies);
    return done;
}

} // namespace SharedFolder
