// The file goes away or the disk fills up while the program runs: the write in hand
// shows an error box and writes nothing half-way, and once the fault is gone the
// program works again without a restart. A file replaced or overwritten in place, a
// journal deleted in the middle of a write, a write-ahead log appearing beside the
// file, a number the totals cannot hold: refused with a message, nothing written.
#include "Clock.h"
#include "Create.h"
#include "Database.h"
#include "MainUnit.h"
#include "Numbers.h"
#include "Report.h"
#include "Schema.h"
#include "ShellForms.h"
#include "Snapshot.h"
#include "Startup.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Reliability;

namespace {

class StorageFault : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        Report::setPrintSink([](Report::BandedReport &) {});
        start();
    }
    void TearDown() override {
        Report::setPrintSink({});
        FormsTest::TearDown();
    }

    // The windows created anew on the data.mdb of the data directory.
    void start() {
        destroyForms();
        Store::releaseSharedHandle();
        createForms();
        main = shellForms().main;
        main->ComboBox6->setEditText(QStringLiteral("张三"));
        main->show();
    }

    QString file() const { return Store::databasePath(); }

    void addLine(const QString &name) {
        main->ComboBox1->setEditText(name);
        main->Edit3->setText(QStringLiteral("2"));
        main->Edit4->setText(QStringLiteral("3"));
        main->ComboBox2->setEditText(QStringLiteral("10"));
        QTest::keyClick(main->Edit4, Qt::Key_End);
        main->SpeedButton2->click();
    }
    void settle() { main->SpeedButton6->click(); }

    // An error box that says `words`.
    bool errorSays(const QString &words) const {
        for (const Messages::Box &b : boxes) {
            if (b.isError && b.text.contains(words))
                return true;
        }
        return false;
    }
    static QByteArray bytesOf(const QString &name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void selectFirstLine() {
        QTableView *grid = main->DBGridEh1;
        const QRect r = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Settle, add a line and delete a line with the file as it is: each must show an
    // error box saying `words` and leave the file's bytes as `expected`.
    // (Without the delete when the add cannot open the lists again: there is no line.)
    void everyWriteRefused(const QString &fault, const QString &words, const QByteArray &expected,
                           bool deleteToo = true) {
        int tries = 0, survived = 0, lost = 0;
        std::vector<std::pair<const char *, std::function<void()>>> writes = {
            {"settle", [this] { settle(); }},
            {"add line", [this] { addLine(QStringLiteral("香蕉")); }},
        };
        if (deleteToo)
            writes.emplace_back("delete line", [this] {
                selectFirstLine();
                main->SpeedButton4->click();
            });
        for (const auto &[name, write] : writes) {
            ++tries;
            clearBoxes();
            write();
            const bool refused = errorSays(words);
            EXPECT_TRUE(refused) << name << ": " << boxTexts().join(' ').toStdString();
            const bool untouched = bytesOf(file()) == expected;
            EXPECT_TRUE(untouched) << name << " wrote to the file";
            if (refused && untouched)
                ++survived;
            else if (!untouched)
                ++lost;
        }
        reportRow(fault, tries, survived, lost);
    }
    // This till's current sale, which lives in the program's memory.
    int saleLines() {
        return tillColumn(QStringLiteral("SELECT count(*) FROM xsxx")).value(0).toInt();
    }
    int count(const QString &table) {
        return rowsOf(file(), QStringLiteral("SELECT count(*) FROM %1").arg(table))
            .value(0)
            .toInt();
    }

    TMainForm *main = nullptr;
};

} // namespace

