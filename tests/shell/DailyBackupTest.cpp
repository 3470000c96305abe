// The day's copy of data.mdb at start-up: made by the first start of the day, not by
// the second, and a copy that fails says so once while the till goes on selling.
#include "DailyBackup.h"
#include "Backup.h"
#include "Clock.h"
#include "MainUnit.h"
#include "Report.h"
#include "Schema.h"
#include "ShellForms.h"
#include "Startup.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

const QDateTime kMorning(QDate(2026, 3, 15), QTime(8, 59, 30));

// The rows of the program's tables in a file opened with the key.
QStringList programRows(const QString &file) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    QStringList out;
    for (const Schema::Table &t : Schema::tables()) {
        sqlite3_stmt *s = nullptr;
        const QByteArray sql =
            QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t.name).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            QStringList values{QString::fromLatin1(t.name)};
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                values << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
            out << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return out;
}

class StartupBackup : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        Clock::setSource([] { return kMorning; });
    }
    void TearDown() override {
        Clock::setSource({});
        StoreTest::TearDown();
    }
    QString todays() const {
        return QDir(Backup::folderFor(dir())).filePath(QStringLiteral("data-20260315.mdb"));
    }
    // A start of the program that gives up at the login.
    static int startAndLeave() {
        QTimer::singleShot(0, [] {
            QWidget *login = QApplication::activeModalWidget();
            ASSERT_NE(login, nullptr);
            QMetaObject::invokeMethod(login->findChild<QWidget *>("SpeedButton2"), "click");
        });
        return startProgram();
    }
};

TEST_F(StartupBackup, TheFirstStartOfTheDayMakesItsCopyAndTheSecondNone) {
    sql(QStringLiteral("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 12.5)"));
    sql(QStringLiteral("INSERT INTO xstj (单号, 收银员) VALUES ('20260314170000', '张三')"));
    EXPECT_EQ(startAndLeave(), 0);
    // A start that ends at once still leaves the whole copy.
    ASSERT_TRUE(QFile::exists(todays()));
    EXPECT_EQ(programRows(todays()), programRows(path("data.mdb")));
    EXPECT_TRUE(boxes.empty());

    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(todays()).constData(), &first), 0);
    EXPECT_EQ(startAndLeave(), 0);
    struct stat second {};
    ASSERT_EQ(::stat(QFile::encodeName(todays()).constData(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(QDir(Backup::folderFor(dir())).entryList({QStringLiteral("data-*")}, QDir::Files),
              QStringList{QStringLiteral("data-20260315.mdb")});
    EXPECT_TRUE(boxes.empty());
}

class FailedDailyBackup : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        Clock::setSource([] { return kMorning; });
        Report::setPrintSink([](Report::BandedReport &) {});
    }
    void TearDown() override {
        Report::setPrintSink({});
        Clock::setSource({});
        FormsTest::TearDown();
    }
};

// The copy of a damaged data.mdb fails: the box says data.mdb is damaged and how to
// restore the newest copy, not that selling goes on.
TEST_F(FailedDailyBackup, OfADamagedFileSaysTheFileIsDamaged) {
    ASSERT_EQ(Backup::makeDaily(dir(), QDate(2026, 3, 14)).outcome, Backup::Outcome::Made);
    TMainForm *main = shellForms().main;
    main->show();
    damageAnIndexPage();
    DailyBackup backup(main);
    QSignalSpy finished(&backup.job(), &BackupJob::finished);
    backup.start();
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(boxes.size(), 1u) << boxTexts().join('\n').toStdString();
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("已损坏"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("data-20260314.mdb")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("销售不受影响")));
    EXPECT_FALSE(QFile::exists(QDir(Backup::folderFor(dir())).filePath("data-20260315.mdb")));
}

TEST_F(FailedDailyBackup, SaysSoOnceAndTheTillSellsOn) {
    // Where the folder should be, a file: nothing can be written there.
    QFile blocker(Backup::folderFor(dir()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TMainForm *main = shellForms().main;
    main->show();
    DailyBackup backup(main);
    QSignalSpy finished(&backup.job(), &BackupJob::finished);
    backup.start();
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(boxes.size(), 1u) << boxTexts().join('\n').toStdString();
    EXPECT_EQ(boxes[0].icon, Messages::Icon::Warning);
    EXPECT_FALSE(boxes[0].isError);
    EXPECT_EQ(boxes[0].owner, main);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("今天的自动备份没有做成：备份文件夹")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("销售不受影响")));

    // A sale, as the cashier makes it.
    main->ComboBox6->setEditText(QStringLiteral("张三"));
    enterLine(main, QStringLiteral("苹果"), QStringLiteral("12.5"), QStringLiteral("2"));
    QTest::mouseClick(main->SpeedButton6, Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("SELECT 收银员 || ' ' || 金额 FROM xstj")),
              QStringList{QStringLiteral("张三 25.0")});
    EXPECT_EQ(boxes.size(), 1u) << boxTexts().join('\n').toStdString();
}

} // namespace
