/*
 * Tests for the add-goods (sptj) and modify-goods (spxg) dialogs. They type into them, click their
 * buttons, and check the results in the spxx table, the settings window's goods grid and the main
 * window's goods combo box. The fixture wraps the form accessors and adds helpers to read stored
 * goods, add through the dialog and click through the window system. Modal dialogs are driven with
 * whileModal so each test acts while the dialog runs.
 */
#include "AdminTest.h"

#include "AdminForms.h"
#include "DataGrid.h"
#include "MainUnit.h"
#include "SaleMath.h"
#include "ShellForms.h"
#include "SptjUnit.h"
#include "SpxgUnit.h"
#include "XtUnit.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace {

using Messages::Icon;

class GoodsDialogs : public AdminTest {
protected:
    TXtForm *xt() const { return adminForms().xt; }
    TSptjForm *sptj() const { return adminForms().sptj; }
    TSpxgForm *spxg() const { return adminForms().spxg; }
    TMainForm *main() const { return shellForms().main; }

    // The stored goods as "name|price" ("<null>" for no price).
    QStringList goods() {
        // Names and prices come from two queries in the same rowid order and are joined by index;
        // a missing price gives an empty text.
        const QStringList names = column("SELECT 品名 FROM spxx ORDER BY rowid");
        const QStringList prices = column("SELECT 单价 FROM spxx ORDER BY rowid");
        QStringList rows;
        for (int i = 0; i < names.size(); ++i)
            rows << names[i] + "|" + prices.value(i);
        return rows;
    }

    static void clickThroughWindow(QWidget *button) {
        QWidget *window = button->window();
        ASSERT_NE(window->windowHandle(), nullptr);
        // The click is sent to the QWindow at the button's centre in window coordinates, so it
        // goes through the window system's delivery, which blocks input to windows under a modal
        // one, unlike a click sent to the widget itself.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(window, button->rect().center()));
    }

    void addGoods(const QString &name, const QString &price) {
        sptj()->Edit1->setText(name);
        sptj()->Edit2->setText(price);
        click(sptj()->SpeedButton1);
    }

    // The price the main window's price lookup fills for a goods name.
    QString lookedUpPrice(const QString &name) {
        // Formats the first stored price for the name with priceText, e.g. 12.346 shows as 12.35.
        return priceText(
            column(QStringLiteral("SELECT 单价 FROM spxx WHERE 品名 = '%1'").arg(name)).value(0));
    }
};

// Only digits and one point survive: 1.2.3 keeps its first point and gives 1.23, and 7e2 drops the
// letter and gives 72.
TEST_F(GoodsDialogs, PriceBoxesTakeOnlyUnsignedDecimals) {
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"12.5", "12.5"},  {"1a2b", "12"}, {"-3", "3"},   {"+4 5", "45"},
        {"1.2.3", "1.23"}, {"..5", ".5"},  {"7e2", "72"},
    };
    for (QLineEdit *box : {sptj()->Edit2, spxg()->Edit2}) {
        for (const auto &c : cases) {
            box->clear();
            QTest::keyClicks(box, QString::fromUtf8(c.typed));
            EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.typed;
        }
        // The last case left 72 in the box, so one backspace leaves 7.
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->text(), "7");
    }
}

