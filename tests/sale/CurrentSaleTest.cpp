#include "AdminForms.h"
#include "Conventions.h"
#include "DataGrid.h"
#include "KeyFilters.h"
#include "MainUnit.h"
#include "ShellForms.h"
#include "Startup.h"
#include "TestEnv.h"
#include "XtUnit.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>

namespace {

class Sale : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        main = shellForms().main;
        main->show();
    }

    // Starts the program again on the same file (lists are filled at creation).
    void restart() {
        destroyForms();
        createForms();
        main = shellForms().main;
        main->show();
    }

    // Types text as a cashier would: key by key, Chinese through key events with text.
    static void type(QWidget *w, const QString &text) {
        for (const QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClick(w, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    // Replaces the whole text of an edit box or an editable combo box by typing; a
    // rest that type-ahead completed is deleted again, so the box holds the text.
    static void retype(QWidget *w, const QString &text) {
        if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->lineEdit()->selectAll();
        else
            static_cast<QLineEdit *>(w)->selectAll();
        type(w, text);
        QTest::keyClick(w, Qt::Key_Delete);
    }

    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Enters one line and adds it.
    void addLine(const QString &name, const QString &price, const QString &quantity,
                 const QString &discount) {
        main->ComboBox1->setEditText(name);
        retype(main->Edit3, price);
        retype(main->Edit4, quantity);
        retype(main->ComboBox2, discount);
        click(main->SpeedButton2);
    }

    QString gridText(int row, int column) {
        return main->DBGridEh1->model()->index(row, column).data().toString();
    }

    std::vector<bool> buttons() const {
        return {main->SpeedButton2->isEnabled(), main->SpeedButton3->isEnabled(),
                main->SpeedButton4->isEnabled()};
    }

    TMainForm *main = nullptr;
};

TEST_F(Sale, WorkedExampleFromFirstKeyToChange) {
    sql("INSERT INTO spxx VALUES ('茶', 12.5)");
    restart();
    type(main->ComboBox1, "茶"); // type-ahead chooses the goods: its price is looked up
    EXPECT_EQ(main->Edit3->text(), "12.5");
    EXPECT_EQ(main->Edit11->text(), "12.5");
    EXPECT_EQ(main->Edit12->text(), "12.5");
    retype(main->Edit4, "3");
    EXPECT_EQ(main->Edit11->text(), "37.5");
    main->ComboBox2->lineEdit()->selectAll();
    type(main->ComboBox2, "8"); // type-ahead shows 8.9 and recomputes with it
    EXPECT_EQ(main->ComboBox2->currentText(), "8.9");
    EXPECT_EQ(main->Edit12->text(), "33.375");
    type(main->ComboBox2, ".");
    EXPECT_EQ(main->ComboBox2->currentText(), "8.9");
    type(main->ComboBox2, "5");
    EXPECT_EQ(main->ComboBox2->currentText(), "8.5");
    EXPECT_EQ(main->Edit12->text(), "31.875");

    click(main->SpeedButton2);
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(tillColumn("SELECT 品名 || ' ' || 单价 || ' ' || 数量 || ' ' || 金额 || ' ' || 折后 "
                         "FROM xsxx"),
              QStringList{"茶 12.5 3.0 37.5 31.875"});
    EXPECT_EQ(gridText(0, 0), "1");
    EXPECT_EQ(gridText(0, 1), "茶");
    EXPECT_EQ(gridText(0, 2), "12.5");
    EXPECT_EQ(gridText(0, 3), "3");
    EXPECT_EQ(gridText(0, 4), "37.5");
    EXPECT_EQ(gridText(0, 5), "31.88");
    EXPECT_EQ(main->Label13->text(), "3");
    EXPECT_EQ(main->Label14->text(), "37.5");
    EXPECT_EQ(main->Label15->text(), "31.87");
    EXPECT_EQ(main->ComboBox4->currentText(), "37.5");
    EXPECT_EQ(main->Edit6->text(), "0");
    // The entry line is reset.
    EXPECT_EQ(main->ComboBox1->currentText(), "");
    EXPECT_EQ(main->Edit3->text(), "");
    EXPECT_EQ(main->Edit4->text(), "1");
    EXPECT_EQ(main->ComboBox2->currentText(), "10");
    EXPECT_EQ(main->Edit11->text(), "");

    retype(main->ComboBox4, "50");
    EXPECT_EQ(main->Edit6->text(), "18.13");
    retype(main->ComboBox4, "30");
    EXPECT_EQ(main->Edit6->text(), "-1.87");
    main->ComboBox4->lineEdit()->selectAll();
    QTest::keyClick(main->ComboBox4, Qt::Key_Backspace);
    EXPECT_EQ(main->Edit6->text(), "");
}

TEST_F(Sale, AmountsOfTheWorkedExamples) {
    struct Case {
        const char *price, *quantity, *discount, *amount, *discounted;
    } cases[] = {{"3.3", "3", "9", "9.9", "8.91"}, {"2.68", "3", "9.5", "8.04", "7.638"}};
    for (const Case &c : cases) {
        main->ComboBox1->setEditText("货");
        retype(main->Edit3, c.price);
        retype(main->Edit4, c.quantity);
        retype(main->ComboBox2, c.discount);
        EXPECT_EQ(main->Edit11->text(), c.amount);
        EXPECT_EQ(main->Edit12->text(), c.discounted);
    }
}

TEST_F(Sale, DiscountAndPriceBoxesTakeOnlyNumberKeys) {
    retype(main->ComboBox2, "9");
    type(main->ComboBox2, "5");
    EXPECT_EQ(main->ComboBox2->currentText(), "95");
    retype(main->Edit3, "1a-2.3.4+ ");
    EXPECT_EQ(main->Edit3->text(), "12.34");
}

TEST_F(Sale, EmptyFieldsAreRefusedOneByOneAndPaidIsStillPreset) {
    addLine("茶", "10", "2", "10");
    clearBoxes();
    main->ComboBox1->setEditText("水");
    main->Edit3->clear();
    main->Edit4->clear();
    click(main->SpeedButton2);
    EXPECT_EQ(boxTexts(), (QStringList{"单价不能为空！", "数量不能为空！"}));
    for (const auto &b : boxes) {
        EXPECT_EQ(b.icon, Messages::Icon::Warning);
        EXPECT_EQ(b.caption, "提示");
    }
    EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"1"});
    EXPECT_EQ(main->ComboBox1->currentText(), "水"); // the entry line keeps its texts
    EXPECT_EQ(main->ComboBox4->currentText(), "20");
    EXPECT_EQ(main->Edit6->text(), "0");

    clearBoxes();
    main->ComboBox1->setEditText("");
    click(main->SpeedButton2);
    EXPECT_EQ(boxTexts(), QStringList{"品名不能为空！"});
}