// The file is moved away while a sale is open: printing refuses to record it in a
// file nobody can reach, and once the file is back the same sale is recorded.
TEST_F(StorageFault, FileMovedAwayWhileRunningRefusesWritesUntilItIsBack) {
    addLine(QStringLiteral("苹果"));
    addLine(QStringLiteral("梨"));
    ASSERT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    const QString away = file() + QStringLiteral(".away");
    int tries = 0, survived = 0, lost = 0;

    // Every kind of write while the file is gone.
    const auto selectFirstLine = [this] {
        QTableView *grid = main->DBGridEh1;
        const QRect r = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    };
    const std::vector<std::tuple<const char *, std::function<void()>, std::function<void()>>>
        writes = {
            {"settle", [] {}, [this] { settle(); }},
            {"add line", [] {}, [this] { addLine(QStringLiteral("香蕉")); }},
            // The failed add closed the lists: the next add opens them again.
            {"delete line",
             [this, selectFirstLine] {
                 addLine(QStringLiteral("香蕉"));
                 selectFirstLine();
             },
             [this] { main->SpeedButton4->click(); }},
        };
    for (const auto &[name, ready, write] : writes) {
        ++tries;
        ready();
        const Snapshot before = snapshot(file());
        ASSERT_TRUE(QFile::rename(file(), away));
        clearBoxes();
        write();
        const bool refused = errorShown();
        EXPECT_TRUE(refused) << name << ": no error box";
        ASSERT_TRUE(QFile::rename(away, file()));
        const Snapshot now = snapshot(file());
        EXPECT_EQ(now, before) << name;
        EXPECT_EQ(integrity(file()), "ok");
        lost += rowsLost(before, now, before);
        if (refused && now == before)
            ++survived;
    }

    // Back in place: the sale is recorded with all its lines.
    clearBoxes();
    const int lines = saleLines();
    ASSERT_EQ(lines, 3);
    settle();
    EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(count(QStringLiteral("xstj")), 1);
    EXPECT_EQ(count(QStringLiteral("xsmx")), lines);
    EXPECT_EQ(saleLines(), 0);
    EXPECT_EQ(incompleteReceipts(file()), QStringList());
    reportRow(QStringLiteral("data.mdb moved away while running"), tries, survived, lost);
}

// A full disk: data.mdb on a small tmpfs (mounted by the test; skipped where mounting
// is not allowed), filled up by another file.
class FullDisk : public StorageFault {
protected:
    void SetUp() override {
        StoreTest::SetUp(); // windows come later, on the small file system
        Report::setPrintSink([](Report::BandedReport &) {});
        mountPoint = path(QStringLiteral("small"));
        QDir().mkpath(mountPoint);
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=512k") !=
            0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
        Store::setDataDirectory(mountPoint);
        createDatabase(file());
        start();
    }
    void TearDown() override {
        destroyForms();
        Store::releaseSharedHandle();
        Report::setPrintSink({});
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        StoreTest::TearDown();
    }

    // Fills the file system up with a file of its own.
    void fill() {
        const QByteArray name = QFile::encodeName(QDir(mountPoint).filePath("filler"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
    }
    void unfill() { QFile::remove(QDir(mountPoint).filePath(QStringLiteral("filler"))); }

    QString mountPoint;
    bool mounted = false;
};

TEST_F(FullDisk, WritesThatDoNotFitAreRefusedWholeAndWorkAgainWithSpace) {
    addLine(QStringLiteral("苹果"));
    ASSERT_FALSE(errorShown());
    fill();
    int tries = 0, survived = 0, lost = 0;
    bool refusedOnce = false;
    // Lines of long names, a sale after every fifth, until a write does not fit: it
    // must be refused whole.
    for (int i = 0; i < 400 && !refusedOnce; ++i) {
        const bool settling = i % 5 == 4;
        const Snapshot before = snapshot(file());
        clearBoxes();
        if (settling)
            settle();
        else
            addLine(QStringLiteral("货%1-").arg(i) + QString(200, QChar(u'长')));
        ++tries;
        const Snapshot now = snapshot(file());
        EXPECT_EQ(integrity(file()), "ok");
        EXPECT_EQ(incompleteReceipts(file()), QStringList());
        if (errorShown()) {
            refusedOnce = true;
            EXPECT_TRUE(errorSays(QStringLiteral("磁盘已满")))
                << boxTexts().join(' ').toStdString();
            EXPECT_EQ(now, before) << (settling ? "a refused sale" : "a refused line")
                                   << " changed the file: " << boxTexts().join(' ').toStdString();
            lost += rowsLost(before, now, before);
            survived += now == before ? 1 : 0;
        } else {
            ++survived;
        }
    }
    EXPECT_TRUE(refusedOnce) << "the file system never filled up";
    EXPECT_EQ(integrity(file()), "ok");

    // With space again the open sale is recorded.
    unfill();
    clearBoxes();
    const int receipts = count(QStringLiteral("xstj"));
    if (saleLines() == 0)
        addLine(QStringLiteral("苹果"));
    settle();
    EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(count(QStringLiteral("xstj")), receipts + 1);
    EXPECT_EQ(saleLines(), 0);
    EXPECT_EQ(incompleteReceipts(file()), QStringList());
    reportRow(QStringLiteral("file system full (512 KiB tmpfs)"), tries, survived, lost);
}

// data.mdb on a file system that became read-only (the same small tmpfs, remounted
// read-only while the program is closed; a file system cannot be made read-only
// under a program that has a file open for writing). A file the program cannot write
// (its journal needs a writable folder too) is refused at start with an error instead
// of running without saving; after a remount it starts and works with nothing lost.
class ReadOnlyDisk : public FullDisk {
protected:
    bool remount(bool readOnly) {
        return ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs",
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), "size=512k") == 0;
    }
};

