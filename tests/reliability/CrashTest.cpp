// The power goes in the middle of a write: for every operation that writes, the
// program is killed after its 1st, 2nd, ... write until it gets through. After each
// kill the program starts again on the file, and the file must be consistent, every
// receipt recorded completely or not at all, and the rows either as before the
// operation or as after it: nothing half-way, nothing else changed. A copy of
// data.mdb alone, taken right after the kill (without its journal), holds the same.
#include "Snapshot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace Reliability;

namespace {

struct Operation {
    const char *name;
    // Deleting a line of the sale in hand changes only the program's memory.
    bool writesFile = true;
};

// Prints the operation's name in the test's name.
void PrintTo(const Operation &op, std::ostream *os) {
    *os << op.name;
}

class CrashWalk : public ::testing::TestWithParam<Operation> {
protected:
    static void SetUpTestSuite() {
        prepared_ = std::make_unique<QTemporaryDir>();
        const DriverRun run = runDriver(prepared_->path(), {QStringLiteral("prepare")});
        ASSERT_FALSE(run.crashed) << run.errors.toStdString();
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    }
    static void TearDownTestSuite() { prepared_.reset(); }

    static QString preparedDir() { return prepared_->path(); }

    QTemporaryDir tmp_;
    static std::unique_ptr<QTemporaryDir> prepared_;
};
std::unique_ptr<QTemporaryDir> CrashWalk::prepared_;

QProcessEnvironment crashAfter(int writes) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("RECEIPT_CRASH_AFTER_WRITES"), QString::number(writes));
    return env;
}

QString file(const QString &dir) {
    return QDir(dir).filePath(QStringLiteral("data.mdb"));
}

} // namespace

TEST_P(CrashWalk, KilledAfterAnyWriteLeavesTheOperationWholeOrUndone) {
    const Operation op = GetParam();
    ASSERT_FALSE(HasFatalFailure());
    const Snapshot before = snapshot(file(preparedDir()));
    ASSERT_EQ(incompleteReceipts(file(preparedDir())), QStringList());

    // The operation without a fault: what it changes.
    const QString clean = tmp_.filePath(QStringLiteral("clean"));
    copyDatabase(preparedDir(), clean);
    const DriverRun done = runDriver(clean, {QStringLiteral("run"), QString::fromUtf8(op.name)});
    ASSERT_FALSE(done.crashed) << "the operation crashed without a fault";
    ASSERT_EQ(done.exitCode, 0) << done.errors.toStdString();
    const Snapshot after = snapshot(file(clean));
    if (op.writesFile)
        ASSERT_NE(after, before) << op.name << " wrote nothing";
    else
        ASSERT_EQ(after, before) << op.name << " wrote to the file";

    int tries = 0, survived = 0, lost = 0;
    int writes = 0; // the writes of the operation, known once a run gets through
    for (int n = 1; writes == 0 && n <= 200; ++n) {
        const QString dir = tmp_.filePath(QStringLiteral("n%1").arg(n));
        copyDatabase(preparedDir(), dir);
        const DriverRun run =
            runDriver(dir, {QStringLiteral("run"), QString::fromUtf8(op.name)}, crashAfter(n));
        if (!run.crashed) {
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            writes = n - 1;
            EXPECT_EQ(snapshot(file(dir)), after);
            break;
        }
        ++tries;
        // data.mdb alone, copied before anything touches it again.
        const QString alone = dir + QStringLiteral("-alone");
        QDir().mkpath(alone);
        ASSERT_TRUE(QFile::copy(file(dir), file(alone)));
        // The program starts again on what the kill left.
        const DriverRun again = runDriver(dir, {QStringLiteral("check")});
        EXPECT_FALSE(again.crashed);
        EXPECT_EQ(again.exitCode, 0) << "after write " << n << ": " << again.errors.toStdString();
        const QString ok = integrity(file(dir));
        const QStringList incomplete = incompleteReceipts(file(dir));
        const Snapshot now = snapshot(file(dir));
        const bool whole = now == before || now == after;
        EXPECT_EQ(ok, "ok") << "after write " << n;
        EXPECT_EQ(incomplete, QStringList()) << "after write " << n;
        EXPECT_TRUE(whole) << op.name << ": killed after write " << n
                           << " left the rows neither as before nor as after";
        const Snapshot copied = snapshot(file(alone));
        const bool aloneWhole = copied == now && integrity(file(alone)) == QLatin1String("ok");
        EXPECT_TRUE(aloneWhole) << op.name << ": killed after write " << n
                                << ", data.mdb copied alone holds other rows than the file";
        lost += rowsLost(before, now, after) + (copied == now ? 0 : rowsLost(now, copied, now));
        if (whole && aloneWhole && ok == QLatin1String("ok") && incomplete.isEmpty() &&
            !again.crashed && again.exitCode == 0)
            ++survived;
    }
    EXPECT_GT(writes, 0) << "the operation never got through";
    reportRow(QStringLiteral("kill -9 during %1 (%2 writes)").arg(op.name).arg(writes), tries,
              survived, lost);
}