TEST_F(Sale, AddTeachesTheGoodsTableItsPrice) {
    sql("INSERT INTO spxx VALUES ('AB', 5), ('B', 7)");
    restart();
    // Choosing B fills B's own price, not that of AB which contains it.
    main->ComboBox1->setCurrentIndex(main->ComboBox1->findText("B"));
    emit main->ComboBox1->chosen();
    EXPECT_EQ(main->Edit3->text(), "7");
    retype(main->Edit3, "7.5");
    click(main->SpeedButton2);
    EXPECT_EQ(column("SELECT 品名 || '=' || 单价 FROM spxx"), (QStringList{"AB=5.0", "B=7.5"}));

    addLine("新茶", "3", "1", "10");
    EXPECT_EQ(column("SELECT 品名 || '=' || 单价 FROM spxx"),
              (QStringList{"AB=5.0", "B=7.5", "新茶=3.0"}));
    EXPECT_GE(main->ComboBox1->findText("新茶"), 0);
    EXPECT_EQ(main->ComboBox1->currentText(), "");
}

// After an add the goods list is what the goods table holds, also when only the
// added line's own change is taken over instead of reading the table again.
TEST_F(Sale, GoodsListFollowsEveryChangeOfTheGoodsTable) {
    sql("INSERT INTO spxx VALUES ('茶', 1), ('水', 2), ('茶', 3)");
    restart();
    const auto listed = [this] {
        QStringList items;
        for (int i = 0; i < main->ComboBox1->count(); ++i)
            items << main->ComboBox1->itemText(i);
        return items;
    };
    const auto renameInThisProgram = [](const QString &from, const QString &to) {
        Connection c;
        Query q(c);
        exactLookup(q, "spxx", "品名", from);
        q.edit();
        q.setField("品名", to);
        q.post();
    };
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"a known goods at a new price", [&] { addLine("水", "2.5", "1", "10"); }},
        {"a new goods", [&] { addLine("咖啡", "9", "1", "10"); }},
        {"another one", [&] { addLine("果汁", "4", "2", "10"); }},
        {"another program adds and renames goods",
         [&] {
             sql("INSERT INTO spxx VALUES ('可乐', 3)");
             sql("UPDATE spxx SET 品名 = '矿泉水' WHERE 品名 = '水'");
             addLine("茶", "1", "1", "10");
         }},
        {"this program renames a goods elsewhere",
         [&] {
             renameInThisProgram("咖啡", "拿铁");
             addLine("茶", "1", "1", "10");
         }},
        {"a refused line",
         [&] {
             addLine(QString(256, QChar(u'长')), "1", "1", "10");
             EXPECT_EQ(boxes.size(), 1u); // the name is too long for the goods table
         }},
        {"and a new goods after it", [&] { addLine("饼干", "6", "1", "10"); }},
    };
    for (const auto &[name, step] : steps) {
        step();
        EXPECT_EQ(listed(), column("Select Distinct 品名 From spxx NOT INDEXED")) << name;
    }
    EXPECT_EQ(listed(), (QStringList{"茶", "矿泉水", "拿铁", "果汁", "可乐", "饼干"}));
}

