/*
 * Drives the user-management dialogs through their buttons and checks what reaches the username
 * table, the users grid, the cashier box on the main form and the message boxes. The UserDialogs
 * fixture reads the table back with column queries and wraps the common steps: it fills the add
 * dialog and presses its button, or selects a grid row and opens the modify dialog modally so that
 * a callback can act while the dialog is open. whileModal reports whether the dialog was still
 * open after the callback. Tests that need seeded users add rows with addUserRow and then call
 * reloadSettings or restart, so that the forms read them. The logged-in user's permission decides
 * which controls the tests expect to be enabled.
 */
#include "AdminTest.h"

#include "AdminForms.h"
#include "DataGrid.h"
#include "MainUnit.h"
#include "Password.h"
#include "Permissions.h"
#include "QxsmUnit.h"
#include "ShellForms.h"
#include "XtUnit.h"
#include "YhtjUnit.h"
#include "YhxgUnit.h"

#include <QFile>
#include <QSizeGrip>
#include <QTest>
#include <cstring>

namespace {

using Messages::Icon;

class UserDialogs : public AdminTest {
protected:
    TXtForm *xt() const { return adminForms().xt; }
    TYhtjForm *yhtj() const { return adminForms().yhtj; }
    TYhxgForm *yhxg() const { return adminForms().yhxg; }

    // The stored rows of username as "name|permission".
    QStringList users() {
        // The names and the permissions come from two separate queries and are paired by index, so
        // both queries must return their rows in the same order.
        const QStringList names = column("SELECT 用户名 FROM username");
        const QStringList permissions = column("SELECT 权限 FROM username");
        QStringList rows;
        for (int i = 0; i < names.size(); ++i)
            rows << names[i] + "|" + permissions.value(i);
        return rows;
    }
    QString storedPassword(const QString &name) {
        // value(0) yields an empty QString when no row matches the name.
        return column(QStringLiteral("SELECT 密码 FROM username WHERE 用户名 = '%1'").arg(name))
            .value(0);
    }

    // Fills the add-user dialog as the settings window leaves it and presses 添加.
    void addUser(const QString &name, const QString &password, int permission) {
        yhtj()->Edit1->setText(name);
        yhtj()->Edit2->setText(password);
        // Index 0 stores 管理员 and index 1 stores 普通用户, as the table rows in the later tests show.
        yhtj()->ComboBox1->setCurrentIndex(permission);
        click(yhtj()->SpeedButton1);
    }