// Every operation is walked over every one of its writes (at most 8: each try is two
// short runs of the program, so the whole walk takes well under a minute).
INSTANTIATE_TEST_SUITE_P(
    Operations, CrashWalk,
    ::testing::Values(Operation{"settle"}, Operation{"add-line"}, Operation{"add-line-new-goods"},
                      Operation{"modify-line"}, Operation{"delete-line", false},
                      Operation{"add-user"}, Operation{"modify-user"}, Operation{"delete-user"},
                      Operation{"add-goods"}, Operation{"modify-goods"}, Operation{"delete-goods"},
                      Operation{"save-print-content"}, Operation{"delete-receipt"}),
    [](const ::testing::TestParamInfo<Operation> &info) {
        QString name = QString::fromUtf8(info.param.name);
        name.remove(QLatin1Char('-'));
        return name.toStdString();
    });

// The power goes twice in a row while a till is selling on a file with a year of
// history: once in the middle of recording a sale, and once more, in the next run
// before any clean end, at whatever moment the kill comes. The file stays
// consistent, the history is untouched, and every receipt either run recorded is
// whole.
TEST(CrashTwice, KilledTwiceInARowWhileSellingOnALongHistory) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QProcess make;
    make.start(QStringLiteral(MKHISTORY),
               {QStringLiteral("--out"), file(dir), QStringLiteral("--days"), QStringLiteral("365"),
                QStringLiteral("--per-day"), QStringLiteral("300"), QStringLiteral("--goods"),
                QStringLiteral("2000")});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    // The history ends before the runs' clock starts (2031): its rows are those older.
    const QString history =
        QStringLiteral("SELECT count(*), total(数量), total(金额), total(折后) FROM %1 "
                       "WHERE 时间 < '2031'");
    const QStringList before = rowsOf(file(dir), history.arg(QStringLiteral("xstj"))) +
                               rowsOf(file(dir), history.arg(QStringLiteral("xsmx")));
    ASSERT_GE(rowsOf(file(dir), QStringLiteral("SELECT count(*) FROM xstj")).value(0).toInt(),
              100000);

    // First: killed after the 40th write, in the middle of the ninth sale or so.
    const DriverRun first =
        runDriver(dir, {QStringLiteral("sales"), QStringLiteral("200"), QStringLiteral("2031")},
                  crashAfter(40));
    EXPECT_TRUE(first.crashed) << "the first run was not killed";

    // Then, without a clean start between: killed from outside while it sells more
    // than it could finish meanwhile.
    QProcess second;
    second.setProcessEnvironment(driverEnvironment(dir));
    second.start(QStringLiteral(RELIABILITY_DRIVER),
                 {dir, QStringLiteral("sales"), QStringLiteral("1000000"), QStringLiteral("2032")});
    ASSERT_TRUE(second.waitForStarted());
    // Once it has recorded a few sales (at most a minute).
    for (int i = 0; i < 600 && second.state() == QProcess::Running; ++i) {
        if (rowsOf(file(dir), QStringLiteral("SELECT count(*) FROM xstj WHERE 时间 >= '2032'"))
                .value(0)
                .toInt() >= 3)
            break;
        second.waitForFinished(100);
    }
    ASSERT_EQ(second.state(), QProcess::Running)
        << "the second run ended by itself, status " << second.exitCode() << ": "
        << second.readAllStandardError().toStdString();
    second.kill();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::CrashExit)
        << "the second run ended before the kill: " << second.readAllStandardError().toStdString();

    const DriverRun again = runDriver(dir, {QStringLiteral("check")});
    EXPECT_FALSE(again.crashed);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_EQ(integrity(file(dir)), "ok");
    EXPECT_EQ(incompleteReceipts(file(dir)), QStringList());
    const QStringList after = rowsOf(file(dir), history.arg(QStringLiteral("xstj"))) +
                              rowsOf(file(dir), history.arg(QStringLiteral("xsmx")));
    EXPECT_EQ(after, before) << "the history changed";
    const int recorded =
        rowsOf(file(dir), QStringLiteral("SELECT count(*) FROM xstj WHERE 时间 >= '2031'"))
            .value(0)
            .toInt();
    EXPECT_GT(recorded, 0);
    reportRow(QStringLiteral("kill -9 twice in a row while selling, a year of history"), 2,
              after == before && integrity(file(dir)) == QLatin1String("ok") &&
                      incompleteReceipts(file(dir)).isEmpty()
                  ? 2
                  : 0,
              0);
}