TEST_F(ReadOnlyDisk, StartUpIsRefusedAndWorksAgainOnceWritable) {
    addLine(QStringLiteral("苹果"));
    ASSERT_FALSE(errorShown());
    destroyForms();
    Store::releaseSharedHandle();
    const Snapshot before = snapshot(file());
    ASSERT_TRUE(remount(true)) << std::strerror(errno);

    bool refused = false;
    try {
        start();
    } catch (const StoreError &e) {
        refused = !QString::fromUtf8(e.what()).isEmpty();
    }
    EXPECT_TRUE(refused) << "the program ran on a file it cannot write";

    destroyForms();
    Store::releaseSharedHandle();
    ASSERT_TRUE(remount(false)) << std::strerror(errno);
    const Snapshot now = snapshot(file());
    EXPECT_EQ(now, before);
    EXPECT_EQ(integrity(file()), "ok");
    // A new start begins a new sale: the one in hand went with the program.
    start();
    clearBoxes();
    addLine(QStringLiteral("苹果"));
    settle();
    EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(count(QStringLiteral("xstj")), 1);
    EXPECT_EQ(incompleteReceipts(file()), QStringList());
    reportRow(QStringLiteral("file system read-only at start-up (start refused)"), 1,
              refused && now == before ? 1 : 0, rowsLost(before, now, before));
}

// `cp backup/data.mdb data.mdb` while the program runs: the same file (inode), an older
// content. Before this was mended, the program went on "recording" and the file ended malformed.
TEST_F(StorageFault, FileOverwrittenInPlaceWhileRunningIsRefusedAndNeverWritten) {
    addLine(QStringLiteral("苹果"));
    settle();
    const QByteArray backup = bytesOf(file()); // one receipt
    addLine(QStringLiteral("梨"));
    settle();
    addLine(QStringLiteral("香蕉")); // a sale in hand
    ASSERT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &before), 0);
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(backup);
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    everyWriteRefused(QStringLiteral("data.mdb overwritten in place while running (cp backup)"),
                      QStringLiteral("被替换或覆盖了"), backup);
    EXPECT_EQ(integrity(file()), "ok");
    EXPECT_EQ(count(QStringLiteral("xstj")), 1);
}

// Another data.mdb moved over the file (a new inode): refused as well, also by the
// windows that open their connection again at every line.
TEST_F(StorageFault, FileReplacedByAnotherWhileRunningIsRefusedAndNeverWritten) {
    addLine(QStringLiteral("苹果"));
    settle();
    addLine(QStringLiteral("梨"));
    const QString other = path(QStringLiteral("other.mdb"));
    createDatabase(other);
    const QByteArray replacement = bytesOf(other);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file()).constData()),
              0);
    // The add opens the connection again, on the other file: refused, the lists stay
    // closed.
    everyWriteRefused(QStringLiteral("data.mdb replaced by another file while running"),
                      QStringLiteral("被替换或覆盖了"), replacement, false);
    EXPECT_EQ(count(QStringLiteral("xstj")), 0);
}