TEST_F(Sale, SettingsWindowShowsGoodsAddedAtTheTillWhenOpened) {
    TXtForm *xt = adminForms().xt;
    const auto goods = [xt] {
        QStringList names;
        for (xt->ADOQuery2.first(); !xt->ADOQuery2.eof(); xt->ADOQuery2.next())
            names << xt->ADOQuery2.fieldText("品名");
        return names;
    };
    addLine("新茶", "3", "1", "10");
    xt->show(); // the hidden window reads the goods when it is shown
    EXPECT_EQ(goods(), QStringList{"新茶"});
    addLine("咖啡", "9", "1", "10"); // while it shows: at once
    EXPECT_EQ(goods(), (QStringList{"新茶", "咖啡"}));
    xt->hide();
}

TEST_F(Sale, ButtonStatesRowNumbersModifyAndDelete) {
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));
    addLine("a", "1", "1", "10");
    addLine("b", "2", "1", "10");
    addLine("c", "3", "1", "10");
    addLine("d", "4", "1", "10");
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));

    const auto clickRow = [&](int row) {
        QTableView *grid = main->DBGridEh1;
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    };
    clickRow(1);
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(main->ComboBox1->currentText(), "b");
    EXPECT_EQ(main->Edit3->text(), "2");
    EXPECT_EQ(main->Edit11->text(), "2");
    click(main->SpeedButton4); // delete b
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(main->Edit11->text(), "");
    EXPECT_EQ(main->Label14->text(), "8");
    EXPECT_EQ(tillColumn("SELECT 品名 FROM xsxx"), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(gridText(0, 0), "1");
    EXPECT_EQ(gridText(1, 0), "2");
    EXPECT_EQ(gridText(2, 0), "3");
    EXPECT_EQ(gridText(2, 1), "d");

    clickRow(1); // c
    retype(main->Edit4, "2");
    click(main->SpeedButton3);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(tillColumn("SELECT 品名 || ' ' || 数量 || ' ' || 金额 FROM xsxx"),
              (QStringList{"a 1.0 1.0", "c 2.0 6.0", "d 1.0 4.0"}));
    EXPECT_EQ(main->Label14->text(), "11");

    // Modify refuses an empty goods name as Add does.
    clickRow(0);
    main->ComboBox1->setEditText("");
    clearBoxes();
    click(main->SpeedButton3);
    EXPECT_EQ(boxTexts(), QStringList{"品名不能为空！"});
    EXPECT_EQ(column("SELECT count(*) FROM spxx WHERE 品名 = ''"), QStringList{"0"});
}

TEST_F(Sale, RoundOffTruncatesTheDiscountedAmount) {
    main->ComboBox1->setEditText("x");
    retype(main->Edit3, "12.5");
    retype(main->Edit4, "3");
    retype(main->ComboBox2, "8.5");
    click(main->SpeedButton9);
    EXPECT_EQ(main->Edit12->text(), "31");
    EXPECT_EQ(main->Edit11->text(), "37.5");
    click(main->SpeedButton2);
    EXPECT_EQ(tillColumn("SELECT 折后 FROM xsxx"), QStringList{"31.0"});
}

TEST_F(Sale, PastedNonNumberIsRefusedWithTheConversionMessage) {
    main->ComboBox1->setEditText("x");
    main->Edit3->setText("abc"); // as if pasted with the mouse
    retype(main->Edit4, "2");
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().isError);
    EXPECT_EQ(boxes.back().text, "'abc' is not a valid floating point value.");
}

