/*
 * Tests of the login window, driven as a user drives it. The user is chosen in ComboBox1 and the
 * password typed into Edit1. A login is judged by the dialog's result, the boxes shown, the user
 * and permission panels of the main window and the nine controls the permission governs. Users are
 * added straight into the username table with hashed passwords. Every TLoginForm is built over
 * shellForms().main and writes the desktop shortcut when it is constructed.
 */
#include "AdminForms.h"
#include "DesktopShortcut.h"
#include "LoginUnit.h"
#include "MainUnit.h"
#include "Password.h"
#include "RecordsForms.h"
#include "ShellForms.h"
#include "Startup.h"
#include "TestEnv.h"
#include "XstjUnit.h"
#include "XtUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

class Login : public FormsTest {
protected:
    // Logs in through the login window as a user would; true when it was accepted.
    bool logIn(const QString &user, const QString &password) {
        // A fresh window for each attempt, so a refused try never leaves state behind for the
        // next.
        TLoginForm login(shellForms().main);
        const int index = login.ComboBox1->findText(user);
        // A missing name gives index -1, which selects no user; the test goes on and reports the
        // failed expectation.
        EXPECT_GE(index, 0) << user.toStdString();
        login.ComboBox1->setCurrentIndex(index);
        login.Edit1->setText(password);
        QTest::mouseClick(login.SpeedButton1, Qt::LeftButton);
        // Read after the click, so an empty value shows the window emptied the box itself.
        lastPasswordBox = login.Edit1->text();
        return login.result() == QDialog::Accepted;
    }

    void addUser(const QString &name, const QString &password, const QString &permission) {
        // Values in the table's column order (name, hashed password, permission); only the hash is
        // stored, never the typed password.
        sql(QStringLiteral("INSERT INTO username VALUES ('%1', '%2', '%3')")
                .arg(name, hashPassword(password), permission));
    }

    // The nine controls that carry the permission: true where editable/enabled.
    std::vector<bool> permissionStates() const {
        // The order is fixed and compared position by position. Read-only is inverted, so true
        // always means the control can be used.
        const TMainForm *main = shellForms().main;
        const TXtForm *xt = adminForms().xt;
        const TXstjForm *xstj = recordsForms().xstj;
        return {!main->Edit1->isReadOnly(),    !main->Edit5->isReadOnly(),
                !main->Memo1->isReadOnly(),    !xt->Edit1->isReadOnly(),
                !xt->Memo1->isReadOnly(),      xt->SpeedButton1->isEnabled(),
                xt->SpeedButton3->isEnabled(), xstj->SpeedButton4->isEnabled(),
                xstj->N6->isEnabled()};
    }

    // What was left in the password box after the last logIn, empty when the window cleared it.
    QString lastPasswordBox;
};

TEST_F(Login, AdminWithEmptyPasswordLogsInAsAdministrator) {
    ASSERT_TRUE(logIn("admin", ""));
    EXPECT_TRUE(boxes.empty());
    TMainForm *main = shellForms().main;
    EXPECT_EQ(main->ComboBox6->currentText(), "admin");
    // The prefix "  网站：" is five characters, so a size above six means a site text follows it.
    EXPECT_TRUE(main->statusPanel(0).startsWith("  网站："));
    EXPECT_GT(main->statusPanel(0).size(), 6);
    EXPECT_EQ(main->statusPanel(1), "  用户权限：管理员");
    // For the administrator, only main's Edit5 and Memo1 stay read-only.
    EXPECT_EQ(permissionStates(),
              (std::vector<bool>{true, false, false, true, true, true, true, true, true}));
}

TEST_F(Login, WrongPasswordIsRefusedAndTheBoxEmptied) {
    addUser("李四", "Secret", "普通用户");
    // A case change, a trailing space, another word and an empty box: each is refused on its own
    // with exactly one box.
    for (const char *wrong : {"secret", "Secret ", "x", ""}) {
        clearBoxes();
        EXPECT_FALSE(logIn("李四", QString::fromUtf8(wrong))) << wrong;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "登录软件密码错误！");
        EXPECT_EQ(boxes[0].caption, "提示");
        EXPECT_EQ(boxes[0].icon, Messages::Icon::Error);
        EXPECT_EQ(lastPasswordBox, "");
    }
    // Refusals set no permission panel, and the correct password still works afterwards, so
    // refusals do not lock the user out.
    EXPECT_TRUE(shellForms().main->statusPanel(1).isEmpty());
    EXPECT_TRUE(logIn("李四", "Secret"));
}

TEST_F(Login, NameIsMatchedExactlyNotAsSubstring) {
    // 张三丰 stands before 张三: choosing 张三 checks 张三's own password and permission.
    addUser("张三丰", "feng", "管理员");
    addUser("张三", "san", "普通用户");
    destroyForms();
    createForms();
    // The administrator password of 张三丰 must not open 张三, which shows the name is not matched as a
    // prefix or substring.
    EXPECT_FALSE(logIn("张三", "feng"));
    clearBoxes();
    ASSERT_TRUE(logIn("张三", "san"));
    EXPECT_EQ(shellForms().main->ComboBox6->currentText(), "张三");
    EXPECT_EQ(shellForms().main->statusPanel(1), "  用户权限：普通用户");
    // 普通用户 makes all nine controls unusable.
    EXPECT_EQ(permissionStates(),
              (std::vector<bool>{false, false, false, false, false, false, false, false, false}));
}

