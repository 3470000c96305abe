/*
 * Tests for the settings window (xt): its users and goods grids, deleting users and goods, opening
 * the modify dialogs, saving the print content and the permission explanation. They also check how
 * closing it refills the main window's lists. Each test changes the database with sql or the
 * dialogs, calls reloadSettings or restart so the forms read it again, then compares stored rows,
 * grid texts, main-window fields and the message boxes recorded by the fixture.
 */
#include "AdminTest.h"

#include "AdminForms.h"
#include "DataGrid.h"
#include "MainUnit.h"
#include "Permissions.h"
#include "QxsmUnit.h"
#include "ShellForms.h"
#include "SpxgUnit.h"
#include "XtUnit.h"
#include "YhxgUnit.h"

#include <QHeaderView>
#include <QTest>

namespace {

using Messages::Buttons;
using Messages::Icon;

class SettingsWindow : public AdminTest {
protected:
    TXtForm *xt() const { return adminForms().xt; }
    TMainForm *main() const { return shellForms().main; }

    // The shop name and remarks of the print-content row.
    QStringList printContent() {
        // Each value is read from the first row of dynr, or empty when the table has none.
        return {column("SELECT 店名 FROM dynr").value(0), column("SELECT 备注 FROM dynr").value(0)};
    }

    void selectRow(DataGrid *grid, int row) {
        grid->selectRow(row);
        // recNo counts from 1, so grid row 0 is record 1.
        ASSERT_EQ(grid->query()->recNo(), row + 1);
    }
};

TEST_F(SettingsWindow, LoadsThePrintContentWhenCreated) {
    // The remark is stored with a CR LF break, which the memo shows as a single newline.
    sql("UPDATE dynr SET 店名 = '岚溪小店', 备注 = '谢谢惠顾' || char(13, 10) || '欢迎再来'");
    restart();
    EXPECT_EQ(xt()->Edit1->text(), "岚溪小店");
    EXPECT_EQ(xt()->Memo1->toPlainText(), "谢谢惠顾\n欢迎再来");
}

TEST_F(SettingsWindow, UsersGridShowsNamesAndPermissionsButNoPassword) {
    addUserRow("张三", "secret", "普通用户");
    reloadSettings();
    DataGrid *grid = xt()->DBGridEh1;
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"序号", "用户名", "权限"}));
    // The first column is a running number, not a stored field; the password column is not shown.
    EXPECT_EQ(gridColumn(grid, 0), QStringList({"1", "2"}));
    EXPECT_EQ(gridColumn(grid, 1), QStringList({"admin", "张三"}));
    EXPECT_EQ(gridColumn(grid, 2), QStringList({"管理员", "普通用户"}));
    // The users grid numbers its empty rows, unlike the goods grid checked in the next test.
    EXPECT_TRUE(grid->numberEmptyRows());
}