// A write-ahead log put beside the file while the program runs (an older version of
// the program on the same file, or a -wal copied back with a backup).
TEST_F(StorageFault, WriteAheadLogAppearingBesideTheFileIsRefused) {
    addLine(QStringLiteral("苹果"));
    settle();
    addLine(QStringLiteral("梨"));
    const QByteArray before = bytesOf(file());
    {
        QFile log(file() + QStringLiteral("-wal"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(8192, 'x'));
    }
    everyWriteRefused(QStringLiteral("data.mdb-wal appearing beside the file while running"),
                      QStringLiteral("旁边出现了 data.mdb-wal"), before);
}

// The journal (data.mdb-journal, there only while a write commits) deleted in the middle
// of a write: the write is refused whole, nothing saved, and the next one goes through.
TEST_F(StorageFault, JournalDeletedInTheMiddleOfAWriteIsNoticed) {
    const Snapshot before = snapshot(file());
    int survived = 0;
    {
        Connection connection;
        Query receipts(connection);
        receipts.setSql(QueryText::table(QStringLiteral("xstj")));
        receipts.open();
        Transaction recording(connection);
        receipts.append();
        receipts.setField(QStringLiteral("单号"), QStringLiteral("20350101000000"));
        receipts.post();
        ASSERT_TRUE(QFile::remove(file() + QStringLiteral("-journal")));
        try {
            recording.commit();
            ADD_FAILURE() << "committed without its journal";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("在写入时被删除了"))) << e.what();
            survived = 1;
        }
    }
    const Snapshot now = snapshot(file());
    EXPECT_EQ(now, before);
    EXPECT_EQ(integrity(file()), "ok");
    addLine(QStringLiteral("苹果"));
    settle();
    EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(count(QStringLiteral("xstj")), 1);
    reportRow(QStringLiteral("data.mdb-journal deleted in the middle of a write"), 1,
              survived && now == before ? 1 : 0, rowsLost(before, now, before));
}

// The typed price, 1000000000000000, wrapped the totals round to a negative
// number that was printed and recorded. The store refuses it when the line is added.
TEST_F(StorageFault, APriceTheTotalsCannotHoldIsRefused) {
    int printed = 0;
    Report::setPrintSink([&printed](Report::BandedReport &) { ++printed; });
    addLine(QStringLiteral("苹果"));
    clearBoxes();
    const Snapshot before = snapshot(file());
    main->ComboBox1->setEditText(QStringLiteral("金条"));
    main->Edit3->setText(QStringLiteral("1000000000000000"));
    main->Edit4->setText(QStringLiteral("1"));
    main->ComboBox2->setEditText(QStringLiteral("10"));
    QTest::keyClick(main->Edit4, Qt::Key_End);
    main->SpeedButton2->click();
    const bool refused = errorSays(QStringLiteral("超出了合计能计算的范围"));
    EXPECT_TRUE(refused) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(saleLines(), 1);
    EXPECT_EQ(snapshot(file()), before);
    // The sale in hand prints and records as it was.
    clearBoxes();
    settle();
    EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(rowsOf(file(), QStringLiteral("SELECT 金额 FROM xstj")), QStringList{"6.0"});
    reportRow(QStringLiteral("a price of 1000000000000000 typed (the totals' range)"), 1,
              refused && saleLines() == 0 ? 1 : 0, 0);
}

// Lines that fit one by one whose total does not are refused when added, and the print
// action refuses a sale whose total does not fit before printing.
TEST_F(StorageFault, LinesWhoseTotalTheTotalsCannotHoldAreRefused) {
    int printed = 0;
    Report::setPrintSink([&printed](Report::BandedReport &) { ++printed; });
    const auto typeLine = [this](const QString &price) {
        main->ComboBox1->setEditText(QStringLiteral("金条"));
        main->Edit3->setText(price);
        main->Edit4->setText(QStringLiteral("1"));
        main->ComboBox2->setEditText(QStringLiteral("10"));
        QTest::keyClick(main->Edit4, Qt::Key_End);
        main->SpeedButton2->click();
    };
    typeLine(QStringLiteral("500000000000000"));
    ASSERT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    const Snapshot before = snapshot(file());
    typeLine(QStringLiteral("500000000000000"));
    EXPECT_TRUE(errorSays(QStringLiteral("的合计超出了能计算的范围")))
        << boxTexts().join(' ').toStdString();
    EXPECT_EQ(saleLines(), 1);
    EXPECT_EQ(snapshot(file()), before);
    EXPECT_EQ(printed, 0);
    reportRow(QStringLiteral("lines whose total leaves the totals' range"), 1,
              saleLines() == 1 ? 1 : 0, 0);
}

// Another program holds data.mdb's write lock when F5 is pressed. The sale is refused
// before anything is printed, and prints and records once the lock is let go.
TEST_F(StorageFault, AHeldLockAtPrintTimeIsRefusedBeforePrinting) {
    int printed = 0;
    Report::setPrintSink([&printed](Report::BandedReport &) { ++printed; });
    addLine(QStringLiteral("苹果"));
    clearBoxes();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &other), SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(other, key, int(std::strlen(key)));
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    settle();
    const bool refused = errorSays(QStringLiteral("正被另一个程序占用"));
    EXPECT_TRUE(refused) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(printed, 0) << "printed while the lock was held";
    EXPECT_EQ(saleLines(), 1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    clearBoxes();
    settle();
    EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(count(QStringLiteral("xstj")), 1);
    reportRow(QStringLiteral("write lock held by another program at print time"), 1,
              refused && printed == 1 ? 1 : 0, 0);
}