TEST_F(Sale, SwitchesWidthAndCopiesSurviveARestart) {
    main->CheckBox3->setChecked(false);
    EXPECT_EQ(column("SELECT 客户 || 电话 FROM id"), QStringList{"10"});
    main->ComboBox5->lineEdit()->selectAll();
    QTest::keyClick(main->ComboBox5, '7');
    EXPECT_EQ(column("SELECT pos FROM id"), QStringList{"7"});
    QTest::keyClick(main->ComboBox5, '6');
    EXPECT_EQ(column("SELECT pos FROM id"), QStringList{"76"});
    main->ComboBox3->lineEdit()->selectAll();
    QTest::keyClick(main->ComboBox3, '2');
    EXPECT_EQ(column("SELECT print FROM id"), QStringList{"2"});

    restart();
    EXPECT_TRUE(main->CheckBox2->isChecked());
    EXPECT_FALSE(main->CheckBox3->isChecked());
    EXPECT_TRUE(main->Edit9->isEnabled());
    EXPECT_FALSE(main->Edit10->isEnabled());
    EXPECT_EQ(main->ComboBox5->currentText(), "76");
    EXPECT_EQ(main->ComboBox3->currentText(), "2");
}

TEST_F(Sale, StoredSwitchStatesAtStartUp) {
    struct Case {
        const char *customer, *phone;
        bool customerOn, phoneOn;
        const char *storedAfter;
    } cases[] = {
        {"0", "1", false, false, "00"},
        {"1", "0", true, false, "10"},
        {"1", "1", true, true, "11"},
        {"x", "1", false, false, "00"},
    };
    for (const Case &c : cases) {
        sql(QStringLiteral("UPDATE id SET 客户='%1', 电话='%2'").arg(c.customer, c.phone));
        restart();
        EXPECT_EQ(main->CheckBox2->isChecked(), c.customerOn) << c.customer << c.phone;
        EXPECT_EQ(main->CheckBox3->isChecked(), c.phoneOn) << c.customer << c.phone;
        EXPECT_EQ(column("SELECT 客户 || 电话 FROM id"), QStringList{c.storedAfter});
    }
    // An empty settings table gains its row at the first change.
    sql("DELETE FROM id");
    restart();
    EXPECT_FALSE(main->CheckBox2->isChecked());
    EXPECT_EQ(main->ComboBox5->currentText(), "");
    main->CheckBox3->setChecked(true);
    EXPECT_EQ(column("SELECT 客户 || 电话 FROM id"), QStringList{"11"});
}

} // namespace

// ---------------------------------------------------------------------------
// Selling by keys alone.

// Goods name, Tab, price, Enter adds the line; Enter in the price box of a chosen line
// modifies it; Delete on the grid deletes the selected line. Each key runs the button's
// handler with its messages, and the focus goes back to the goods name.
TEST_F(Sale, EnterAddsOrModifiesAndDeleteDeletesByKeysAlone) {
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    main->ComboBox1->setFocus();
    type(main->ComboBox1, "茶");
    QTest::keyClick(main->ComboBox1, Qt::Key_Tab);
    ASSERT_TRUE(main->Edit3->hasFocus());
    type(main->Edit3, "2.5");
    QTest::keyClick(main->Edit3, Qt::Key_Return);
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(tillColumn("SELECT 品名 || ' ' || 单价 || ' ' || 数量 FROM xsxx"),
              QStringList{"茶 2.5 1.0"});
    EXPECT_TRUE(main->ComboBox1->hasFocus());

    // Enter in each box of the entry line, with the keypad's Enter too.
    for (QWidget *box :
         std::initializer_list<QWidget *>{main->ComboBox1, main->Edit4, main->ComboBox2}) {
        main->ComboBox1->setEditText(QStringLiteral("饼"));
        retype(main->Edit3, "1");
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    }
    EXPECT_EQ(main->ADOQuery2.recordCount(), 4);

    // A chosen line: Enter modifies it (添加 is off, 修改 on).
    QTest::mouseClick(main->DBGridEh1->viewport(), Qt::LeftButton, {},
                      main->DBGridEh1->visualRect(main->DBGridEh1->model()->index(0, 1)).center());
    ASSERT_TRUE(main->SpeedButton3->isEnabled());
    retype(main->Edit3, "3");
    QTest::keyClick(main->Edit3, Qt::Key_Return);
    EXPECT_EQ(tillColumn("SELECT 单价 FROM xsxx").value(0), "3.0");
    EXPECT_TRUE(main->SpeedButton2->isEnabled());
    EXPECT_TRUE(main->ComboBox1->hasFocus());

    // An incomplete line by Enter says what the button says.
    main->ComboBox1->setEditText(QStringLiteral("面"));
    main->Edit3->clear();
    QTest::keyClick(main->Edit3, Qt::Key_Return);
    EXPECT_EQ(boxTexts(), QStringList{"单价不能为空！"});
    clearBoxes();

    // Delete on the selected grid row deletes that line, and only with a row selected.
    main->DBGridEh1->setFocus();
    main->DBGridEh1->selectRow(1);
    QTest::keyClick(main->DBGridEh1, Qt::Key_Delete);
    EXPECT_EQ(main->ADOQuery2.recordCount(), 3);
    main->DBGridEh1->clearSelection();
    QTest::keyClick(main->DBGridEh1, Qt::Key_Delete);
    EXPECT_EQ(main->ADOQuery2.recordCount(), 3);
}