TEST_F(SettingsWindow, GoodsGridShowsPricesAsTwoDecimalsAndNumbersOnlyRows) {
    DataGrid *grid = xt()->DBGridEh2;
    EXPECT_FALSE(grid->numberEmptyRows());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 12.346), ('梨', 3), ('桃', NULL)");
    reloadSettings();
    EXPECT_EQ(gridColumn(grid, 0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(gridColumn(grid, 1), QStringList({"苹果", "梨", "桃"}));
    // A NULL price shows as empty text, 12.346 as 12.35 and 3 without decimals.
    EXPECT_EQ(gridColumn(grid, 2), QStringList({"12.35", "3", ""}));
}

TEST_F(SettingsWindow, DeletingUsers) {
    // Only the user named exactly "admin" is kept; a cancelled confirmation deletes
    // nothing.
    addUserRow("Admin", "", "管理员");
    addUserRow("张三", "", "普通用户");
    const struct {
        int row;
        bool confirm;
        QStringList boxes;
        Icon lastIcon;
        QStringList remaining;
    } cases[] = {
        {1, false, {"确定要删除选中的用户？"}, Icon::Warning, {"admin", "Admin", "张三"}},
        {0,
         true,
         {"确定要删除选中的用户？", "管理员不能被删除！"},
         Icon::Error,
         {"admin", "Admin", "张三"}},
        {1, true, {"确定要删除选中的用户？"}, Icon::Warning, {"admin", "张三"}},
        {1, true, {"确定要删除选中的用户？"}, Icon::Warning, {"admin"}},
    };
    reloadSettings();
    for (const auto &c : cases) {
        selectRow(xt()->DBGridEh1, c.row);
        clearBoxes();
        // Exactly one answer is queued, for the confirmation box that comes first.
        answers = {c.confirm};
        click(xt()->SpeedButton3);
        EXPECT_EQ(boxTexts(), c.boxes);
        ASSERT_FALSE(boxes.empty());
        // Every case starts with the OK/Cancel confirmation, whatever follows it.
        EXPECT_EQ(boxes.front().buttons, Buttons::OkCancel);
        EXPECT_EQ(boxes.back().caption, "提示");
        EXPECT_EQ(boxes.back().icon, c.lastIcon);
        EXPECT_EQ(column("SELECT 用户名 FROM username"), c.remaining);
        EXPECT_EQ(gridColumn(xt()->DBGridEh1, 1), c.remaining);
    }
}

TEST_F(SettingsWindow, EmptyGoodsListIsReportedByModifyAndDelete) {
    // Both buttons report the empty list: modify with a plain OK box, delete with an OK/Cancel
    // warning.
    click(xt()->SpeedButton5);
    click(xt()->SpeedButton6);
    ASSERT_EQ(boxTexts(), QStringList({"商品信息为空！", "商品信息为空！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    EXPECT_EQ(boxes[0].buttons, Buttons::Ok);
    EXPECT_EQ(boxes[1].icon, Icon::Warning);
    EXPECT_EQ(boxes[1].buttons, Buttons::OkCancel);
    EXPECT_FALSE(adminForms().spxg->isVisible());
}

TEST_F(SettingsWindow, DeletingGoodsAfterConfirmation) {
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 5), ('梨', 3)");
    reloadSettings();
    selectRow(xt()->DBGridEh2, 1);
    // The queued refusal is used by the first click only; the second click finds no queued answer
    // and the deletion goes ahead, as the remaining rows show.
    answers = {false};
    click(xt()->SpeedButton6);
    EXPECT_EQ(boxTexts(), QStringList({"确定要删除选中的商品？"}));
    EXPECT_EQ(boxes[0].icon, Icon::Warning);
    EXPECT_EQ(boxes[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(column("SELECT 品名 FROM spxx ORDER BY rowid"), QStringList({"苹果", "梨"}));
    click(xt()->SpeedButton6);
    EXPECT_EQ(column("SELECT 品名 FROM spxx ORDER BY rowid"), QStringList({"苹果"}));
    EXPECT_EQ(gridColumn(xt()->DBGridEh2, 1), QStringList({"苹果"}));
}

TEST_F(SettingsWindow, ModifyGoodsOpensWithThePriceRounded) {
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 12.346), ('梨', 8.1), ('桃', 3), "
        "('李', 12.5)");
    reloadSettings();
    // Expected dialog prices per row: 12.346 rounds to 12.35, 8.1 and 12.5 keep one decimal, and 3
    // shows without decimals.
    const QStringList prices = {"12.35", "8.1", "3", "12.5"};
    const QStringList names = {"苹果", "梨", "桃", "李"};
    for (int row = 0; row < prices.size(); ++row) {
        selectRow(xt()->DBGridEh2, row);
        TSpxgForm *dialog = adminForms().spxg;
        QString name, price;
        whileModal(
            dialog, [&] { click(xt()->SpeedButton5); },
            [&] {
                name = dialog->Edit1->text();
                price = dialog->Edit2->text();
            });
        EXPECT_EQ(name, names[row]);
        EXPECT_EQ(price, prices[row]);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsWindow, DoubleClickOnAGridModifiesLikeItsButton) {
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 2)");
    reloadSettings();
    QString goods;
    // The goods grid's double-click opens the goods modify dialog and the users grid's opens the
    // user modify dialog, each on its grid's current row.
    whileModal(
        adminForms().spxg, [&] { emit xt()->DBGridEh2->gridDoubleClicked(); },
        [&] { goods = adminForms().spxg->Edit1->text(); });
    EXPECT_EQ(goods, "苹果");
    QString user;
    whileModal(
        adminForms().yhxg, [&] { emit xt()->DBGridEh1->gridDoubleClicked(); },
        [&] { user = adminForms().yhxg->Edit1->text(); });
    EXPECT_EQ(user, "admin");
}

TEST_F(SettingsWindow, GoodsWithoutPriceCannotBeOpenedForModification) {
    sql("INSERT INTO spxx (品名, 单价) VALUES ('桃', NULL)");
    reloadSettings();
    click(xt()->SpeedButton5);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    // A NULL price fails the conversion with an empty value in the message, and the modify dialog
    // is never shown.
    EXPECT_EQ(boxes[0].text, "'' is not a valid floating point value.");
    EXPECT_FALSE(adminForms().spxg->isVisible());
}

TEST_F(SettingsWindow, SavingThePrintContentReachesTheMainWindow) {
    xt()->Edit1->setText("岚溪便利店");
    xt()->Memo1->setPlainText("谢谢惠顾\n欢迎再来");
    click(xt()->SpeedButton7);
    ASSERT_EQ(boxTexts(), QStringList({"设置打印内容保存成功！"}));
    // The success message uses the warning icon.
    EXPECT_EQ(boxes[0].icon, Icon::Warning);
    EXPECT_EQ(boxes[0].caption, "提示");
    // The memo's newline is stored as CR LF.
    EXPECT_EQ(printContent(), QStringList({"岚溪便利店", "谢谢惠顾\r\n欢迎再来"}));
    EXPECT_EQ(main()->Edit5->text(), "岚溪便利店");
    EXPECT_EQ(main()->Memo1->toPlainText(), "谢谢惠顾\n欢迎再来");
    // The next start shows it too.
    restart();
    EXPECT_EQ(main()->Edit5->text(), "岚溪便利店");
    EXPECT_EQ(xt()->Memo1->toPlainText(), "谢谢惠顾\n欢迎再来");
}

TEST_F(SettingsWindow, EmptyPrintContentTableGainsItsRowAtTheFirstSave) {
    // With dynr empty, the first save must insert the row rather than update one.
    sql("DELETE FROM dynr");
    restart();
    EXPECT_EQ(xt()->Edit1->text(), "");
    xt()->Edit1->setText("小店");
    click(xt()->SpeedButton7);
    EXPECT_EQ(boxTexts(), QStringList({"设置打印内容保存成功！"}));
    EXPECT_EQ(column("SELECT 店名 FROM dynr"), QStringList({"小店"}));
}

TEST_F(SettingsWindow, OrdinaryUserCannotSaveThePrintContent) {
    sql("UPDATE dynr SET 店名 = '旧店名', 备注 = '旧备注'");
    restart();
    // Applied directly, so the refusal comes from the permission check without logging in.
    applyPermission("普通用户");
    xt()->Edit1->setText("新店名");
    click(xt()->SpeedButton7);
    ASSERT_EQ(boxTexts(), QStringList({"您没有权限设置打印内容！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    EXPECT_EQ(printContent(), QStringList({"旧店名", "旧备注"}));
    // The main window keeps the old shop name, since nothing was saved.
    EXPECT_EQ(main()->Edit5->text(), "旧店名");
}

TEST_F(SettingsWindow, ReadOnlyColoursOfTheLoginLastWhenTheWindowsShow) {
    addUserRow("张三", "san", "普通用户");
    restart();
    ASSERT_TRUE(logIn("张三", "san"));
    const QColor buttonFace = xt()->style()->standardPalette().color(QPalette::Button);
    xt()->PageControl1->setCurrentWidget(xt()->TabSheet3);
    // grab lays out and polishes the windows, which showing them would do, so the colours checked
    // are those after polishing.
    xt()->grab(); // lays out and polishes the window as showing it does
    adminForms().yhxg->grab();
    for (QWidget *box : {static_cast<QWidget *>(xt()->Edit1), static_cast<QWidget *>(xt()->Memo1),
                         static_cast<QWidget *>(adminForms().yhxg->Edit1)})
        EXPECT_EQ(box->palette().color(QPalette::Base), buttonFace)
            << box->objectName().toStdString();
    // The password box keeps its normal colour.
    EXPECT_NE(adminForms().yhxg->Edit2->palette().color(QPalette::Base), buttonFace);
}

TEST_F(SettingsWindow, RemarkLongerThanTheColumnIsRefusedAndTheOldContentKept) {
    sql("UPDATE dynr SET 店名 = '旧店名', 备注 = '旧备注'");
    restart();
    // Line breaks count two characters each: 127 + 2 + 127 = 256 does not fit.
    xt()->Edit1->setText("新店名");
    xt()->Memo1->setPlainText(QString(127, 'a') + "\n" + QString(127, 'b'));
    click(xt()->SpeedButton7);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_TRUE(boxes[0].text.contains("备注")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("255")) << boxes[0].text.toStdString();
    EXPECT_EQ(printContent(), QStringList({"旧店名", "旧备注"}));
    EXPECT_EQ(main()->Edit5->text(), "旧店名");

    // One character less fits; nothing of the failed save is left pending.
    clearBoxes();
    xt()->Edit1->setText("店");
    // 127 + 2 + 126 = 255 characters, which fits the limit the error mentioned.
    xt()->Memo1->setPlainText(QString(127, 'a') + "\n" + QString(126, 'b'));
    click(xt()->SpeedButton7);
    EXPECT_EQ(boxTexts(), QStringList({"设置打印内容保存成功！"}));
    // A new shop name is saved with it, showing that nothing from the refused save was left
    // pending.
    EXPECT_EQ(printContent(), QStringList({"店", QString(127, 'a') + "\r\n" + QString(126, 'b')}));
}

TEST_F(SettingsWindow, ClosingRefillsTheMainWindowsGoodsAndCashierLists) {
    ASSERT_TRUE(logIn("admin", ""));
    EXPECT_EQ(main()->ComboBox6->currentText(), "admin");
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 5), ('梨', 3), ('苹果', 6)");
    addUserRow("张三", "", "普通用户");
    main()->ComboBox1->setEditText("梨");
    // Closing by close() and by Escape must each refill the main window's lists.
    for (const auto &close : std::vector<std::function<void()>>{
             [&] { xt()->close(); }, [&] { QTest::keyClick(xt(), Qt::Key_Escape); }}) {
        whileModal(
            xt(), [&] { xt()->execOnUsersTab(); }, close);
        // The goods list holds each name once although 苹果 is stored twice, and the typed text is
        // cleared.
        EXPECT_EQ(items(main()->ComboBox1), QStringList({"苹果", "梨"}));
        EXPECT_EQ(main()->ComboBox1->currentText(), "");
        EXPECT_EQ(items(main()->ComboBox6), QStringList({"admin", "张三"}));
        // The logged-in cashier stays: no receipt is recorded without one.
        EXPECT_EQ(main()->ComboBox6->currentText(), "admin");
        main()->ComboBox1->setEditText("梨");
    }
    // A name the refilled list no longer holds is not kept.
    sql("DELETE FROM username WHERE 用户名 = 'admin'");
    whileModal(
        xt(), [&] { xt()->execOnUsersTab(); }, [&] { xt()->close(); });
    EXPECT_EQ(main()->ComboBox6->currentText(), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsWindow, OpensOnTheUsersTabWhateverTabWasLeft) {
    // TabSheet1, the users tab, is left current last, which checks that opening also works when it
    // is already shown.
    for (QWidget *tab : {xt()->TabSheet2, xt()->TabSheet3, xt()->TabSheet1}) {
        xt()->PageControl1->setCurrentWidget(tab);
        QWidget *shown = nullptr;
        whileModal(
            xt(), [&] { xt()->execOnUsersTab(); },
            [&] { shown = xt()->PageControl1->currentWidget(); });
        EXPECT_EQ(shown, xt()->TabSheet1);
    }
}

TEST_F(SettingsWindow, PermissionExplanationListsTheFourRules) {
    TQxsmForm *qxsm = adminForms().qxsm;
    EXPECT_EQ(qxsm->windowTitle(), "权限说明");
    QStringList texts;
    // SpeedButton8 opens the explanation and its own SpeedButton1 closes it, so stayed must be
    // false.
    bool stayed = whileModal(
        qxsm, [&] { click(xt()->SpeedButton8); },
        [&] {
            for (QLabel *label :
                 {qxsm->Label1, qxsm->Label2, qxsm->Label3, qxsm->Label4, qxsm->Label5})
                texts << label->text();
            click(qxsm->SpeedButton1);
        });
    EXPECT_FALSE(stayed);
    EXPECT_EQ(texts,
              QStringList({"普通用户与管理员(admin)的权限区别：", "1.不可添加、删除用户(收银员)。",
                           "2.不可设置打印内容。", "3.不可更改单号。", "4.不可删除销售信息。"}));
}

} // namespace