TEST_F(GoodsDialogs, AddNeedsANameOrAPrice) {
    // Both boxes empty is refused with an information-less box and nothing stored.
    addGoods("", "");
    ASSERT_EQ(boxTexts(), QStringList({"添加商品不能为空！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    EXPECT_TRUE(goods().isEmpty());

    clearBoxes();
    // A name alone or a price alone is enough; the empty price is stored as NULL and the empty
    // name as empty text.
    addGoods("散装糖", "");
    addGoods("", "2.5");
    EXPECT_EQ(boxTexts(), QStringList({"添加商品成功！", "添加商品成功！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    EXPECT_EQ(goods(), QStringList({"散装糖|<null>", "|2.5"}));
}

TEST_F(GoodsDialogs, LonePointIsRefusedWithTheConversionErrorAndAddsNothing) {
    // A lone point fails the number conversion; the error names the 单价 field and the typed name
    // stays in its box.
    addGoods("苹果", ".");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_EQ(boxes[0].text, "'.' is not a valid floating point value for field '单价'.");
    EXPECT_TRUE(goods().isEmpty());
    EXPECT_EQ(sptj()->Edit1->text(), "苹果");

    // The next addition is not disturbed by the failed one.
    clearBoxes();
    // A trailing point is accepted: 5. is stored as 5.0.
    addGoods("苹果", "5.");
    EXPECT_EQ(boxTexts(), QStringList({"添加商品成功！"}));
    EXPECT_EQ(goods(), QStringList({"苹果|5.0"}));
}

TEST_F(GoodsDialogs, AddedGoodsReachTheMainWindowAndTheSettingsGrid) {
    main()->ComboBox1->setEditText("something typed");
    sptj()->show();
    // 12.346 is kept as typed in the table but shown rounded as 12.35 in the grid and lookup.
    addGoods("苹果", "12.346");
    EXPECT_TRUE(sptj()->isVisible()); // 继续添加商品 is ticked at start-up
    EXPECT_EQ(sptj()->Edit1->text(), "");
    EXPECT_EQ(sptj()->Edit2->text(), "");
    addGoods("苹果", "3");
    // With 继续添加商品 unticked, the dialog closes after the next successful addition.
    sptj()->CheckBox1->setChecked(false);
    addGoods("梨", "8.1");
    EXPECT_FALSE(sptj()->isVisible());

    EXPECT_EQ(boxTexts(), QStringList(3, "添加商品成功！"));
    // The combo box lists each name once, in order of first addition, although 苹果 was added twice;
    // its typed text is cleared.
    EXPECT_EQ(items(main()->ComboBox1), QStringList({"苹果", "梨"}));
    EXPECT_EQ(main()->ComboBox1->currentText(), "");
    EXPECT_EQ(gridColumn(xt()->DBGridEh2, 1), QStringList({"苹果", "苹果", "梨"}));
    EXPECT_EQ(gridColumn(xt()->DBGridEh2, 2), QStringList({"12.35", "3", "8.1"}));
    EXPECT_EQ(lookedUpPrice("苹果"), "12.35");
    EXPECT_EQ(lookedUpPrice("梨"), "8.1");
}

TEST_F(GoodsDialogs, AddDialogIsNotModalAndOutlivesTheSettingsWindow) {
    bool addedWhileSettingsOpen = false;
    // The settings window runs modally on its users tab while the add dialog, opened from it,
    // stays modeless.
    whileModal(
        xt(), [&] { xt()->execOnUsersTab(); },
        [&] {
            click(xt()->SpeedButton4);
            ASSERT_TRUE(sptj()->isVisible());
            EXPECT_FALSE(sptj()->isModal());
            EXPECT_EQ(QApplication::activeModalWidget(), xt());
            // Clicked through the window system, which holds back input to the
            // windows a modal window blocks.
            sptj()->Edit1->setText("苹果");
            sptj()->Edit2->setText("5");
            clickThroughWindow(sptj()->SpeedButton1);
            // Records the result for the check after the modal loop has ended.
            addedWhileSettingsOpen = goods() == QStringList({"苹果|5.0"});
            // The settings window goes on working beside it.
            xt()->PageControl1->setCurrentWidget(xt()->TabSheet2);
            EXPECT_EQ(gridColumn(xt()->DBGridEh2, 1), QStringList({"苹果"}));
        });
    EXPECT_TRUE(addedWhileSettingsOpen);
    // The settings window was rejected by whileModal, yet the add dialog it opened is still shown
    // and still adds.
    EXPECT_FALSE(xt()->isVisible());
    EXPECT_TRUE(sptj()->isVisible());

    sptj()->Edit1->setText("梨");
    sptj()->Edit2->setText("3");
    clickThroughWindow(sptj()->SpeedButton1);
    EXPECT_EQ(goods(), QStringList({"苹果|5.0", "梨|3.0"}));
    EXPECT_EQ(items(main()->ComboBox1), QStringList({"苹果", "梨"}));
    EXPECT_EQ(gridColumn(xt()->DBGridEh2, 1), QStringList({"苹果", "梨"}));
    // SpeedButton2 closes the add dialog.
    click(sptj()->SpeedButton2);
    EXPECT_FALSE(sptj()->isVisible());

    // Opened again from the settings window, it starts empty.
    sptj()->Edit1->setText("left over");
    whileModal(
        xt(), [&] { xt()->execOnUsersTab(); },
        [&] {
            click(xt()->SpeedButton4);
            EXPECT_TRUE(sptj()->isVisible());
            EXPECT_EQ(sptj()->Edit1->text(), "");
        });
}

TEST_F(GoodsDialogs, ModifyingChangesTheSelectedGoods) {
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 12.346), ('梨', 8)");
    reloadSettings();
    main()->ComboBox1->setEditText("typed");
    // Row 1 of the grid is 梨, so that is the goods the modify dialog opens on.
    xt()->DBGridEh2->selectRow(1);
    const bool stayed = whileModal(
        spxg(), [&] { click(xt()->SpeedButton5); },
        [&] {
            spxg()->Edit1->setText("雪梨");
            spxg()->Edit2->setText("9.5");
            click(spxg()->SpeedButton1);
        });
    // A successful change closes the dialog, so whileModal did not have to reject it.
    EXPECT_FALSE(stayed);
    ASSERT_EQ(boxTexts(), QStringList({"修改商品信息成功！"}));
    EXPECT_EQ(boxes[0].icon, Icon::None);
    EXPECT_EQ(goods(), QStringList({"苹果|12.346", "雪梨|9.5"}));
    EXPECT_EQ(gridColumn(xt()->DBGridEh2, 1), QStringList({"苹果", "雪梨"}));
    EXPECT_EQ(items(main()->ComboBox1), QStringList({"苹果", "雪梨"}));
    EXPECT_EQ(main()->ComboBox1->currentText(), "");
    EXPECT_EQ(lookedUpPrice("雪梨"), "9.5");

    // Pressing 修改 without changes stores the rounded price that was shown.
    xt()->DBGridEh2->selectRow(0);
    whileModal(
        spxg(), [&] { click(xt()->SpeedButton5); }, [&] { click(spxg()->SpeedButton1); });
    // The dialog showed 12.346 as 12.35, and saving unchanged stores that shown value.
    EXPECT_EQ(goods(), QStringList({"苹果|12.35", "雪梨|9.5"}));

    // 关闭 saves nothing.
    whileModal(
        spxg(), [&] { click(xt()->SpeedButton5); },
        [&] {
            spxg()->Edit2->setText("1");
            // SpeedButton2 closes without saving, so the price typed here is discarded.
            click(spxg()->SpeedButton2);
            EXPECT_FALSE(spxg()->isVisible());
        });
    EXPECT_EQ(goods(), QStringList({"苹果|12.35", "雪梨|9.5"}));
}

TEST_F(GoodsDialogs, ModifyWithALonePointChangesNothing) {
    sql("INSERT INTO spxx (品名, 单价) VALUES ('苹果', 5)");
    reloadSettings();
    const bool stayed = whileModal(
        spxg(), [&] { click(xt()->SpeedButton5); },
        [&] {
            spxg()->Edit1->setText("青苹果");
            spxg()->Edit2->setText(".");
            click(spxg()->SpeedButton1);
        });
    // The conversion error leaves the dialog open for correction.
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_EQ(boxes[0].text, "'.' is not a valid floating point value for field '单价'.");
    EXPECT_EQ(goods(), QStringList({"苹果|5.0"}));
    // The query is back in Browse state, so no half-made edit is left on the goods table.
    EXPECT_EQ(xt()->ADOQuery2.state(), Query::State::Browse);
    EXPECT_EQ(gridColumn(xt()->DBGridEh2, 1), QStringList({"苹果"}));
}

} // namespace
