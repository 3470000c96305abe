/*
 * Checks how a data folder is judged and shared between the users of one machine.
 * SharedFolder::accessProblem gets folders whose modes are set by hand and an identity chosen per
 * case, and must name what is in the way, its owner, its mode and the share command. shareCommand
 * and share are checked on their own, and share changes groups and modes only when the test runs
 * as root. The TwoUsers fixture, also root only, makes real users and a group and runs the till
 * program as each user, over two days, on one folder.
 */
#include "SharedFolder.h"
#include "Create.h"
#include "StoreError.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// lstat reports a link itself rather than its target. A failed call is recorded as a test failure
// and returns a zeroed struct.
struct stat statOf(const QString &path) {
    struct stat st {};
    EXPECT_EQ(::lstat(encoded(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// The mode is set with chmod after writing, so it is exactly the given one whatever the umask. An
// ASSERT here returns only from touch, and the test goes on.
void touch(const QString &path, mode_t mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    f.close();
    ASSERT_EQ(::chmod(encoded(path).constData(), mode), 0);
}

// The name the messages are expected to give as owner of the files this process made. The numeric
// id is used when there is no passwd entry.
QString ownerName() {
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

class SharedFolderTest : public StoreTest {
protected:
    SharedFolderTest() { createDatabaseFile = false; }
};

// What another user meets in a folder of this one's: the files belong to the user who
// runs the test, and the rights are judged for an identity of our choosing.
TEST_F(SharedFolderTest, AUserClosedOutByAModeIsToldWhoseFileItIsAndTheCommand) {
    const uid_t me = ::geteuid();
    const gid_t mine = ::getegid();
    // Ids 40123 above our own own none of the files. Whether the stranger shares their group is
    // chosen per case, by giving it mine or otherGroup.
    const uid_t stranger = me + 40123;
    const gid_t otherGroup = mine + 40123;
    // One folder layout per case: the modes of the folder, of data.mdb and of an optional journal,
    // the identity judged, and the start and a piece of the message expected.
    struct Case {
        const char *name;
        mode_t folder, data, journal; // journal 0: none
        SharedFolder::Identity who;
        const char *names; // what the message names first; empty: no problem
        const char *mode;
    } cases[] = {
        {"the owner", 0700, 0600, 0, {me, {mine}}, "", ""},
        {"root", 0700, 0600, 0600, {0, {0}}, "", ""},
        {"a folder of mode 1777, the first user's file 0600",
         01777,
         0600,
         0,
         {stranger, {otherGroup}},
         "data.mdb 属于用户 ",
         "权限 0600"},
        {"a shared folder, a member of its group", 02770, 0660, 0660, {stranger, {mine}}, "", ""},
        {"a shared folder, somebody outside the group",
         02770,
         0660,
         0,
         {stranger, {otherGroup}},
         "data.mdb 属于用户 ",
         "权限 0660"},
        {"a journal left closed by its owner",
         02770,
         0660,
         0600,
         {stranger, {mine}},
         "data.mdb-journal 属于用户 ",
         "权限 0600"},
        {"a file open to all in a folder only its owner writes",
         0755,
         0666,
         0,
         {stranger, {otherGroup}},
         "数据文件夹 ",
         "权限 0755"},
        {"another's journal in a folder with the sticky bit",
         01777,
         0666,
         0666,
         {stranger, {otherGroup}},
         "data.mdb-journal 属于用户 ",
         "粘滞位（权限 1777）"},
    };
    int index = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString d = path(QStringLiteral("case%1").arg(++index));
        ASSERT_TRUE(QDir().mkpath(d));
        touch(QDir(d).filePath("data.mdb"), k.data);
        if (k.journal)
            touch(QDir(d).filePath("data.mdb-journal"), k.journal);
        ASSERT_EQ(::chmod(encoded(d).constData(), k.folder), 0);
        // The folder and files belong to this process; only the identity passed decides whose
        // rights are judged.
        const QString problem = SharedFolder::accessProblem(d, k.who);
        if (!*k.names) {
            EXPECT_EQ(problem, QString()) << problem.toStdString();
            continue;
        }
        // The message starts with what is in the way (the data file, its journal or the folder).
        // It quotes the mode that shuts the identity out, such as 0600, or the sticky bit with
        // 1777.
        EXPECT_TRUE(problem.startsWith(QString::fromUtf8(k.names))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(k.mode))) << problem.toStdString();
        // The owner is named, and the one command that fixes it, with this folder.
        EXPECT_TRUE(problem.contains(QStringLiteral("属于用户 ") + ownerName()))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("sudo lanxi-receipt --share ") + d))
            << problem.toStdString();
    }
}

// A path with a blank is put in single quotes, so the command can be pasted into a shell. Without
// a group the placeholder 组名 takes its place.
TEST_F(SharedFolderTest, TheCommandQuotesAFolderWithBlanks) {
    EXPECT_EQ(SharedFolder::shareCommand(QStringLiteral("/srv/my shop"), QStringLiteral("staff")),
              QStringLiteral("sudo lanxi-receipt --share '/srv/my shop' staff"));
    EXPECT_EQ(SharedFolder::shareCommand(QStringLiteral("/srv/shop")),
              QStringLiteral("sudo lanxi-receipt --share /srv/shop 组名"));
}

TEST_F(SharedFolderTest, AnUnknownGroupIsRefusedBeforeAnythingIsMade) {
    const QString d = path(QStringLiteral("shop"));
    try {
        SharedFolder::share(d, QStringLiteral("no-such-group-40123"));
        FAIL() << "shared with a group that does not exist";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("没有用户组 no-such-group-40123")))
            << e.what();
    }
    // share failed before making anything: the folder does not exist.
    EXPECT_FALSE(QFileInfo::exists(d));
}

