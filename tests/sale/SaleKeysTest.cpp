// Selling by keys alone: the keys reach the focused box as a cashier's keyboard sends
// them, and every step is checked by what the window and the store then hold.
#include "AdminForms.h"
#include "MainUnit.h"
#include "Report.h"
#include "ShellForms.h"
#include "SptjUnit.h"
#include "Startup.h"
#include "TestEnv.h"
#include "YhtjUnit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

namespace {

class SaleKeys : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        Report::setPrintSink([this](Report::BandedReport &) { ++printed; });
        sql("INSERT INTO spxx VALUES ('QQ糖', 3), ('饼干', 5.5), ('茶', NULL)");
        restart();
    }
    void TearDown() override {
        Report::setPrintSink({});
        FormsTest::TearDown();
    }

    void restart() {
        destroyForms();
        createForms();
        main = shellForms().main;
        main->show();
        QApplication::setActiveWindow(main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        main->ComboBox1->setFocus();
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // A key to whatever has the focus, as the keyboard sends it.
    static void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *w = focused();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, Qt::Key(k), modifiers);
    }
    static void type(const QString &text) {
        for (const QChar ch : text) {
            QWidget *w = focused();
            ASSERT_NE(w, nullptr);
            if (ch.unicode() < 128)
                QTest::keyClick(w, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    // Whether the box (or the edit part of a combo box) has the focus.
    static bool inFocus(QWidget *box) {
        QWidget *w = focused();
        return w && (w == box || w->parentWidget() == box || box->focusProxy() == w);
    }
    static QString selected(QWidget *box) {
        if (auto *combo = qobject_cast<QComboBox *>(box))
            return combo->lineEdit()->selectedText();
        return static_cast<QLineEdit *>(box)->selectedText();
    }
    static QString textOf(QWidget *box) {
        if (auto *combo = qobject_cast<QComboBox *>(box))
            return combo->currentText();
        return static_cast<QLineEdit *>(box)->text();
    }

    QString note() const {
        auto *label = main->findChild<QLabel *>(QStringLiteral("EntryNote"));
        return label && label->isVisible() ? label->toolTip() : QString();
    }
    QStringList lines() {
        return tillColumn("SELECT 品名 || ' ' || 单价 || ' ' || 数量 || ' ' || 折后 FROM xsxx");
    }
    void clickRow(int row) {
        QTableView *grid = main->DBGridEh1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
    }
    // A line by keys: name, Tab, price, Enter.
    void line(const QString &name, const QString &price) {
        type(name);
        key(Qt::Key_Tab);
        type(price);
        key(Qt::Key_Return);
    }

    TMainForm *main = nullptr;
    int printed = 0;
};

// The Tab path of selling: the entry line, the paid box, customer and phone, round and
// round; never the grid, the cashier, the width, the copies or the switches. The
// keyboard selects a box's text, so that typing replaces it.
TEST_F(SaleKeys, TabPathOfSellingAndTypingReplacesWhatTabSelected) {
    line("饼干", "5.5"); // the grid has a line: Tab must still pass it
    ASSERT_TRUE(inFocus(main->ComboBox1));
    const std::vector<QWidget *> path = {main->Edit3,     main->Edit4, main->ComboBox2,
                                         main->ComboBox4, main->Edit9, main->Edit10,
                                         main->ComboBox1};
    for (QWidget *box : path) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(inFocus(box)) << box->objectName().toStdString() << " expected, got "
                                  << focused()->objectName().toStdString();
    }
    for (auto it = path.rbegin() + 1; it != path.rend(); ++it) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(inFocus(*it)) << (*it)->objectName().toStdString();
    }
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(inFocus(main->ComboBox1));

    // With the customer switch off, 实收 is followed by the goods name.
    main->CheckBox2->setChecked(false);
    main->ComboBox4->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_TRUE(inFocus(main->ComboBox1));

    // Quantity "1" and discount "10" are selected when Tab reaches them.
    type("QQ糖");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(main->Edit4), "1");
    type("4");
    key(Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(main->ComboBox2), "10");
    type("9.0");
    EXPECT_EQ(main->ComboBox2->currentText(), "9.0");
    key(Qt::Key_Return);
    EXPECT_EQ(lines().value(1), "QQ糖 3.0 4.0 10.8");
    for (QWidget *w : std::initializer_list<QWidget *>{
             main->ComboBox6, main->ComboBox5, main->ComboBox3, main->CheckBox1, main->CheckBox2,
             main->CheckBox3, main->Edit1, main->Edit2, main->DBGridEh1})
        EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
}

