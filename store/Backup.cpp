#include "Backup.h"

#include "Engine.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Backup {

namespace {

// A file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The days a daily copy is kept for by the count, and the months by the first copy.
constexpr int keptDays = 30;
constexpr int keptMonths = 12;
// A copy beside data.mdb leaves at least this much room on its disk for the sales.
constexpr std::int64_t roomKeptForSales = 64LL * 1024 * 1024;

const QString partSuffix = QStringLiteral(".part");
const QString lockName = QStringLiteral(".lock");

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a failed file operation means for the person who reads the message.
QString reasonText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("这不是一个文件夹");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return systemText(error);
    }
}

StoreError cannotWrite(int error, const QString &what) {
    return StoreError(
        QStringLiteral("%1不能写入（%2）：%3").arg(what, reasonText(error), systemText(error)));
}

QString folderText(const QString &folder) {
    return QStringLiteral("备份文件夹 %1 ").arg(QDir::toNativeSeparators(folder));
}

bool exists(const QString &path) {
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// The mode of a copy: that of data.mdb (0600, or 0660 for a shared folder), never
// more than read and write for its owner and group.
mode_t copyMode(const struct stat &source) {
    return mode_t((source.st_mode & 0660) | 0600);
}

// The room the copy needs on the disk of `folder`: its size, a little more for a file
// that grows meanwhile, and when data.mdb is on the same disk, room for the sales.
void requireRoom(const QString &folder, const struct stat &sourceStat) {
    struct statvfs fs {};
    struct stat folderStat {};
    if (::statvfs(encoded(folder).constData(), &fs) != 0 ||
        ::stat(encoded(folder).constData(), &folderStat) != 0)
        return; // nothing known: the writes will tell
    const std::int64_t size = std::int64_t(sourceStat.st_size);
    std::int64_t needed = size + size / 20 + 64 * 1024;
    const bool besideData = folderStat.st_dev == sourceStat.st_dev;
    if (besideData)
        needed += roomKeptForSales;
    const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const std::int64_t room = std::int64_t(blocks * fs.f_frsize);
    if (room >= needed)
        return;
    const auto mb = [](std::int64_t bytes) { return QString::number((bytes + 1048575) / 1048576); };
    if (besideData)
        throw StoreError(
            QStringLiteral("磁盘空间不够，没有备份：备份需要 %1 MB，另外要给销售记录留 %2 MB，"
                           "%3 所在的磁盘只剩 %4 MB。请腾出磁盘空间")
                .arg(mb(size), mb(roomKeptForSales), QDir::toNativeSeparators(folder), mb(room)));
    throw StoreError(QStringLiteral("磁盘空间不够，没有备份：备份需要 %1 MB，%2 只剩 %3 MB")
                         .arg(mb(needed), QDir::toNativeSeparators(folder), mb(room)));
}

// The temporary file of a copy: removed again unless kept.
class PartFile {
public:
    explicit PartFile(QString path) : path_(std::move(path)) {}
    ~PartFile() {
        if (!kept_)
            ::unlink(encoded(path_).constData());
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

void syncFile(const QString &path, const QString &what) {
    Fd fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        const int error = errno;
        throw cannotWrite(error, what);
    }
}

// Makes the folder of the daily copies, for the owner of data.mdb and, when data.mdb
// is shared with a group, for the group. In a setgid data folder it is setgid too, so
// that the lock and the copies get the shared group, whoever makes them.
void makeFolder(const QString &folder, const struct stat &source) {
    struct stat st {};
    if (::stat(encoded(folder).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw cannotWrite(ENOTDIR, folderText(folder));
        return;
    }
    struct stat parent {};
    const bool setgid =
        ::stat(encoded(QFileInfo(folder).absolutePath()).constData(), &parent) == 0 &&
        (parent.st_mode & S_ISGID);
    const mode_t mode = (source.st_mode & 0060) ? (setgid ? 02770 : 0770) : 0700;
    if (::mkdir(encoded(folder).constData(), mode) != 0 && errno != EEXIST) {
        const int error = errno;
        throw StoreError(
            QStringLiteral("不能建立备份文件夹 %1（%2）：%3")
                .arg(QDir::toNativeSeparators(folder), reasonText(error), systemText(error)));
    }
    ::chmod(encoded(folder).constData(), mode);
}

struct stat sourceStat(const QString &source) {
    struct stat st {};
    if (::stat(encoded(source).constData(), &st) != 0) {
        const int error = errno;
        throw StoreError(QStringLiteral("找不到数据文件 %1，没有备份：%2")
                             .arg(QDir::toNativeSeparators(source), systemText(error)));
    }
    return st;
}

QString sourceIn(const QString &dataDirectory) {
    return QDir(dataDirectory).filePath(QStringLiteral("data.mdb"));
}

} // namespace

QString folderFor(const QString &dataDirectory) {
    return QDir(dataDirectory).filePath(QStringLiteral("备份"));
}

QString dailyName(const QDate &day) {
    return QStringLiteral("data-%1.mdb").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

namespace {

// What killed copies on request left in `folder`: the .part of a copy's name that no
// copy holds locked any more (a copy running in another program keeps its own).
void removeStaleCopyParts(const QString &folder) {
    static const QRegularExpression pattern(
        QStringLiteral("^data-[0-9]{8}-[0-9]{6}\\.mdb\\.part$"));
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray file = encoded(dir.filePath(name));
        Fd fd(::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.constData());
    }
}

} // namespace

QString copyName(const QDateTime &when) {
    return QStringLiteral("data-%1.mdb").arg(when.toString(QStringLiteral("yyyyMMdd-hhmmss")));
}

QDate dailyDate(const QString &fileName) {
    static const QRegularExpression pattern(QStringLiteral("^data-([0-9]{8})\\.mdb$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return {};
    return QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
}

QString newestDaily(const QString &dataDirectory) {
    const QDir folder(folderFor(dataDirectory));
    QDate newest;
    QString name;
    for (const QString &n : folder.entryList(QDir::Files)) {
        const QDate day = dailyDate(n);
        if (day.isValid() && (!newest.isValid() || day > newest)) {
            newest = day;
            name = n;
        }
    }
    return name.isEmpty() ? QString() : folder.filePath(name);
}

QString damagedText(const QString &dataDirectory, const QString &found) {
    const QString file =
        QDir::toNativeSeparators(QDir(dataDirectory).filePath(QStringLiteral("data.mdb")));
    const QString copy = newestDaily(dataDirectory);
    const QString what =
        QStringLiteral("数据文件 %1 已损坏（检查发现：%2）。为免把销售记进损坏的文件，请不要在它"
                       "上面继续收银。")
            .arg(file, found);
    if (copy.isEmpty())
        return what + QStringLiteral("备份文件夹 %1 里没有可用的备份：请联系技术支持修复数据文件。")
                          .arg(QDir::toNativeSeparators(folderFor(dataDirectory)));
    return what + QStringLiteral("最新的备份是 %1。恢复的方法：退出程序（所有收银台都退出），把 "
                                 "%1 复制到 %2 覆盖它，然后重新启动程序。")
                      .arg(QDir::toNativeSeparators(copy), file);
}

QStringList toPrune(const QStringList &fileNames, const QDate &today) {
    std::vector<std::pair<QDate, QString>> copies;
    for (const QString &name : fileNames) {
        const QDate day = dailyDate(name);
        if (day.isValid() && day <= today)
            copies.emplace_back(day, name);
    }
    std::sort(copies.begin(), copies.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QSet<QString> kept;
    for (size_t i = 0; i < copies.size() && i < size_t(keptDays); ++i)
        kept.insert(copies[i].second);
    // The first copy of each month, from this month back.
    const int thisMonth = today.year() * 12 + today.month() - 1;
    std::map<int, QString> firstOfMonth;
    for (const auto &[day, name] : copies) {
        const int month = day.year() * 12 + day.month() - 1;
        if (thisMonth - month < keptMonths)
            firstOfMonth[month] = name; // newest first: the last one seen is the first
    }
    for (const auto &[month, name] : firstOfMonth)
        kept.insert(name);
    QStringList out;
    for (const auto &[day, name] : copies) {
        if (!kept.contains(name))
            out << name;
    }
    out.sort();
    return out;
}

bool copyDatabase(const QString &source, const QString &target, const Progress &progress) {
    const struct stat sourceInfo = sourceStat(source);
    const QString folder = QFileInfo(target).absolutePath();
    const QString part = target + partSuffix;
    requireRoom(folder, sourceInfo);

    // The temporary file, claimed by its name: nobody else writes it. Locked (flock) while
    // the copy runs, so that a copy on request knows a .part nobody makes any more.
    const mode_t mode = copyMode(sourceInfo);
    Fd claim(::open(encoded(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (claim.get() < 0) {
        const int error = errno;
        throw cannotWrite(error, folderText(folder));
    }
    ::fchmod(claim.get(), mode);
    ::flock(claim.get(), LOCK_EX | LOCK_NB);
    PartFile partFile(part);

    const std::unique_ptr<Store::BackupSource> from = Store::openBackupSource(source);
    if (!from)
        throw StoreError(QStringLiteral("数据文件 %1 不能这样复制，没有备份")
                             .arg(QDir::toNativeSeparators(source)));
    if (!from->copyInto(part, target, progress))
        return false;

    syncFile(part, QStringLiteral("备份 %1 ").arg(QDir::toNativeSeparators(target)));
    if (::rename(encoded(part).constData(), encoded(target).constData()) != 0) {
        const int error = errno;
        throw cannotWrite(error, folderText(folder));
    }
    partFile.keep();
    // The new name on the disk too.
    Fd dir(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

Result makeDaily(const QString &dataDirectory, const QDate &today, const Progress &progress) {
    Result result;
    const QString source = sourceIn(dataDirectory);
    const QString folder = folderFor(dataDirectory);
    const QString target = QDir(folder).filePath(dailyName(today));
    result.file = target;
    try {
        if (exists(target)) {
            result.outcome = Outcome::Existed;
            return result;
        }
        const struct stat sourceInfo = sourceStat(source);
        makeFolder(folder, sourceInfo);
        // One program at a time makes the day's copy: the lock goes with its process.
        // Read-only and with the mode of data.mdb, so the tills of every user who shares
        // data.mdb (0660) can take it.
        Fd lock(::open(encoded(QDir(folder).filePath(lockName)).constData(),
                       O_RDONLY | O_CREAT | O_CLOEXEC, copyMode(sourceInfo)));
        if (lock.get() < 0) {
            const int error = errno;
            throw cannotWrite(error, folderText(folder));
        }
        ::fchmod(lock.get(), copyMode(sourceInfo)); // past the umask; only its owner can
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            // A file system without locks (some network shares): the copy is made
            // without; two tills starting at the same moment may then both try.
            if (error != ENOLCK && error != EOPNOTSUPP && error != EWOULDBLOCK)
                throw cannotWrite(error, folderText(folder));
            if (error == EWOULDBLOCK) {
                result.outcome = Outcome::Busy;
                return result;
            }
        }
        if (exists(target)) {
            result.outcome = Outcome::Existed;
            return result;
        }
        // What killed copies left.
        const QStringList names =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            if (name.startsWith(QLatin1String("data-")) && name.endsWith(partSuffix))
                QFile::remove(QDir(folder).filePath(name));
        }
        if (!copyDatabase(source, target, progress)) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        result.outcome = Outcome::Made;
        const QStringList now = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString &name : toPrune(now, today)) {
            if (QFile::remove(QDir(folder).filePath(name)))
                result.pruned << name;
            else
                result.pruneIncomplete = true;
        }
    } catch (const std::exception &e) {
        result.outcome = Outcome::Failed;
        result.message = QString::fromUtf8(e.what());
        const auto *store = dynamic_cast<const StoreError *>(&e);
        result.sourceDamaged = store && store->kind() == StoreError::Kind::Damaged;
    }
    return result;
}

Result makeCopy(const QString &dataDirectory, const QString &folder, const QDateTime &when,
                const Progress &progress) {
    Result result;
    const QString target = QDir(folder).filePath(copyName(when));
    result.file = target;
    try {
        const QString folderShown =
            QStringLiteral("文件夹 %1 ").arg(QDir::toNativeSeparators(folder));
        struct stat st {};
        if (::stat(encoded(folder).constData(), &st) != 0) {
            const int error = errno;
            throw cannotWrite(error, folderShown);
        }
        if (!S_ISDIR(st.st_mode))
            throw cannotWrite(ENOTDIR, folderShown);
        if (exists(target))
            throw StoreError(QStringLiteral("%1 已经有一个 %2，没有备份。请稍后再试")
                                 .arg(QDir::toNativeSeparators(folder), copyName(when)));
        removeStaleCopyParts(folder);
        result.outcome = copyDatabase(sourceIn(dataDirectory), target, progress) ? Outcome::Made
                                                                                 : Outcome::Stopped;
    } catch (const std::exception &e) {
        result.outcome = Outcome::Failed;
        result.message = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace Backup

// ---------------------------------------------------------------------------
// BackupJob

namespace {

// The copy runs beside the cashier: below the user interface for the processor and
// the disk, so a machine with one core and a slow disk still answers at once.
void lowerPriority() {
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, id_t(thread), 10);
    constexpr int whoProcess = 1, bestEffort = 2, lowest = 7;
    ::syscall(SYS_ioprio_set, whoProcess, thread, (bestEffort << 13) | lowest);
}

} // namespace

BackupJob::BackupJob(QObject *parent) : QObject(parent) {
    qRegisterMetaType<Backup::Result>();
}

BackupJob::~BackupJob() {
    if (thread_.joinable())
        thread_.join();
}

bool BackupJob::startDaily(const QString &dataDirectory, const QDate &today) {
    return start([dataDirectory, today](const Backup::Progress &progress) {
        return Backup::makeDaily(dataDirectory, today, progress);
    });
}

bool BackupJob::startCopy(const QString &dataDirectory, const QString &folder,
                          const QDateTime &when) {
    return start([dataDirectory, folder, when](const Backup::Progress &progress) {
        return Backup::makeCopy(dataDirectory, folder, when, progress);
    });
}

bool BackupJob::start(std::function<Backup::Result(const Backup::Progress &)> work) {
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    stopping_ = false;
    done_ = 0;
    total_ = 0;
    progressPosted_ = false;
    thread_ = std::thread([this, work = std::move(work)] {
        lowerPriority();
        auto lastPost = std::chrono::steady_clock::time_point{};
        const Backup::Result result = work([this, &lastPost](std::int64_t done,
                                                             std::int64_t total) {
            done_ = done;
            total_ = total;
            const auto now = std::chrono::steady_clock::now();
            if ((now - lastPost >= std::chrono::milliseconds(100) || done == total) &&
                !progressPosted_.exchange(true)) {
                lastPost = now;
                QMetaObject::invokeMethod(this, &BackupJob::deliverProgress, Qt::QueuedConnection);
            }
            return !stopping_;
        });
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (thread_.joinable())
                    thread_.join();
                running_ = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void BackupJob::deliverProgress() {
    progressPosted_ = false;
    emit progress(done_, total_);
}