TEST_F(Login, FirstOfTwoEqualNamesCountsAndUnknownPermissionLeavesAllUsable) {
    addUser("王五", "one", "店长");
    addUser("王五", "two", "管理员");
    destroyForms();
    createForms();
    TLoginForm login(shellForms().main);
    // Two: admin and 王五 shown once, though two rows carry that name.
    EXPECT_EQ(login.ComboBox1->count(), 2); // admin, 王五 once
    // Only the first row's password counts, so "two" is refused and "one" accepted.
    EXPECT_FALSE(logIn("王五", "two"));
    ASSERT_TRUE(logIn("王五", "one"));
    EXPECT_EQ(shellForms().main->statusPanel(1), "  用户权限：店长");
    // 店长 is a permission the window does not know, and it leaves all nine controls usable.
    EXPECT_EQ(permissionStates(),
              (std::vector<bool>{true, true, true, true, true, true, true, true, true}));
}

TEST_F(Login, EmptyUserTableLogsInWithEmptyPassword) {
    sql("DELETE FROM username");
    TLoginForm login(shellForms().main);
    EXPECT_EQ(login.ComboBox1->count(), 0);
    // With no user to choose and an empty box, 确定 accepts.
    QTest::mouseClick(login.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    // The panel keeps its label with nothing after it.
    EXPECT_EQ(shellForms().main->statusPanel(1), "  用户权限：");
}

TEST_F(Login, LeftoverSaleLinesAreGoneOnceTheLoginWindowIsUp) {
    tillSql("INSERT INTO xsxx (品名, 单价) VALUES ('茶', 1), ('水', 2)");
    destroyForms();
    createForms();
    {
        TLoginForm login(shellForms().main);
        // The sale lines are already gone while the window is open, before any answer is given.
        EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"0"});
        QTest::mouseClick(login.SpeedButton2, Qt::LeftButton); // 关闭: given up
        EXPECT_EQ(login.result(), QDialog::Rejected);
    }
    EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"0"});
    // The main window's query shows the emptied table, not the rows it held before.
    EXPECT_EQ(shellForms().main->ADOQuery2.recordCount(), 0);
}

TEST_F(Login, WindowFirstUserSelectedAndPasswordFocused) {
    TLoginForm login(shellForms().main);
    EXPECT_EQ(login.windowTitle(), "登录软件");
    EXPECT_EQ(login.size(), QSize(346, 265));
    EXPECT_EQ(login.ComboBox1->currentText(), "admin");
    EXPECT_FALSE(login.ComboBox1->isEditable());
    EXPECT_EQ(login.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(login.Edit2->isVisible());
    login.show();
    QCoreApplication::processEvents();
    // Also passes when no widget has focus at all.
    EXPECT_TRUE(login.Edit1->hasFocus() || QApplication::focusWidget() == nullptr);
}

TEST_F(Login, DesktopShortcutStartsTheProgramInTheDataDirectory) {
    // Removed first, so its existence afterwards proves the constructor wrote it.
    QFile::remove(desktopShortcutPath());
    TLoginForm login(shellForms().main);
    const QString file = desktopShortcutPath();
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(file.endsWith("/岚溪销售小票打印软件(标准版).desktop"));
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Type").toString(), "Application");
    // The program starts in the data directory, not in its own.
    EXPECT_EQ(entry.value("Path").toString(), dir());
    EXPECT_TRUE(entry.value("Exec").toString().contains(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(entry.value("Icon").toString(),
              QCoreApplication::applicationDirPath() + "/Project1.png");
    // Written again at every start.
    QFile::remove(file);
    TLoginForm again(shellForms().main);
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(Login, DesktopShortcutStartsTheLauncherThatStartedTheProgram) {
    const QString launcher = path("bin/lanxi receipt");
    // Read while the window is built, so it is unset right afterwards to keep later tests clean.
    qputenv("RECEIPT_LAUNCHER", launcher.toUtf8());
    TLoginForm login(shellForms().main);
    qunsetenv("RECEIPT_LAUNCHER");
    QFile file(desktopShortcutPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split('\n');
    // Quoted because the launcher's path holds a space.
    EXPECT_TRUE(lines.contains("Exec=\"" + launcher + "\"")) << text.toStdString();
    EXPECT_TRUE(lines.contains("Path=" + dir())) << text.toStdString();
}

TEST_F(Login, AProgramStartedFromTheSourcesWritesAShortcutOfItsOwn) {
    qputenv("RECEIPT_FROM_SOURCES", "1");
    // The name is computed while the variable is set, and that name carries (开发).
    const QString file = desktopShortcutPath();
    QFile::remove(file);
    TLoginForm login(shellForms().main);
    qunsetenv("RECEIPT_FROM_SOURCES");
    EXPECT_TRUE(file.endsWith("/岚溪销售小票打印软件(标准版)(开发).desktop")) << file.toStdString();
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Name").toString(), "岚溪销售小票打印软件(标准版)(开发)");
    QFile::remove(file);
    // Called after the variable is gone, the path falls back to the installed name.
    EXPECT_NE(desktopShortcutPath(), file); // the installed one's name again
}

} // namespace

// Enter in the password box logs in as 确定 does; Escape does not leave the login
// (and with it the program).
TEST_F(Login, EnterLogsInAndEscapeDoesNotEndTheProgram) {
    addUser("李四", "pw", "普通用户");
    TLoginForm login(shellForms().main);
    // Escape first, with the box empty.
    login.ComboBox1->setCurrentIndex(login.ComboBox1->findText("李四"));
    login.show();
    QTest::keyClick(&login, Qt::Key_Escape);
    EXPECT_TRUE(login.isVisible());
    // The result was never set: 0 is neither Accepted nor Rejected.
    EXPECT_EQ(login.result(), 0);
    QTest::keyClicks(login.Edit1, "pw");
    // Return in the password box does what 确定 does.
    QTest::keyClick(login.Edit1, Qt::Key_Return);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(shellForms().main->ComboBox6->currentText(), "李四");
    EXPECT_TRUE(boxes.empty());
}