// Three sales of two lines each, the second with a discount, by keys alone: Enter in
// the empty goods name goes to 实收 (its amount selected), the typed amount shows the
// change at once, Enter (or F5) prints, and the next goods name is typed at once.
TEST_F(SaleKeys, ThreeSalesByKeysAlone) {
    const struct {
        const char *paid;
        int printKey;
        const char *change;
    } sales[] = {{"50", Qt::Key_Return, "32.98"},
                 {"30", Qt::Key_F5, "12.98"},
                 {"100", Qt::Key_Return, "82.98"}};
    for (const auto &sale : sales) {
        ASSERT_TRUE(inFocus(main->ComboBox1));
        type("q"); // QQ糖 and its price
        key(Qt::Key_Return);
        type("饼");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        type("3");
        key(Qt::Key_Tab);
        type("8.5");
        key(Qt::Key_Return);
        ASSERT_EQ(lines(), (QStringList{"QQ糖 3.0 1.0 3.0", "饼干 5.5 3.0 14.025"}));
        key(Qt::Key_Return); // the goods name is empty: to 实收
        ASSERT_TRUE(inFocus(main->ComboBox4));
        EXPECT_EQ(selected(main->ComboBox4), "19.5");
        type(sale.paid);
        EXPECT_EQ(main->ComboBox4->currentText(), sale.paid); // as typed, not completed
        EXPECT_EQ(main->Edit6->text(), QString(sale.change));
        key(sale.printKey);
        EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
        EXPECT_TRUE(lines().isEmpty());
    }
    EXPECT_EQ(printed, 3);
    EXPECT_EQ(column("SELECT 折后 FROM xstj"), (QStringList{"17.02", "17.02", "17.02"}));
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), QStringList{"6"});
    // After the print the goods name has the focus: the next goods is not lost.
    type("饼");
    EXPECT_EQ(main->ComboBox1->currentText(), "饼干");
    EXPECT_EQ(main->Edit3->text(), "5.5");

    // Enter in the empty goods name of an empty sale does not leave the entry line.
    main->ComboBox1->setEditText(QString());
    key(Qt::Key_Return);
    EXPECT_TRUE(inFocus(main->ComboBox1));
    EXPECT_EQ(boxTexts(), QStringList{"品名不能为空！"});
}

// The keypad's + goes to 实收 from any box of the entry line; Esc comes back.
TEST_F(SaleKeys, KeypadPlusGoesToPaidAndEscBack) {
    line("饼干", "5.5");
    for (QWidget *box : std::initializer_list<QWidget *>{main->ComboBox1, main->Edit3, main->Edit4,
                                                         main->ComboBox2}) {
        box->setFocus(Qt::OtherFocusReason);
        key(Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_TRUE(inFocus(main->ComboBox4)) << box->objectName().toStdString();
        EXPECT_EQ(selected(main->ComboBox4), "5.5");
        key(Qt::Key_Escape);
        EXPECT_TRUE(inFocus(main->ComboBox1));
    }
    EXPECT_EQ(main->ComboBox1->currentText(), "");
    EXPECT_EQ(main->Edit3->text(), "");
}

// Alt+M rounds off as 抹零 does.
TEST_F(SaleKeys, AltMRoundsOff) {
    type("饼");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    type("3");
    key(Qt::Key_Tab);
    type("8.5");
    EXPECT_EQ(main->Edit12->text(), "14.025");
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(main->Edit12->text(), "14");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), QStringList{"饼干 5.5 3.0 14.0"});
}