// The group the shared folders are given in the root tests: one that every Debian has.
gid_t nogroup() {
    const struct group *g = ::getgrnam("nogroup");
    return g ? g->gr_gid : gid_t(-1);
}

// root: gives the files another group.
TEST_F(SharedFolderTest, ShareGivesTheFolderItsFilesAndTheCopiesToTheGroup) {
    // Giving files a group the user is not in needs root. gid_t(-1) from nogroup() means the group
    // is missing, so the test skips.
    if (::geteuid() != 0 || nogroup() == gid_t(-1))
        GTEST_SKIP() << "needs root and the group nogroup";
    const QString d = path(QStringLiteral("shop"));
    const QString backups = QDir(d).filePath(QStringLiteral("备份"));
    ASSERT_TRUE(QDir().mkpath(backups));
    // The folder starts at 1777, its copies' folder at 0770, and the files at 0600, so every mode
    // checked below is one that share had to change.
    ASSERT_EQ(::chmod(encoded(d).constData(), 01777), 0); // as the manual used to say
    ASSERT_EQ(::chmod(encoded(backups).constData(), 0770), 0);
    createDatabase(QDir(d).filePath("data.mdb"));
    ASSERT_EQ(::chmod(encoded(QDir(d).filePath("data.mdb")).constData(), 0600), 0);
    touch(QDir(d).filePath("data.mdb-journal"), 0600);
    touch(QDir(backups).filePath(".lock"), 0600);
    touch(QDir(backups).filePath("data-20261212.mdb"), 0600);
    touch(QDir(backups).filePath("notes.txt"), 0600); // not ours: left alone
    const gid_t before = statOf(QDir(backups).filePath("notes.txt")).st_gid;

    const QStringList done = SharedFolder::share(d, QStringLiteral("nogroup"));
    EXPECT_FALSE(done.isEmpty());
    struct Expect {
        const char *path;
        mode_t mode;
    } expected[] = {{"", 02770},     {"data.mdb", 0660},   {"data.mdb-journal", 0660},
                    {"备份", 02770}, {"备份/.lock", 0660}, {"备份/data-20261212.mdb", 0660}};
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.path);
        const struct stat st = statOf(QDir(d).filePath(QString::fromUtf8(e.path)));
        EXPECT_EQ(st.st_mode & 07777, e.mode);
        EXPECT_EQ(st.st_gid, nogroup());
    }
    const struct stat notes = statOf(QDir(backups).filePath("notes.txt"));
    EXPECT_EQ(notes.st_mode & 07777, 0600u);
    EXPECT_EQ(notes.st_gid, before);

    // A missing folder is made, with a fresh data.mdb and the copies' folder.
    const QString fresh = path(QStringLiteral("new/shop"));
    // Both new and new/shop are made, and the result gets a database and the 备份 folder.
    SharedFolder::share(fresh, QStringLiteral("nogroup"));
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 02770u);
    EXPECT_EQ(statOf(QDir(fresh).filePath("data.mdb")).st_mode & 07777, 0660u);
    EXPECT_EQ(statOf(QDir(fresh).filePath("data.mdb")).st_gid, nogroup());
    EXPECT_EQ(statOf(QDir(fresh).filePath("备份")).st_mode & 07777, 02770u);
}