// Another program takes data.mdb's write lock right after a sale and keeps it 6 s,
// longer than the till waits for it (5 s), so the till cannot reserve the next number.
// The sale is recorded and the message says so; the number box is left empty, never
// with the number just used (which two sales then shared, each detail listing the
// lines of both), and the next sale takes a free number when it is printed. The clock
// stands still, so a number made from it alone would be the used one again.
class LockAfterSale : public StorageFault {
protected:
    void SetUp() override {
        Clock::setSource([] { return QDateTime(QDate(2036, 5, 1), QTime(9, 0, 0)); });
        StorageFault::SetUp();
    }
    void TearDown() override {
        StorageFault::TearDown();
        Clock::setSource({});
    }
};

TEST_F(LockAfterSale, TheNextSaleGetsANumberOfItsOwn) {
    constexpr int tries = 10;
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &other), SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(other, key, int(std::strlen(key)));
    // The box empties once the sale is recorded, right before the next number is
    // reserved: then the other program takes the lock, for 6 s.
    bool armed = false, held = false, taken = false;
    QObject::connect(main->Edit1, &QLineEdit::textChanged, main, [&](const QString &text) {
        if (!armed || !text.isEmpty())
            return;
        armed = false;
        taken = held =
            sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        QTimer::singleShot(6000, main, [&] {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            held = false;
        });
    });

    int survived = 0;
    for (int i = 0; i < tries; ++i) {
        addLine(QStringLiteral("货%1甲").arg(i));
        addLine(QStringLiteral("货%1乙").arg(i));
        const QString number = main->Edit1->text();
        clearBoxes();
        armed = true;
        taken = false;
        settle();
        EXPECT_TRUE(taken) << "try " << i << ": the lock was not taken after the sale";
        EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
        const bool told = boxes.size() == 1 &&
                          boxes[0].text.contains(QStringLiteral("已打印并记录")) &&
                          boxes[0].text.contains(QStringLiteral("下次打印时")) &&
                          boxes[0].text.contains(QStringLiteral("正被另一个程序占用"));
        EXPECT_TRUE(told) << boxTexts().join(' ').toStdString();
        EXPECT_EQ(main->Edit1->text(), QString())
            << "the box kept the number " << number.toStdString();
        EXPECT_EQ(saleLines(), 0);
        const bool recorded = count(QStringLiteral("xstj")) == i + 1;
        EXPECT_TRUE(recorded);
        // The other program lets go; the next sale starts.
        QTRY_VERIFY_WITH_TIMEOUT(!held, 10000);
        if (told && recorded && main->Edit1->text().isEmpty())
            ++survived;
    }
    // One more sale, with nothing in the way.
    addLine(QStringLiteral("货%1甲").arg(tries));
    addLine(QStringLiteral("货%1乙").arg(tries));
    clearBoxes();
    settle();
    EXPECT_TRUE(boxes.empty()) << boxTexts().join(' ').toStdString();
    EXPECT_FALSE(main->Edit1->text().isEmpty());
    sqlite3_close(other);

    // Every receipt a number of its own, holding exactly the two lines sold with it.
    const int receipts = count(QStringLiteral("xstj"));
    EXPECT_EQ(receipts, tries + 1);
    const int numbers =
        rowsOf(file(), QStringLiteral("SELECT count(DISTINCT 单号) FROM xstj")).value(0).toInt();
    EXPECT_EQ(numbers, tries + 1);
    EXPECT_EQ(
        rowsOf(file(), QStringLiteral("SELECT 单号 FROM xsmx GROUP BY 单号 HAVING count(*) <> 2 "
                                      "OR count(DISTINCT substr(品名, 1, length(品名) - 1)) "
                                      "<> 1")),
        QStringList());
    EXPECT_EQ(rowsOf(file(), QStringLiteral("SELECT count(*) FROM xstj WHERE length(单号) <> 14")),
              QStringList{"0"});
    EXPECT_EQ(incompleteReceipts(file()), QStringList());
    EXPECT_EQ(integrity(file()), "ok");
    reportRow(QStringLiteral("write lock held 6 s by another program right after a sale"), tries,
              survived, std::max(0, tries + 1 - numbers));
}