namespace {

// Whether data.mdb-journal is hot: its header carries the journal's magic, which is
// written once the journal is complete and just before data.mdb's own pages are
// written. A journal whose header is still zero means data.mdb was not touched yet.
bool hotJournal(const QString &dir) {
    QFile f(QDir(dir).filePath(QStringLiteral("data.mdb-journal")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const char magic[] = {'\xd9', '\xd5', '\x05', '\xf9', '\x20', '\xa1', '\x63', '\xd7'};
    return f.read(8) == QByteArray(magic, 8);
}

} // namespace

// The check a shop would make: the program is killed from outside while it sells,
// then data.mdb alone is copied elsewhere. The copy holds every sale recorded (and at
// most the one whose recording the kill interrupted, whole), and it is consistent.
// Before this was mended, every sale since the last clean exit was in data.mdb-wal only.
// A kill that lands while a commit writes data.mdb's pages or waits for them to reach
// the disk (about a third of the kills here, mostly the wait) leaves a hot journal
// beside data.mdb, and data.mdb may be half written: no file written in place is whole
// at every instant. Then the copy takes the journal with it, and opening the two must
// give the same complete file.
TEST(KilledWhileSelling, ACopyOfDataMdbAloneHoldsEveryRecordedSale) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("shop"));
    QDir().mkpath(dir);
    const DriverRun prepared = runDriver(dir, {QStringLiteral("prepare")});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.errors.toStdString();
    const QString numbers = QStringLiteral("SELECT 单号 FROM xstj ORDER BY 单号");
    int tries = 0, survived = 0, lost = 0, midWrite = 0;
    for (int i = 0; i < 10; ++i) {
        const QString year = QString::number(2040 + i);
        QProcess selling;
        selling.setProcessEnvironment(driverEnvironment(dir));
        selling.start(QStringLiteral(RELIABILITY_DRIVER),
                      {dir, QStringLiteral("sales"), QStringLiteral("1000000"), year});
        ASSERT_TRUE(selling.waitForStarted());
        // Once it has recorded a couple of sales, at a moment of chance.
        for (int w = 0; w < 600 && selling.state() == QProcess::Running; ++w) {
            if (rowsOf(file(dir),
                       QStringLiteral("SELECT count(*) FROM xstj WHERE 时间 >= '%1'").arg(year))
                    .value(0)
                    .toInt() >= 2)
                break;
            selling.waitForFinished(20);
        }
        selling.waitForFinished(int(QRandomGenerator::global()->bounded(200)));
        ASSERT_EQ(selling.state(), QProcess::Running)
            << "the run ended by itself: " << selling.readAllStandardError().toStdString();
        selling.kill();
        ASSERT_TRUE(selling.waitForFinished(30000));
        ++tries;

        const QString alone = tmp.filePath(QStringLiteral("alone%1").arg(i));
        QDir().mkpath(alone);
        if (hotJournal(dir)) {
            ++midWrite;
            copyDatabase(dir, alone);
        } else {
            ASSERT_TRUE(QFile::copy(file(dir), file(alone)));
        }
        const DriverRun again = runDriver(dir, {QStringLiteral("check")});
        EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();

        const QStringList recorded = rowsOf(file(dir), numbers);
        const QStringList copied = rowsOf(file(alone), numbers);
        QSet<QString> missing(recorded.begin(), recorded.end());
        for (const QString &n : copied)
            missing.remove(n);
        const qsizetype extra = copied.size() - (recorded.size() - missing.size());
        const QString ok = integrity(file(alone));
        const QStringList incomplete = incompleteReceipts(file(alone));
        EXPECT_TRUE(missing.isEmpty()) << "try " << i << ": " << missing.size() << " of "
                                       << recorded.size() << " recorded sales not in data.mdb";
        EXPECT_LE(extra, 1) << "try " << i;
        EXPECT_EQ(ok, "ok") << "try " << i;
        EXPECT_EQ(incomplete, QStringList()) << "try " << i;
        lost += int(missing.size());
        if (missing.isEmpty() && extra <= 1 && ok == QLatin1String("ok") && incomplete.isEmpty())
            ++survived;
    }
    std::printf("killed while data.mdb was being written (copied with its journal): %d of %d\n",
                midWrite, tries);
    reportRow(QStringLiteral("kill -9 while selling, then data.mdb copied alone"), tries, survived,
              lost);
}