// Tab passes the boxes nobody types in; the paid box selects its preset amount, so
// that typing replaces it.
TEST_F(Sale, TabSkipsReadOnlyBoxesAndPaidBoxSelectsItsAmount) {
    for (QWidget *box :
         std::initializer_list<QWidget *>{main->Edit11, main->Edit12, main->Edit5, main->Edit6})
        EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus) << box->objectName().toStdString();
    addLine("茶", "12.5", "2", "10");
    ASSERT_EQ(main->ComboBox4->currentText(), "25");
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    main->ComboBox4->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->ComboBox4->lineEdit()->selectedText(), "25");
    type(main->ComboBox4, "3");
    QTest::keyClick(main->ComboBox4, Qt::Key_Delete); // what type-ahead completed
    type(main->ComboBox4, "0");
    QTest::keyClick(main->ComboBox4, Qt::Key_Delete);
    EXPECT_EQ(main->ComboBox4->currentText(), "30");
    EXPECT_EQ(main->Edit6->text(), "5");
}

// A click on the empty area under the rows leaves the current line selected, so that
// 删除 never deletes a line nobody sees selected.
TEST_F(Sale, ClickBelowTheRowsKeepsTheSelectedLine) {
    addLine("茶", "1", "1", "10");
    addLine("饼", "2", "1", "10");
    DataGrid *grid = main->DBGridEh1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(40, grid->viewport()->height() - 5));
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));
    click(main->SpeedButton4);
    EXPECT_EQ(tillColumn("SELECT 品名 FROM xsxx"), QStringList{"饼"});
}