// F2 reaches the grid; ↑/↓ choose a line, Enter takes it into the entry line to be
// changed (its quantity and discount too), Delete removes one, Tab, Ctrl+Tab and Esc
// leave the grid for the goods name.
TEST_F(SaleKeys, GridByF2ArrowsEnterDeleteAndBack) {
    line("QQ糖", "3");
    line("饼干", "5.5");
    type("茶");
    key(Qt::Key_Tab);
    type("2");
    key(Qt::Key_Tab);
    type("2");
    key(Qt::Key_Tab);
    type("8.5");
    key(Qt::Key_Return);
    ASSERT_EQ(lines().size(), 3);

    for (const auto &[leave, modifiers] :
         std::vector<std::pair<int, Qt::KeyboardModifiers>>{{Qt::Key_Tab, Qt::NoModifier},
                                                            {Qt::Key_Tab, Qt::ControlModifier},
                                                            {Qt::Key_Backtab, Qt::ShiftModifier},
                                                            {Qt::Key_Escape, Qt::NoModifier}}) {
        key(Qt::Key_F2);
        ASSERT_TRUE(inFocus(main->DBGridEh1));
        EXPECT_TRUE(main->DBGridEh1->selectionModel()->hasSelection());
        key(leave, modifiers);
        EXPECT_TRUE(inFocus(main->ComboBox1)) << leave << " " << int(modifiers);
    }

    key(Qt::Key_F2);
    main->DBGridEh1->selectRow(0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Up); // the second line
    key(Qt::Key_Return);
    EXPECT_EQ(note(), "修改第 2 行（Esc 取消）");
    EXPECT_TRUE(inFocus(main->Edit4));
    EXPECT_EQ(main->ComboBox1->currentText(), "饼干");
    EXPECT_EQ(main->Edit4->text(), "1");
    type("4");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), (QStringList{"QQ糖 3.0 1.0 3.0", "饼干 5.5 4.0 22.0", "茶 2.0 2.0 3.4"}));
    EXPECT_EQ(note(), "");
    EXPECT_TRUE(inFocus(main->ComboBox1));

    // The discounted line keeps its discount when its quantity changes.
    key(Qt::Key_F2);
    main->DBGridEh1->selectRow(2);
    key(Qt::Key_Return);
    EXPECT_EQ(main->ComboBox2->currentText(), "8.5");
    type("3");
    key(Qt::Key_Return);
    EXPECT_EQ(lines().value(2), "茶 2.0 3.0 5.1");

    key(Qt::Key_F2);
    main->DBGridEh1->selectRow(0);
    key(Qt::Key_Delete);
    EXPECT_EQ(lines(), (QStringList{"饼干 5.5 4.0 22.0", "茶 2.0 3.0 5.1"}));
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
}

// A click on a line shows that the entry line now changes that line; Enter writes it
// only while that shows. Esc gives the change up, and Enter then adds a line. Typing
// after the click goes into the goods name.
TEST_F(SaleKeys, ChangeStateIsShownAndLeftByEsc) {
    line("QQ糖", "3");
    line("饼干", "5.5");

    clickRow(1);
    EXPECT_EQ(note(), "修改第 2 行（Esc 取消）");
    EXPECT_FALSE(main->SpeedButton2->isEnabled());
    EXPECT_TRUE(main->SpeedButton3->isEnabled());
    EXPECT_TRUE(main->DBGridEh1->selectionModel()->isRowSelected(1, {}));
    type("q"); // from the grid into the goods name, replacing it
    EXPECT_TRUE(inFocus(main->ComboBox1));
    EXPECT_EQ(main->ComboBox1->currentText(), "QQ糖");
    EXPECT_EQ(note(), "修改第 2 行（Esc 取消）");
    key(Qt::Key_Return);
    EXPECT_EQ(lines(), (QStringList{"QQ糖 3.0 1.0 3.0", "QQ糖 3.0 1.0 3.0"}));
    EXPECT_EQ(note(), "");
    EXPECT_TRUE(main->SpeedButton2->isEnabled());

    // Esc in the grid and Esc in the entry line both give the change up.
    for (const bool fromGrid : {true, false}) {
        clickRow(0);
        ASSERT_FALSE(note().isEmpty());
        if (!fromGrid)
            main->Edit3->setFocus(Qt::OtherFocusReason);
        key(Qt::Key_Escape);
        EXPECT_EQ(note(), "");
        EXPECT_TRUE(main->SpeedButton2->isEnabled());
        EXPECT_FALSE(main->SpeedButton3->isEnabled());
        EXPECT_FALSE(main->DBGridEh1->selectionModel()->hasSelection());
        EXPECT_EQ(main->ComboBox1->currentText(), "");
        EXPECT_EQ(main->Edit4->text(), "1");
        EXPECT_TRUE(inFocus(main->ComboBox1));
    }
    line("饼干", "6");
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(lines().value(0), "QQ糖 3.0 1.0 3.0");

    // Moving the grid's line while changing: the note names the line 修改 writes.
    clickRow(0);
    main->DBGridEh1->setFocus();
    key(Qt::Key_Down);
    EXPECT_EQ(note(), "修改第 2 行（Esc 取消）");

    // A printed sale ends the change of its line.
    key(Qt::Key_F5);
    EXPECT_EQ(note(), "");
    EXPECT_TRUE(main->SpeedButton2->isEnabled());
    EXPECT_TRUE(inFocus(main->ComboBox1));
}