// Two new users in one group on a folder made by the command, as a shop sets it up:
// the first sells and makes the day's copy, the second sells the same day; the next
// day the second starts first and makes that day's copy, which the first can use. In
// a folder of mode 1777 without the command the second user is told whose file it is.
class TwoUsers : public ::testing::Test {
protected:
    // Runs only as root. The pid suffix keeps the group and user names of two runs apart.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root (useradd)";
        const QString suffix = QString::number(::getpid() % 100000);
        group_ = QStringLiteral("rcptg") + suffix;
        users_ = {QStringLiteral("rcpta") + suffix, QStringLiteral("rcptb") + suffix};
        ASSERT_EQ(run("groupadd", {group_}), 0);
        for (const QString &u : users_)
            ASSERT_EQ(run("useradd", {"-M", "-N", "-g", "users", "-G", group_, u}), 0);
        ASSERT_TRUE(tmp_.isValid());
        // QTemporaryDir makes its folder for its owner alone; 0755 lets the new users reach the
        // shop inside.
        ASSERT_EQ(::chmod(encoded(tmp_.path()).constData(), 0755), 0);
    }
    // Removes the users and the group. userdel or groupdel on a name that was never made just
    // fails, and the result is ignored.
    void TearDown() override {
        for (const QString &u : users_)
            run("userdel", {u});
        if (!group_.isEmpty())
            run("groupdel", {group_});
    }
    // Returns the program's exit code, or -1 if it has not finished within 30 seconds.
    static int run(const char *program, const QStringList &arguments) {
        QProcess p;
        p.start(QString::fromLatin1(program), arguments);
        if (!p.waitForFinished(30000))
            return -1;
        return p.exitCode();
    }
    // The till of user `who` (0 or 1) on `folder`: status, stdout and stderr.
    struct Till {
        int status;
        QString out, err;
    };
    // runuser starts the till program as one of the two users, with the folder, the day and the
    // receipt number. The day 2026-12-14 leads to the copy data-20261214.mdb checked below.
    Till till(int who, const QString &folder, const char *day, const char *number) {
        QProcess p;
        p.start(QStringLiteral("runuser"),
                {QStringLiteral("-u"), users_.at(who), QStringLiteral("--"),
                 QStringLiteral(SHARED_TILL), folder, QString::fromLatin1(day),
                 QString::fromLatin1(number)});
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    gid_t groupId() const { return ::getgrnam(encoded(group_).constData())->gr_gid; }

    QTemporaryDir tmp_;
    QString group_;
    QStringList users_;
};

TEST_F(TwoUsers, ShareTheFolderMadeByTheCommandDayAfterDay) {
    const QString shop = QDir(tmp_.path()).filePath(QStringLiteral("shop"));
    SharedFolder::share(shop, group_);
    const QString backups = QDir(shop).filePath(QStringLiteral("备份"));

    Till first = till(0, shop, "2026-12-14", "20261214090000");
    ASSERT_EQ(first.status, 0) << first.err.toStdString() << first.out.toStdString();
    // The first till of a day reports that it made the day's copy. A later till that day finds the
    // copy and reports existed.
    EXPECT_TRUE(first.out.startsWith("made")) << first.out.toStdString();
    Till second = till(1, shop, "2026-12-14", "20261214100000");
    ASSERT_EQ(second.status, 0) << second.err.toStdString() << second.out.toStdString();
    EXPECT_TRUE(second.out.startsWith("existed")) << second.out.toStdString();
    // The copy carries the shared group, not the user's primary group users.
    EXPECT_EQ(statOf(QDir(backups).filePath("data-20261214.mdb")).st_gid, groupId());

    // The next day the second user starts first.
    second = till(1, shop, "2026-12-15", "20261215090000");
    ASSERT_EQ(second.status, 0) << second.err.toStdString() << second.out.toStdString();
    EXPECT_TRUE(second.out.startsWith("made")) << second.out.toStdString();
    // The second user's copy is 0660 in the group, so the first user can open it right after.
    const struct stat copy = statOf(QDir(backups).filePath("data-20261215.mdb"));
    EXPECT_EQ(copy.st_gid, groupId());
    EXPECT_EQ(copy.st_mode & 07777, 0660u);
    first = till(0, shop, "2026-12-15", "20261215100000");
    ASSERT_EQ(first.status, 0) << first.err.toStdString() << first.out.toStdString();
    EXPECT_EQ(statOf(QDir(shop).filePath("data.mdb")).st_gid, groupId());
}

TEST_F(TwoUsers, AFolderOfMode1777WithoutTheCommandNamesTheOwnerModeAndFix) {
    const QString shop = QDir(tmp_.path()).filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(shop));
    ASSERT_EQ(::chmod(encoded(shop).constData(), 01777), 0);
    // initdb runs as the first user inside the 1777 folder, so that user owns data.mdb, which has
    // the mode 0600 the check below expects.
    QProcess initdb;
    initdb.setWorkingDirectory(shop);
    initdb.start(QStringLiteral("runuser"), {QStringLiteral("-u"), users_.at(0),
                                             QStringLiteral("--"), QStringLiteral(INITDB_PATH)});
    ASSERT_TRUE(initdb.waitForFinished(30000));
    ASSERT_EQ(initdb.exitCode(), 0) << initdb.readAllStandardError().toStdString();
    ASSERT_EQ(till(0, shop, "2026-12-14", "20261214090000").status, 0);

    const Till second = till(1, shop, "2026-12-14", "20261214100000");
    // Exit status 1, with the reason on stderr: the first user named as owner, the mode, and the
    // share command for this folder.
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.startsWith(QStringLiteral("data.mdb 属于用户 %1").arg(users_.at(0))))
        << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("权限 0600"))) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("sudo lanxi-receipt --share ") + shop))
        << second.err.toStdString();
}

} // namespace