    // Opens the modify-user dialog on a row of the users grid through 修改 and runs
    // `inside` in it; returns whether the dialog stayed open.
    bool modifyUser(int row, const std::function<void()> &inside) {
        // Grid rows follow the table order: row 0 is the seeded admin, and rows added by a test
        // follow it.
        xt()->DBGridEh1->selectRow(row);
        return whileModal(
            yhxg(), [&] { click(xt()->SpeedButton2); }, inside);
    }
    // Leaving the permission at -1 keeps whatever entry the dialog chose from the selected user.
    bool changePassword(int row, const QString &oldPassword, const QString &newPassword,
                        int permission = -1) {
        return modifyUser(row, [&] {
            yhxg()->Edit2->setText(oldPassword);
            yhxg()->Edit3->setText(newPassword);
            if (permission >= 0)
                yhxg()->ComboBox1->setCurrentIndex(permission);
            click(yhxg()->SpeedButton1);
        });
    }
};

TEST_F(UserDialogs, AddWithEmptyNameIsRefused) {
    // No one is logged in here; the name check alone refuses the addition.
    addUser("", "pw", 0);
    ASSERT_EQ(boxTexts(), QStringList({"用户名不能为空！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    // The table still holds only the seeded user, so nothing was written.
    EXPECT_EQ(users(), QStringList({"admin|管理员"}));
}

TEST_F(UserDialogs, AddedUserIsListedEverywhereAndTheDialogStaysOpenWhenAskedTo) {
    ASSERT_TRUE(logIn("admin", ""));
    TMainForm *main = shellForms().main;
    bool stayed = whileModal(
        yhtj(), [&] { click(xt()->SpeedButton1); },
        [&] {
            // The keep-open tick starts checked, which is why the first addition leaves the dialog
            // open.
            EXPECT_TRUE(yhtj()->CheckBox1->isChecked());
            addUser("张三", "san", 1);
            EXPECT_EQ(boxTexts(), QStringList({"添加用户成功！"}));
            EXPECT_EQ(boxes[0].icon, Icon::None);
            EXPECT_EQ(yhtj()->Edit1->text(), "");
            EXPECT_EQ(yhtj()->Edit2->text(), "");
            // The chosen permission (index 1) survives the reset that empties the name and
            // password boxes.
            EXPECT_EQ(yhtj()->ComboBox1->currentText(), "普通用户");
        });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(users(), QStringList({"admin|管理员", "张三|普通用户"}));
    EXPECT_EQ(gridColumn(xt()->DBGridEh1, 1), QStringList({"admin", "张三"}));
    // Adding a user also refills the cashier list on the main form.
    EXPECT_EQ(items(main->ComboBox6), QStringList({"admin", "张三"}));
    // The logged-in cashier stays in the box: no receipt without a cashier.
    EXPECT_EQ(main->ComboBox6->currentText(), "admin");

    // Unticked, the dialog closes after the addition.
    stayed = whileModal(
        yhtj(), [&] { click(xt()->SpeedButton1); },
        [&] {
            yhtj()->CheckBox1->setChecked(false);
            // An empty password is accepted for a new user.
            addUser("李四", "", 0);
        });
    EXPECT_FALSE(stayed);
    EXPECT_EQ(users(), QStringList({"admin|管理员", "张三|普通用户", "李四|管理员"}));
    // The unticked box and the last permission persist on the hidden dialog into its next opening.
    EXPECT_FALSE(yhtj()->CheckBox1->isChecked());
    EXPECT_EQ(yhtj()->ComboBox1->currentText(), "管理员");

    // Both log in with their passwords, the empty one included.
    EXPECT_TRUE(logIn("张三", "san"));
    EXPECT_TRUE(logIn("李四", ""));
    clearBoxes();
    // The stored password is compared case-sensitively, so "SAN" fails where "san" succeeded.
    EXPECT_FALSE(logIn("张三", "SAN"));
    EXPECT_EQ(boxTexts(), QStringList({"登录软件密码错误！"}));
}

TEST_F(UserDialogs, AddingClearsNameAndPasswordButKeepsPermissionAndTick) {
    yhtj()->Edit1->setText("旧名");
    yhtj()->Edit2->setText("旧密码");
    // These values are set before the dialog opens, so the checks inside show what opening it
    // resets and what it keeps.
    yhtj()->ComboBox1->setCurrentIndex(1);
    whileModal(
        yhtj(), [&] { click(xt()->SpeedButton1); },
        [&] {
            EXPECT_EQ(yhtj()->Edit1->text(), "");
            EXPECT_EQ(yhtj()->Edit2->text(), "");
            EXPECT_EQ(yhtj()->ComboBox1->currentIndex(), 1);
        });
}

TEST_F(UserDialogs, PasswordsAreStoredOnlyAsSaltedHashes) {
    addUser("张三", "Plain-Secret-1", 1);
    addUser("李四", "Plain-Secret-1", 1);
    // The reload puts the two new users into the grid; row 0 stays admin, whose seeded password is
    // empty.
    reloadSettings();
    changePassword(0, "", "Plain-Secret-2");
    const QString a = storedPassword("张三");
    const QString b = storedPassword("李四");
    const QString admin = storedPassword("admin");
    for (const QString &hash : {a, b, admin}) {
        // Each stored value must carry the "$y$" prefix and must not contain the typed text.
        EXPECT_TRUE(hash.startsWith("$y$")) << hash.toStdString();
        EXPECT_FALSE(hash.contains("Plain-Secret")) << hash.toStdString();
    }
    // The two users share the same password, so equal hashes would mean no per-hash salt.
    EXPECT_NE(a, b); // salted
    EXPECT_TRUE(verifyPassword("Plain-Secret-1", a));
    EXPECT_TRUE(verifyPassword("Plain-Secret-2", admin));

    // Nothing in the file holds a typed password, in whatever encoding.
    QFile file(path("data.mdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const char *plain : {"Plain-Secret-1", "Plain-Secret-2"}) {
        EXPECT_FALSE(bytes.contains(plain));
        // Builds the UTF-16 form of the ASCII text at two bytes per character, for example 14
        // characters of "Plain-Secret-1" give 28 bytes in host byte order.
        EXPECT_FALSE(bytes.contains(QByteArray::fromRawData(
            reinterpret_cast<const char *>(QString::fromUtf8(plain).utf16()),
            qsizetype(std::strlen(plain) * 2))));
    }
}

TEST_F(UserDialogs, ModifyDialogIsFilledFromTheSelectedUser) {
    addUserRow("张三", "san", "普通用户");
    addUserRow("王五", "wu", "店长");
    reloadSettings();
    yhxg()->Edit2->setText("left over");
    // Leftover text in both password boxes must be gone each time the dialog opens.
    yhxg()->Edit3->setText("left over");
    const struct {
        int row;
        const char *name;
        int entry;
    } cases[] = {{0, "admin", 0}, {1, "张三", 1}, {2, "王五", 1}};
    for (const auto &c : cases) {
        modifyUser(c.row, [&] {
            EXPECT_EQ(yhxg()->Edit1->text(), QString::fromUtf8(c.name));
            EXPECT_TRUE(yhxg()->Edit1->isReadOnly());
            EXPECT_EQ(yhxg()->Edit2->text(), "");
            EXPECT_EQ(yhxg()->Edit3->text(), "");
            EXPECT_EQ(yhxg()->ComboBox1->currentIndex(), c.entry);
            EXPECT_TRUE(yhxg()->ComboBox1->isEnabled());
            EXPECT_EQ(yhxg()->focusWidget(), yhxg()->Edit2);
        });
    }
    // Edit4 keeps the raw stored permission of the last user opened, 王五's 店长, which the combo
    // cannot show.
    EXPECT_EQ(yhxg()->Edit4->text(), "店长");
}

TEST_F(UserDialogs, WrongOldPasswordIsRefusedAndBothBoxesEmptied) {
    addUserRow("张三", "san", "普通用户");
    reloadSettings();
    const QString before = storedPassword("张三");
    // An empty password, a change of case, a trailing space and another user's password are all
    // refused, so the old password must match exactly.
    for (const char *wrong : {"", "San", "san ", "wu"}) {
        clearBoxes();
        const bool stayed = changePassword(1, QString::fromUtf8(wrong), "new", 0);
        // A refusal keeps the dialog open, and both password boxes are emptied for a retry.
        EXPECT_TRUE(stayed) << wrong;
        ASSERT_EQ(boxTexts(), QStringList({"旧密码输入错误！"})) << wrong;
        EXPECT_EQ(boxes[0].icon, Icon::Error);
        EXPECT_EQ(yhxg()->Edit2->text(), "");
        EXPECT_EQ(yhxg()->Edit3->text(), "");
    }
    // Neither the hash nor the permission changed, even though each attempt also chose entry 0.
    EXPECT_EQ(storedPassword("张三"), before);
    EXPECT_EQ(users(), QStringList({"admin|管理员", "张三|普通用户"}));
}

TEST_F(UserDialogs, ModifyingChangesPasswordAndPermission) {
    addUserRow("张三", "san", "普通用户");
    reloadSettings();
    // The seed user "admin" has no password: an empty old-password box fits.
    EXPECT_FALSE(changePassword(0, "", "root", 1));
    ASSERT_EQ(boxTexts(), QStringList({"修改用户信息成功！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    EXPECT_EQ(users(), QStringList({"admin|普通用户", "张三|普通用户"}));
    // The grid is refreshed from the table after the change.
    EXPECT_EQ(gridColumn(xt()->DBGridEh1, 2), QStringList({"普通用户", "普通用户"}));
    EXPECT_TRUE(verifyPassword("root", storedPassword("admin")));

    // An empty new password makes the password empty again.
    clearBoxes();
    EXPECT_FALSE(changePassword(1, "san", "", 0));
    EXPECT_EQ(boxTexts(), QStringList({"修改用户信息成功！"}));
    EXPECT_EQ(users(), QStringList({"admin|普通用户", "张三|管理员"}));
    EXPECT_TRUE(logIn("张三", ""));
    // The new permission counts from the next login.
    EXPECT_EQ(shellForms().main->statusPanel(1), "  用户权限：管理员");
    EXPECT_TRUE(logIn("admin", "root"));
    EXPECT_EQ(shellForms().main->statusPanel(1), "  用户权限：普通用户");
}

TEST_F(UserDialogs, OrdinaryUserChangesOwnPasswordButNoPermission) {
    addUserRow("张三", "san", "普通用户");
    addUserRow("王五", "wu", "店长");
    // The restart makes the seeded rows load and drops any earlier login.
    restart();
    ASSERT_TRUE(logIn("张三", "san"));
    EXPECT_FALSE(xt()->SpeedButton1->isEnabled());
    EXPECT_FALSE(xt()->SpeedButton3->isEnabled());

    // An ordinary user cannot pick a permission in the modify dialog.
    modifyUser(1, [&] { EXPECT_FALSE(yhxg()->ComboBox1->isEnabled()); });
    // Whatever the list shows, the stored permission stays.
    EXPECT_FALSE(changePassword(1, "san", "neu", 0));
    // An ordinary user can still change another user's password when the old one is given.
    EXPECT_FALSE(changePassword(2, "wu", "wu2", 0));
    EXPECT_EQ(boxTexts(), QStringList({"修改用户信息成功！", "修改用户信息成功！"}));
    // Entry 0 was chosen both times, yet the permissions are unchanged, 店长 included.
    EXPECT_EQ(users(), QStringList({"admin|管理员", "张三|普通用户", "王五|店长"}));
    EXPECT_TRUE(logIn("张三", "neu"));

    // After an administrator's login the list is open again.
    restart();
    ASSERT_TRUE(logIn("admin", ""));
    modifyUser(1, [&] { EXPECT_TRUE(yhxg()->ComboBox1->isEnabled()); });
}

TEST_F(UserDialogs, OrdinaryUserSessionIsRestrictedAsTheExplanationSays) {
    addUserRow("张三", "san", "普通用户");
    restart();
    ASSERT_TRUE(logIn("张三", "san"));
    EXPECT_FALSE(xt()->SpeedButton1->isEnabled());
    EXPECT_FALSE(xt()->SpeedButton3->isEnabled());
    EXPECT_TRUE(xt()->SpeedButton2->isEnabled());
    EXPECT_TRUE(xt()->Edit1->isReadOnly());
    EXPECT_TRUE(xt()->Memo1->isReadOnly());
    // This button is refused with a message rather than being disabled.
    click(xt()->SpeedButton7);
    EXPECT_EQ(boxTexts(), QStringList({"您没有权限设置打印内容！"}));
    // The goods functions stay open to ordinary users.
    for (QWidget *button : {xt()->SpeedButton4, xt()->SpeedButton5, xt()->SpeedButton6})
        EXPECT_TRUE(button->isEnabled());
}

} // namespace

// 修改用户信息 and 权限说明 have a sizeable border: they open at their design size and
// their corner grip makes them larger; the other dialogs stay fixed.
TEST_F(UserDialogs, ModifyUserAndPermissionWindowsAreSizeable) {
    // These are the design sizes that each window must open at.
    const std::pair<QWidget *, QSize> sizeable[] = {{adminForms().yhxg, QSize(262, 274)},
                                                    {adminForms().qxsm, QSize(324, 232)}};
    for (const auto &[window, design] : sizeable) {
        window->show();
        EXPECT_EQ(window->size(), design) << window->objectName().toStdString();
        // A window is resizable only while its minimum width is below its maximum.
        EXPECT_LT(window->minimumWidth(), window->maximumWidth());
        // Grows the window by 80 by 60 and expects the exact size back, so nothing clamps it.
        window->resize(design + QSize(80, 60));
        EXPECT_EQ(window->size(), design + QSize(80, 60));
        auto *grip = window->findChild<QSizeGrip *>();
        ASSERT_NE(grip, nullptr);
        // The grip must sit flush in the bottom-right corner of the window.
        EXPECT_EQ(grip->geometry().bottomRight(), window->rect().bottomRight());
        window->hide();
    }
    // The add-user dialog is fixed: its minimum and maximum sizes are equal.
    EXPECT_EQ(adminForms().yhtj->minimumSize(), adminForms().yhtj->maximumSize());
}
