/*
 * Tests of startProgram's outcomes. A data.mdb that is missing, keyed otherwise or damaged gives
 * exactly one error box, no main window and exit status 1. A readable file shows the main window
 * behind a modal login. Tests that get past the login answer it from a zero-delay timer, which
 * fires inside the login's own loop.
 */
#include "Startup.h"
#include "Backup.h"
#include "MainUnit.h"
#include "ShellForms.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <sqlite3.h>

namespace {

class Startup : public StoreTest {};

TEST_F(Startup, MissingFileShowsTheErrorBoxAndEndsWithStatusOne) {
    QFile::remove(path("data.mdb"));
    // The missing file is not created again: the directory is still empty.
    EXPECT_EQ(startProgram(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_EQ(boxes[0].caption, "岚溪销售小票打印软件 V15.0(标准版)");
    EXPECT_TRUE(boxes[0].text.contains("data.mdb"));
    EXPECT_TRUE(boxes[0].text.endsWith("."));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{});
    EXPECT_EQ(shellForms().main, nullptr);
}

TEST_F(Startup, FileWithAnotherKeyShowsTheErrorBoxAndEndsWithStatusOne) {
    QFile::remove(path("data.mdb"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path("data.mdb").toUtf8().constData(), &db), SQLITE_OK);
    // A real encrypted database, but under another key.
    sqlite3_key(db, "wrong", 5);
    sqlite3_exec(db, "CREATE TABLE spxx(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(startProgram(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    // The file is said to be damaged, not "Not a valid password".
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("已损坏")));
}

// A file with a damaged index page: start-up says it is damaged, refuses to sell on it
// and names the newest daily copy and how to put it back.
TEST_F(Startup, ADamagedFileIsRefusedNamingTheNewestBackup) {
    // Made in mixed order, so the newest is found by date, not by order of creation.
    for (const QDate day : {QDate(2026, 3, 14), QDate(2026, 3, 2), QDate(2026, 3, 13)})
        ASSERT_EQ(Backup::makeDaily(dir(), day).outcome, Backup::Outcome::Made);
    damageAnIndexPage();
    EXPECT_EQ(startProgram(), 1);
    ASSERT_EQ(boxes.size(), 1u) << boxTexts().join('\n').toStdString();
    EXPECT_TRUE(boxes[0].isError);
    const QString newest =
        QDir::toNativeSeparators(QDir(Backup::folderFor(dir())).filePath("data-20260314.mdb"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("data.mdb 已损坏")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("最新的备份是 %1").arg(newest)))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("退出程序"))) << boxes[0].text.toStdString();
    EXPECT_EQ(shellForms().main, nullptr);
}

TEST_F(Startup, MainWindowIsShownBehindTheLoginAndLoginRunsTheLoop) {
    // Answer the login as a cashier would, then close the main window.
    QTimer::singleShot(0, [] {
        QWidget *login = QApplication::activeModalWidget();
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->windowTitle(), "登录软件");
        TMainForm *main = shellForms().main;
        EXPECT_TRUE(main->isVisible());
        // Fourteen characters, as a fresh receipt number.
        EXPECT_EQ(main->Edit1->text().size(), 14); // a fresh receipt number
        QMetaObject::invokeMethod(login->findChild<QWidget *>("SpeedButton1"), "click");
        // Queued after the click, so the main window closes only once the login has ended.
        QTimer::singleShot(0, [main] { main->close(); });
    });
    EXPECT_EQ(startProgram(), 0);
    EXPECT_TRUE(boxes.empty());
    // After the main window closes, startProgram returns 0 and the main form is gone.
    EXPECT_EQ(shellForms().main, nullptr);
}

TEST_F(Startup, GivingUpTheLoginEndsTheProgram) {
    QTimer::singleShot(0, [] {
        QWidget *login = QApplication::activeModalWidget();
        ASSERT_NE(login, nullptr);
        QMetaObject::invokeMethod(login->findChild<QWidget *>("SpeedButton2"), "click");
    });
    // Giving up at the login is a normal end: status 0, not the 1 of a refused file.
    EXPECT_EQ(startProgram(), 0);
}

} // namespace