// The goods name keeps the listed spelling; a goods without a price, or gone from
// the goods table, says so beside the entry line, leaves the price to be typed, and
// the next goods is priced as before. No box interrupts the typing.
TEST_F(SaleKeys, TypeAheadSpellingAndGoodsWithoutPrice) {
    type("q");
    EXPECT_EQ(main->ComboBox1->currentText(), "QQ糖");
    EXPECT_EQ(main->Edit3->text(), "3");
    key(Qt::Key_Return);
    EXPECT_EQ(column("SELECT 品名 FROM spxx WHERE 品名 LIKE '%QQ%'"), QStringList{"QQ糖"});

    type("茶");
    EXPECT_EQ(main->Edit3->text(), "");
    EXPECT_EQ(note(), "“茶”没有单价，请输入单价");
    key(Qt::Key_Tab);
    type("2");
    key(Qt::Key_Return);
    EXPECT_EQ(lines().value(1), "茶 2.0 1.0 2.0");
    EXPECT_EQ(note(), "");

    sql("DELETE FROM spxx WHERE 品名 = '饼干'");
    type("饼");
    EXPECT_EQ(note(), "没有这个商品“饼干”，请输入单价");
    EXPECT_EQ(main->Edit3->text(), "");
    main->ComboBox1->lineEdit()->selectAll();
    type("q");
    EXPECT_EQ(main->Edit3->text(), "3");
    EXPECT_EQ(note(), "");
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
}

// Closing the window with lines not printed asks; 取消 keeps the window and the lines.
TEST_F(SaleKeys, ClosingWithUnprintedLinesAsks) {
    main->close(); // an empty sale closes without a question
    EXPECT_TRUE(boxes.empty());
    restart();
    line("饼干", "5.5");
    answers = {false};
    main->close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "当前小票还有 1 行没有打印，关闭后这些行不保留。确定要关闭吗？");
    EXPECT_EQ(boxes[0].buttons, Messages::Buttons::OkCancel);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(lines().size(), 1);
    answers = {true};
    main->close();
    EXPECT_FALSE(main->isVisible());
}

// Enter saves in the add-user and add-goods dialogs; after "成功" the first box has
// the focus for the next one.
TEST_F(SaleKeys, EnterSavesInTheAddDialogs) {
    struct Dialog {
        QWidget *window;
        QLineEdit *first, *second;
        const char *name, *secret, *success, *check;
    };
    const Dialog dialogs[] = {
        {adminForms().yhtj, adminForms().yhtj->Edit1, adminForms().yhtj->Edit2, "lisi", "pw",
         "添加用户成功！", "SELECT count(*) FROM username WHERE 用户名 = 'lisi'"},
        {adminForms().sptj, adminForms().sptj->Edit1, adminForms().sptj->Edit2, "tea", "4",
         "添加商品成功！", "SELECT count(*) FROM spxx WHERE 品名 = 'tea' AND 单价 = 4"},
    };
    for (const Dialog &d : dialogs) {
        d.window->show();
        QApplication::setActiveWindow(d.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.window));
        d.first->setFocus();
        type(d.name);
        key(Qt::Key_Tab);
        type(d.secret);
        clearBoxes();
        key(Qt::Key_Return);
        EXPECT_EQ(boxTexts(), QStringList{d.success});
        EXPECT_EQ(column(d.check), QStringList{"1"});
        EXPECT_TRUE(d.first->hasFocus()) << d.success;
        d.window->hide();
    }
}

} // namespace