// The file system of data.mdb turns read-only under the running till (as the kernel
// does after a disk error). Before this was mended every F5 printed a receipt and only
// then failed to record it ("打不开…data.mdb-journal"), so the customer got a receipt per
// try. Now the reservation of the receipt's number, a real write inside the print's
// transaction, finds it before the paper: a message that says the file system is
// read-only, nothing printed, nothing recorded, the sale still in hand.
//
// data.mdb lies on a small ext4 image mounted by the test (root; skipped elsewhere).
// A plain `mount -o remount,ro` is refused while a file is open for writing, as data.mdb
// is; it is tried first, then the kernel's own read-only switch after an error
// (errors=remount-ro, the error raised through ext4's trigger_fs_error).
class ReadOnlyWhileRunning : public StorageFault {
protected:
    void SetUp() override {
        StoreTest::SetUp(); // windows come later, on the image
        Report::setPrintSink([this](Report::BandedReport &) { ++printed; });
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        const QString image = path(QStringLiteral("disk.img"));
        mountPoint = path(QStringLiteral("disk"));
        QDir().mkpath(mountPoint);
        {
            QFile f(image);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(8 * 1024 * 1024));
        }
        if (run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) !=
            0)
            GTEST_SKIP() << "no mkfs.ext4 here";
        if (run(QStringLiteral("mount"),
                {QStringLiteral("-o"), QStringLiteral("loop,errors=remount-ro"), image,
                 mountPoint}) != 0)
            GTEST_SKIP() << "cannot mount a loop device here";
        mounted = true;
        Store::setDataDirectory(mountPoint);
        createDatabase(file());
        start();
    }
    void TearDown() override {
        destroyForms();
        Store::releaseSharedHandle();
        Report::setPrintSink({});
        if (mounted)
            run(QStringLiteral("umount"), {mountPoint});
        StoreTest::TearDown();
    }

    static int run(const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }
    // Whether a new file can be made on the mount.
    bool writable() const {
        QFile probe(QDir(mountPoint).filePath(QStringLiteral("probe")));
        const bool ok = probe.open(QIODevice::WriteOnly);
        if (ok)
            probe.remove();
        return ok;
    }
    // The mount read-only under the running till.
    bool goReadOnly() {
        if (run(QStringLiteral("mount"),
                {QStringLiteral("-o"), QStringLiteral("remount,ro"), mountPoint}) == 0)
            return !writable();
        QString device;
        QFile mounts(QStringLiteral("/proc/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 1 && QFile::decodeName(fields[1]) == mountPoint)
                device = QFileInfo(QFile::decodeName(fields[0])).fileName();
        }
        QFile trigger(QStringLiteral("/sys/fs/ext4/%1/trigger_fs_error").arg(device));
        if (device.isEmpty() || !trigger.open(QIODevice::WriteOnly))
            return false;
        trigger.write("read-only test");
        trigger.close();
        return !writable();
    }

    QString mountPoint;
    bool mounted = false;
    int printed = 0;
};

TEST_F(ReadOnlyWhileRunning, F5IsRefusedBeforeThePaperWithAMessage) {
    addLine(QStringLiteral("苹果"));
    settle(); // one receipt recorded while the disk was fine
    addLine(QStringLiteral("梨"));
    ASSERT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
    ASSERT_EQ(printed, 1);
    const Snapshot before = snapshot(file());
    const QString number = main->Edit1->text();
    if (!goReadOnly())
        GTEST_SKIP() << "cannot make the file system read-only under the program here";

    constexpr int tries = 3; // each F5 again: never a receipt
    int survived = 0;
    for (int i = 0; i < tries; ++i) {
        clearBoxes();
        printed = 0;
        settle();
        const bool refused = errorSays(QStringLiteral("只读"));
        EXPECT_TRUE(refused) << boxTexts().join(' ').toStdString();
        EXPECT_EQ(printed, 0) << "a receipt was printed on a read-only file system";
        EXPECT_EQ(saleLines(), 1);
        EXPECT_EQ(main->Edit1->text(), number);
        const Snapshot now = snapshot(file());
        EXPECT_EQ(now, before);
        if (refused && printed == 0 && now == before)
            ++survived;
    }
    EXPECT_EQ(count(QStringLiteral("xstj")), 1);
    reportRow(QStringLiteral("file system read-only under the running till (F5)"), tries, survived,
              rowsLost(before, snapshot(file()), before));
}