// The entry boxes in 宋体 15 px (the paid box bold), the window centred and tall
// enough for every control, the time box white while the clock is frozen.
TEST_F(Sale, EntryBoxFontsCentredWindowAndFrozenClockColour) {
    for (QComboBox *box : {main->ComboBox1, main->ComboBox2, main->ComboBox4}) {
        EXPECT_EQ(QFontInfo(box->font()).family(), QFontInfo(QFont("AR PL UMing CN")).family());
        EXPECT_EQ(box->font().pixelSize(), 15);
        EXPECT_EQ(box->font().bold(), box == main->ComboBox4);
    }
    const QRect screen = main->screen()->availableGeometry();
    EXPECT_LE(std::abs(main->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(main->frameGeometry().center().y() - screen.center().y()), 1);
    for (QWidget *w :
         {static_cast<QWidget *>(main->ComboBox3), static_cast<QWidget *>(main->SpeedButton6)}) {
        const QRect inWindow(w->mapTo(main, QPoint(0, 0)), w->size());
        EXPECT_LE(inWindow.bottom(), main->StatusBar1->geometry().top())
            << w->objectName().toStdString();
    }
    EXPECT_EQ(main->ComboBox3->geometry().topLeft(), QPoint(90, 112)); // kept in its panel
    main->CheckBox1->setChecked(true);
    EXPECT_EQ(main->Edit2->palette().color(QPalette::Base),
              main->style()->standardPalette().color(QPalette::Base));
    main->CheckBox1->setChecked(false);
    EXPECT_EQ(main->Edit2->palette().color(QPalette::Base),
              main->style()->standardPalette().color(QPalette::Button));
}

// What the cashier sees of the entry line, the clock and long figures: the text typed
// in the three type-ahead boxes is in the Song face of the other boxes; the time box
// is drawn white while the clock is frozen and grey while it runs; a nine-digit amount
// and a four-digit quantity show whole in the grid and in the totals, side by side.
TEST_F(Sale, TheBoxesAndLongFiguresShowAsTheyShould) {
    const QFontInfo song{QFont(QStringLiteral("AR PL UMing CN"))};
    for (QComboBox *box : {main->ComboBox1, main->ComboBox2, main->ComboBox4}) {
        const QFontInfo typed(box->lineEdit()->font());
        EXPECT_EQ(typed.family(), song.family()) << box->objectName().toStdString();
        EXPECT_EQ(typed.pixelSize(), 15) << box->objectName().toStdString();
    }

    const auto timeBoxGround = [this] {
        const QImage shown = main->Edit2->grab().toImage();
        return shown.pixelColor(shown.width() - 4, shown.height() / 2);
    };
    const QPalette standard = main->style()->standardPalette();
    main->CheckBox1->setChecked(true);
    EXPECT_EQ(timeBoxGround(), standard.color(QPalette::Base));
    main->CheckBox1->setChecked(false);
    EXPECT_EQ(timeBoxGround(), standard.color(QPalette::Button));

    addLine("茶", "99999999.99", "1", "10");
    addLine("水", "1", "1234.56", "10");
    DataGrid *grid = main->DBGridEh1;
    const QFontMetrics cells(grid->font());
    for (const auto &[row, column] : {std::pair{0, 4}, std::pair{0, 5}, std::pair{1, 3}}) {
        const QString text = gridText(row, column);
        EXPECT_GE(grid->columnWidth(column), cells.horizontalAdvance(text) + 6)
            << text.toStdString();
    }
    EXPECT_EQ(main->Label13->text(), "1235.56");
    EXPECT_EQ(main->Label14->text(), "100001234.55");
    EXPECT_EQ(main->Label15->text(), "100001234.55");
    const QLabel *totals[] = {main->Label13, main->Label14, main->Label15};
    for (const QLabel *total : totals) {
        EXPECT_GE(total->width(), total->fontMetrics().horizontalAdvance(total->text()))
            << total->objectName().toStdString();
        EXPECT_LE(total->geometry().right(), total->parentWidget()->contentsRect().right());
    }
    EXPECT_LT(main->Label13->geometry().right(), main->Label14->geometry().left());
    EXPECT_LT(main->Label14->geometry().right(), main->Label15->geometry().left());
}

// On a screen lower than the window's design (1024 × 600, a netbook's) the window fits the screen,
// title bar included; the sale grid gives up rows and every control still shows whole above the
// status bar.
TEST_F(Sale, TheWindowFitsALowScreenWithItsTitleBarInSight) {
    const QRect screen = main->screen()->availableGeometry();
    if (screen.height() >= 677)
        GTEST_SKIP() << "the screen is higher than the window (run with netbook-screen.json)";
    EXPECT_TRUE(screen.contains(main->frameGeometry())) << main->frameGeometry().y();
    EXPECT_EQ(main->maximumSize(), main->minimumSize());
    DataGrid *grid = main->DBGridEh1;
    for (int i = 0; i < 6; ++i)
        addLine(QStringLiteral("茶%1").arg(i), "2", "1", "10");
    EXPECT_GE(grid->viewport()->height(), 4 * grid->rowHeight(0)); // four rows in sight
    const int statusTop = main->StatusBar1->geometry().top();
    for (QWidget *w : main->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != main || w == main->StatusBar1 ||
            main->StatusBar1->isAncestorOf(w))
            continue;
        const QRect inWindow(w->mapTo(main, QPoint(0, 0)), w->size());
        if (w->objectName() != QLatin1String("Image1")) {
            EXPECT_LE(inWindow.bottom(), statusTop) << w->objectName().toStdString();
        }
    }
}

// A total quantity wider than its label (1238.5) grows the label to the left and shows
// whole; short totals stay where the form puts them.
TEST_F(Sale, TotalQuantityShowsWhole) {
    const QRect design = main->Label13->geometry();
    addLine("茶", "2", "1238.5", "10");
    EXPECT_EQ(main->Label13->text(), "1238.5");
    EXPECT_GE(main->Label13->width(),
              main->Label13->fontMetrics().horizontalAdvance(main->Label13->text()));
    EXPECT_EQ(main->Label13->geometry().right(), design.right());
    EXPECT_LT(main->Label13->geometry().right(), main->Label14->geometry().left());
    DataGrid *grid = main->DBGridEh1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    click(main->SpeedButton4);
    EXPECT_EQ(main->Label13->text(), "0");
    EXPECT_EQ(main->Label13->geometry(), design);
}
