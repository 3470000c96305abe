/*
 * Tests the sales statistics window against four stored receipts and five lines, driving it by
 * clicks, menu actions and modal windows. Each test then checks the grid's rows, widths and footer
 * sums, the message boxes recorded in `boxes`, and the xstj and xsmx tables read back by SQL. The
 * helpers query and openDetails hand whileModal an action that opens a modal window and a check
 * that works inside it, returning what they saw through captured locals. Most tests call
 * loadByTime first, so the list starts in byTime order, while Refresh relists in stored order.
 * Confirmation boxes take their answers from the `answers` queue.
 */
#include "RecordsFixture.h"

#include "Conventions.h"
#include "DataGrid.h"
#include "MainUnit.h"
#include "Permissions.h"
#include "RecordsForms.h"
#include "ShellForms.h"
#include "XscxUnit.h"
#include "XsmxUnit.h"
#include "XstjUnit.h"

#include <QAbstractItemView>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <numeric>

namespace {

// Types a text into a box key by key, as a user would (Chinese included).
void typeInto(QWidget *box, const QString &text) {
    // Sends one click per UTF-16 unit, with Qt::Key_unknown and the unit as the event's text. The
    // edit therefore inserts the character as typed text rather than reacting to a key code.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Returns the items in index order; a combo with no items gives an empty list.
QStringList comboItems(const QComboBox *box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Four receipts, stored in this (natural) order; by time the last comes first.
class Statistics : public RecordsTest {
protected:
    // The expected sums follow from these rows. Quantity is 3 + 2 + 1.5 + 1 = 7.5, amount is 30 +
    // 12.5 + 7.25 + 1 = 50.75, and discounted is 27 + 12.5 + 7 + 1 = 47.5. Receipt 20240101150000
    // has two lines: quantities 1 + 2 = 3 and amounts 5 + 7.5 = 12.5.
    void SetUp() override {
        RecordsTest::SetUp();
        receipt("20240102090000", "2024-01-02 09:00:00", 3, 30, 27, "张三丰");
        receipt("20240101150000", "2024-01-01 15:00:00", 2, 12.5, 12.5, "张三");
        receipt("20240101083000", "2024-01-01 08:30:00", 1.5, 7.25, 7, "admin");
        // The number holds % and _, and the cashier holds a double quote, so queries typing these
        // characters must match them literally.
        receipt("X%_1", "2023-12-31 23:59:59", 1, 1, 1, "王\"五");
        line("20240102090000", "可乐", 3, 10, 30, 27);
        // Only this line carries a customer and a phone; the detail tests expect empty cells for
        // the other line of the same receipt.
        line("20240101150000", "薯片", 5, 1, 5, 5, "王女士", "13800000000");
        line("20240101150000", "可乐", 3.75, 2, 7.5, 7.5);
        line("20240101083000", "面包", 7.25, 1, 7.25, 7);
        line("X%_1", "饼干", 1, 1, 1, 1);
    }

    // Ascending by time, whereas `stored` is insertion (rowid) order.
    const QStringList byTime =
        texts({"X%_1", "20240101083000", "20240101150000", "20240102090000"});
    const QStringList stored =
        texts({"20240102090000", "20240101150000", "20240101083000", "X%_1"});

    // The three footer sums of the statistics grid.
    std::vector<long double> sums() const {
        // In the order quantity, amount, discounted, matching the vectors the tests compare
        // against.
        return {grid()->footerSum("数量"), grid()->footerSum("金额"), grid()->footerSum("折后")};
    }

    // Opens the query window from the statistics window, types the criteria, clicks
    // 查询 and tells whether the query window stayed open.
    bool query(const QString &number, const QString &cashier) {
        // Stays false unless the check inside the modal runs and finds the query window still
        // visible after 查询.
        bool open = false;
        EXPECT_TRUE(
            whileModal([&] { QTest::mouseClick(statistics()->SpeedButton1, Qt::LeftButton); },
                       [&](QWidget *modal) {
                           TXscxForm *window = recordsForms().xscx;
                           EXPECT_EQ(modal, window);
                           // Both boxes must start empty on every opening, so each typed criterion
                           // stands alone.
                           EXPECT_EQ(window->ComboBox1->currentText(), "");
                           EXPECT_EQ(window->ComboBox2->currentText(), "");
                           typeInto(window->ComboBox1->lineEdit(), number);
                           typeInto(window->ComboBox2->lineEdit(), cashier);
                           QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
                           // True goes with a refused query, which leaves the list untouched
                           // (`unchanged` in QueryNarrowsByWhicheverBoxIsFilled). False means the
                           // window closed after listing.
                           open = window->isVisible();
                       }));
        return open;
    }

    // Goods names in insertion order, compared before and after a delete to see which lines went.
    QStringList lines() { return column("SELECT 品名 FROM xsmx ORDER BY rowid"); }
    void checkDelete(const std::function<void()> &trigger);

    // Shows the statistics window (not modally) so that its grid can be clicked.
    void showStatistics() {
        statistics()->show();
        // ASSERT returns from this void helper only; callers go on to double-click regardless.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(statistics()));
    }

    // Double-clicks a row of the statistics grid (or, with -1, its empty area) and
    // returns the detail window's title, the goods names it lists and its footer sums.
    struct Details {
        QString title;
        QStringList goods;
        std::vector<long double> sums;
        QString sumTitle;
    };
    Details openDetails(int row) {
        DataGrid *g = grid();
        // Targets the centre of column 1 of the row. With -1 it aims 20 px in and 5 px above the
        // viewport's bottom, where an empty list has no row.
        const QPoint at = row >= 0 ? g->visualRect(g->model()->index(row, 1)).center()
                                   : QPoint(20, g->viewport()->height() - 5);
        Details d;
        EXPECT_TRUE(whileModal([&] { QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at); },
                               [&](QWidget *modal) {
                                   TXsmxForm *detail = recordsForms().xsmx;
                                   EXPECT_EQ(modal, detail);
                                   d.title = detail->windowTitle();
                                   // Column 3 of the detail grid is 品名, per the titles checked in
                                   // DetailsListExactlyTheLinesOfTheOpenedReceipt.
                                   d.goods = shown(detail->DBGridEh1, 3);
                                   DataGrid *lines = detail->DBGridEh1;
                                   d.sums = {lines->footerSum("数量"), lines->footerSum("金额"),
                                             lines->footerSum("折后")};
                                   // Column 0 of the footer carries the sum row's caption rather
                                   // than a number.
                                   d.sumTitle = lines->footerText(0);
                               }));
        return d;
    }
};

TEST_F(Statistics, GridShowsTheReceiptColumnsWithRowNumbersAndSums) {
    loadByTime();
    DataGrid *g = grid();
    const QAbstractItemModel *m = g->model();
    QStringList titles;
    QList<int> widths;
    for (int c = 0; c < m->columnCount(); ++c) {
        titles << m->headerData(c, Qt::Horizontal).toString();
        widths << g->columnWidth(c);
    }
    EXPECT_EQ(titles, texts({"序号", "单号", "时间", "数量", "金额", "折后", "收银员"}));
    // The columns fill the grid's width, the receipt number and the time show whole,
    // and the design's proportions hold where there is room.
    EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), g->viewport()->width());
    const QFontMetrics cells(g->font());
    // Sample texts of the widest receipt number and time formats; each column must be wider than
    // its sample so the value shows whole.
    EXPECT_GT(widths[1], cells.horizontalAdvance(QStringLiteral("20261212123456")));
    EXPECT_GT(widths[2], cells.horizontalAdvance(QStringLiteral("2026-12-12 12:34:56")));
    // The amount column is no narrower than quantity, and the amount and discounted columns are
    // equal.
    EXPECT_GE(widths[4], widths[3]);
    EXPECT_EQ(widths[4], widths[5]);
    EXPECT_EQ(shown(g, 0), texts({"1", "2", "3", "4"}));
    EXPECT_EQ(shown(g, 2), texts({"2023-12-31 23:59:59", "2024-01-01 08:30:00",
                                  "2024-01-01 15:00:00", "2024-01-02 09:00:00"}));
    // Amounts show without padded decimals: 12.5 and 30, not 12.50 and 30.00.
    EXPECT_EQ(shown(g, 4), texts({"1", "7.25", "12.5", "30"}));
    EXPECT_EQ(shown(g, 6), texts({"王\"五", "admin", "张三", "张三丰"}));
    EXPECT_EQ(sums(), (std::vector<long double>{7.5L, 50.75L, 47.5L}));
    EXPECT_EQ(g->footerText(0), "合计");
    EXPECT_EQ(g->footerText(4), "50.75");
    EXPECT_TRUE(g->isFooterVisible());
    EXPECT_EQ(g->toolTip(), "双击查看销售明细！");
    // Edit1 stays hidden; it receives the number of the receipt whose details are opened (see
    // DetailsListExactlyTheLinesOfTheOpenedReceipt).
    EXPECT_FALSE(statistics()->Edit1->isVisibleTo(statistics()));
}

TEST_F(Statistics, StatisticsButtonListsOldestFirstAndRefreshInStoredOrder) {
    TMainForm *main = shellForms().main;
    QStringList listedOnOpening;
    // The main window's button opens statistics modally, so the opening list can only be read
    // inside the check.
    ASSERT_TRUE(whileModal([&] { QTest::mouseClick(main->SpeedButton7, Qt::LeftButton); },
                           [&](QWidget *modal) {
                               EXPECT_EQ(modal, statistics());
                               listedOnOpening = listed();
                           }));
    EXPECT_EQ(listedOnOpening, byTime);

    // Receipts printed meanwhile show after Refresh, in the store's order.
    receipt("20240103100000", "2024-01-03 10:00:00", 1, 2, 2, "admin");
    // A row written directly to the store does not appear until the list is read again.
    EXPECT_EQ(listed(), byTime);
    QTest::mouseClick(statistics()->SpeedButton3, Qt::LeftButton);
    // The new receipt comes last because Refresh lists in rowid order.
    EXPECT_EQ(listed(), stored + texts({"20240103100000"}));
    // Each sum grows by the new receipt: 7.5 + 1 = 8.5, 50.75 + 2 = 52.75, and 47.5 + 2 = 49.5.
    EXPECT_EQ(sums(), (std::vector<long double>{8.5L, 52.75L, 49.5L}));
}

// The file goes away while the list is read again: the error box, and the program
// goes on; once the file is back, Refresh lists the receipts again.
TEST_F(Statistics, RefreshWithTheFileGoneShowsTheErrorAndGoesOn) {
    loadByTime();
    const QString away = path(QStringLiteral("away.mdb"));
    // Renaming data.mdb makes the next read fail.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("data.mdb")), away));
    QTest::mouseClick(statistics()->SpeedButton3, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    // The failed read leaves the grid with no rows rather than the old list.
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    ASSERT_TRUE(QFile::rename(away, path(QStringLiteral("data.mdb"))));
    Store::releaseSharedHandle();
    QTest::mouseClick(statistics()->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(listed(), stored);
    // Still a single box: the second Refresh adds no message.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Statistics, RefreshAfterAQueryListsEveryReceiptAgain) {
    // A null action stands for the Refresh button SpeedButton3; the second pass uses the menu
    // action N2 instead.
    for (QAction *refresh : {static_cast<QAction *>(nullptr), statistics()->N2}) {
        loadByTime();
        // A cashier-only query is accepted, so the query window closes and only admin's receipt
        // remains.
        EXPECT_FALSE(query("", "admin"));
        EXPECT_EQ(listed(), texts({"20240101083000"}));
        if (refresh)
            refresh->trigger();
        else
            QTest::mouseClick(statistics()->SpeedButton3, Qt::LeftButton);
        EXPECT_EQ(listed(), stored);
    }
    EXPECT_TRUE(boxes.empty());
}

struct QueryCase {
    const char *number;
    const char *cashier;
    std::vector<const char *> listed; // empty with `unchanged`: the list as before
    bool unchanged;
    const char *message; // nullptr: no message
};

TEST_F(Statistics, QueryNarrowsByWhicheverBoxIsFilled) {
    // Matching is by containment: "张三" also finds 张三丰. "2024_101" finds nothing because _ is
    // literal, while "20240101" lists that day's two receipts in stored order, 150000 before
    // 083000.
    const QueryCase cases[] = {
        // A date lists the receipts of that day, in the store's order.
        {"20240101", "", {"20240101150000", "20240101083000"}, false, nullptr},
        {"", "张三", {"20240102090000", "20240101150000"}, false, nullptr},
        {"", "admin", {"20240101083000"}, false, nullptr},
        {"", "nobody", {}, false, nullptr},
        // Spaces are text: the box counts as filled.
        {" ", "", {}, false, nullptr},
        // "%", "_" and a double quote are ordinary characters.
        {"%", "", {"X%_1"}, false, nullptr},
        {"_", "", {"X%_1"}, false, nullptr},
        {"2024_101", "", {}, false, nullptr},
        {"", "\"", {"X%_1"}, false, nullptr},
        {"", "", {}, true, "查询信息不能为空！"},
        {"2024", "张三", {}, true, nullptr},
    };
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " / " + c.cashier);
        loadByTime();
        // Clears the boxes so each case sees only its own messages.
        clearBoxes();
        const bool open = query(QString::fromUtf8(c.number), QString::fromUtf8(c.cashier));
        EXPECT_EQ(open, c.unchanged);
        QStringList expected;
        for (const char *n : c.listed)
            expected << QString::fromUtf8(n);
        // A refused query leaves the byTime list that loadByTime produced.
        EXPECT_EQ(listed(), c.unchanged ? byTime : expected);
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(boxes[0].caption, "提示");
            EXPECT_EQ(boxes[0].icon, Messages::Icon::Warning);
            EXPECT_EQ(boxes[0].buttons, Messages::Buttons::Ok);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // A query that matched nothing leaves empty sums.
    loadByTime();
    query("", "nobody");
    EXPECT_EQ(sums(), (std::vector<long double>{0, 0, 0}));
}

TEST_F(Statistics, QueryWindowOffersNumbersAndUsersWithEmptyBoxes) {
    receipt("20240101083000", "2024-01-01 08:30:00", 1, 1, 1, "admin"); // same number again
    // Both added users share one name; the offered list must hold it once.
    sql("INSERT INTO username VALUES ('张三', '', '普通用户'), ('张三', '', '普通用户')");
    loadByTime();
    const QStringList before = listed();
    QStringList numbers, users;
    // Two openings check that reopening neither keeps typed text nor repeats items.
    for (int opening = 0; opening < 2; ++opening) {
        EXPECT_TRUE(whileModal([&] { statistics()->N1->trigger(); },
                               [&](QWidget *) {
                                   TXscxForm *w = recordsForms().xscx;
                                   EXPECT_EQ(w->ComboBox1->currentText(), "");
                                   EXPECT_EQ(w->ComboBox2->currentText(), "");
                                   numbers = comboItems(w->ComboBox1);
                                   users = comboItems(w->ComboBox2);
                                   // Typed and left with 退出: the next opening starts empty again.
                                   typeInto(w->ComboBox1->lineEdit(), "2024");
                                   typeInto(w->ComboBox2->lineEdit(), "张");
                                   QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
                                   EXPECT_FALSE(w->isVisible());
                               }));
        // Sorted because the order in which items are offered is not checked.
        numbers.sort();
        users.sort();
        // Receipt numbers appear once each even though 20240101083000 is now stored twice.
        EXPECT_EQ(numbers, texts({"20240101083000", "20240101150000", "20240102090000", "X%_1"}));
        // Users come from the username table, not from receipt cashiers: 张三丰 and 王"五 exist only in
        // xstj and are not offered.
        EXPECT_EQ(users, texts({"admin", "张三"}));
        EXPECT_EQ(listed(), before); // 退出 leaves the list as it was
    }
    // Picking a number from the list queries by it.
    EXPECT_TRUE(whileModal([&] { statistics()->N1->trigger(); },
                           [&](QWidget *) {
                               TXscxForm *w = recordsForms().xscx;
                               // Picking by index fills the box without typing; 查询 then lists just
                               // that number.
                               w->ComboBox1->setCurrentIndex(
                                   w->ComboBox1->findText("20240101150000"));
                               QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
                           }));
    EXPECT_EQ(listed(), texts({"20240101150000"}));
}

TEST_F(Statistics, LeavingTheQueryWindowKeepsTheList) {
    loadByTime();
    // Makes a record current so the test can check that leaving the query window keeps it;
    // moveTo(2) reads back as recNo() 3.
    statistics()->ADOQuery1.moveTo(2);
    // 退出, then the title bar's close.
    for (int way = 0; way < 2; ++way) {
        EXPECT_TRUE(
            whileModal([&] { QTest::mouseClick(statistics()->SpeedButton1, Qt::LeftButton); },
                       [&](QWidget *modal) {
                           TXscxForm *w = recordsForms().xscx;
                           typeInto(w->ComboBox2->lineEdit(), "admin");
                           if (way == 0)
                               QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
                           else
                               modal->close();
                           EXPECT_FALSE(w->isVisible());
                       }));
        // admin was typed but never queried, so the list is unchanged.
        EXPECT_EQ(listed(), byTime);
        EXPECT_EQ(statistics()->ADOQuery1.recNo(), 3);
    }
    EXPECT_TRUE(boxes.empty());
}

// Deleting the current receipt by the button or by the menu item: asked first,
// Cancel changes nothing, OK removes the receipt and exactly its lines.
void Statistics::checkDelete(const std::function<void()> &trigger) {
    loadByTime();
    statistics()->ADOQuery1.moveTo(2); // 20240101150000
    const QStringList linesBefore = lines();

    // Only the first confirmation is answered with Cancel. The second trigger, with the queue used
    // up, ends in the deletion checked below.
    answers = {false};
    trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "确定要删除选中的销售信息？");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].icon, Messages::Icon::Warning);
    EXPECT_EQ(boxes[0].buttons, Messages::Buttons::OkCancel);
    EXPECT_EQ(listed(), byTime);
    EXPECT_EQ(lines(), linesBefore);
    EXPECT_EQ(sums(), (std::vector<long double>{7.5L, 50.75L, 47.5L}));

    trigger();
    EXPECT_EQ(boxes.size(), 2u);
    // The list keeps its byTime order minus the deleted receipt.
    EXPECT_EQ(listed(), texts({"X%_1", "20240101083000", "20240102090000"}));
    EXPECT_EQ(column("SELECT 单号 FROM xstj ORDER BY rowid"),
              texts({"20240102090000", "20240101083000", "X%_1"}));
    // Both lines of 20240101150000 are gone from xsmx; every other line stays in place.
    EXPECT_EQ(column("SELECT 单号 FROM xsmx ORDER BY rowid"),
              texts({"20240102090000", "20240101083000", "X%_1"}));
    // The deleted receipt's values come off: 7.5 − 2 = 5.5, 50.75 − 12.5 = 38.25, and 47.5 − 12.5
    // = 35.
    EXPECT_EQ(sums(), (std::vector<long double>{5.5L, 38.25L, 35}));
}

TEST_F(Statistics, DeleteButtonAsksThenRemovesTheReceiptAndItsLines) {
    checkDelete([this] { QTest::mouseClick(statistics()->SpeedButton4, Qt::LeftButton); });
}

TEST_F(Statistics, DeleteMenuItemAsksThenRemovesTheReceiptAndItsLines) {
    checkDelete([this] { statistics()->N6->trigger(); });
}

TEST_F(Statistics, LinesStayWhileAnotherReceiptCarriesTheNumber) {
    // Second receipt with the same number; by time it sorts right after the 15:00 one, at position
    // 3.
    receipt("20240101150000", "2024-01-01 15:30:00", 1, 1, 1, "张三");
    loadByTime();
    statistics()->ADOQuery1.moveTo(2);
    ASSERT_EQ(statistics()->ADOQuery1.fieldText("时间"), "2024-01-01 15:00:00");
    QTest::mouseClick(statistics()->SpeedButton4, Qt::LeftButton);
    // Only the current receipt goes; its twin keeps the number.
    EXPECT_EQ(column("SELECT 时间 FROM xstj WHERE 单号 = '20240101150000'"),
              texts({"2024-01-01 15:30:00"}));
    // Lines are kept because another receipt still carries their number.
    EXPECT_EQ(column("SELECT 品名 FROM xsmx WHERE 单号 = '20240101150000'"),
              texts({"薯片", "可乐"}));

    // The last receipt of the number takes its lines along.
    ASSERT_EQ(statistics()->ADOQuery1.fieldText("时间"), "2024-01-01 15:30:00");
    QTest::mouseClick(statistics()->SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(column("SELECT count(*) FROM xsmx WHERE 单号 = '20240101150000'"), texts({"0"}));
    // 5 − 2 = 3 lines remain, all of other receipts.
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), texts({"3"}));
}

TEST_F(Statistics, DeleteWithAnEmptyListAsksNothingAndKeepsEveryLine) {
    loadByTime();
    query("", "nobody");
    ASSERT_TRUE(listed().isEmpty());
    // With no current receipt, neither the button nor the menu item asks or deletes.
    QTest::mouseClick(statistics()->SpeedButton4, Qt::LeftButton);
    statistics()->N6->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), texts({"4"}));
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), texts({"5"}));
}

TEST_F(Statistics, OrdinaryUserCannotDelete) {
    loadByTime();
    applyPermission(QString::fromUtf8(kOrdinaryUser));
    EXPECT_FALSE(statistics()->SpeedButton4->isEnabled());
    EXPECT_FALSE(statistics()->N6->isEnabled());
    // A disabled button ignores the click and a disabled QAction does nothing on trigger, so no
    // box appears.
    QTest::mouseClick(statistics()->SpeedButton4, Qt::LeftButton);
    statistics()->N6->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), texts({"4"}));

    applyPermission(QString::fromUtf8(kAdministrator));
    statistics()->N6->trigger();
    // Once enabled, the menu item asks (one box) and deletes, leaving 3 receipts.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), texts({"3"}));
}

TEST_F(Statistics, AFailedDeleteKeepsTheReceiptAndItsLines) {
    // The trigger makes any delete on xsmx fail, so deleting a receipt's lines fails.
    sql("CREATE TRIGGER keep_lines BEFORE DELETE ON xsmx BEGIN "
        "SELECT RAISE(ABORT, 'lines are locked'); END");
    loadByTime();
    statistics()->ADOQuery1.moveTo(2);
    QTest::mouseClick(statistics()->SpeedButton4, Qt::LeftButton);
    // The confirmation, then the error.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].isError);
    // The error box shows the trigger's message followed by a period.
    EXPECT_EQ(boxes[1].text, "lines are locked.");
    QCoreApplication::processEvents(); // the grid reads the list again
    // The receipt row also survives: the receipt and its lines are removed together or not at all.
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), texts({"4"}));
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), texts({"5"}));
    EXPECT_EQ(listed(), byTime);
    EXPECT_EQ(sums(), (std::vector<long double>{7.5L, 50.75L, 47.5L}));
}

TEST_F(Statistics, DetailsListExactlyTheLinesOfTheOpenedReceipt) {
    // A number edited by hand that contains another one.
    receipt("920240101150000", "2024-01-03 10:00:00", 1, 4, 4, "admin");
    line("920240101150000", "饮料", 4, 1, 4, 4);
    loadByTime();
    showStatistics();

    // In byTime order the added 2024-01-03 receipt comes last, at row 4; row 2 is 20240101150000.
    Details d = openDetails(2); // 20240101150000
    EXPECT_EQ(d.title, "单号：20240101150000");
    EXPECT_EQ(statistics()->Edit1->text(), "20240101150000");
    EXPECT_EQ(d.goods, texts({"薯片", "可乐"}));
    // Quantities 1 + 2 = 3; amounts and discounted both 5 + 7.5 = 12.5.
    EXPECT_EQ(d.sums, (std::vector<long double>{3, 12.5L, 12.5L}));
    EXPECT_EQ(d.sumTitle, "合计");

    DataGrid *lines = recordsForms().xsmx->DBGridEh1;
    QStringList titles;
    for (int c = 0; c < lines->model()->columnCount(); ++c)
        titles << lines->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, texts({"序号", "客户", "电话", "品名", "单价", "数量", "金额", "折后"}));
    EXPECT_EQ(shown(lines, 0), texts({"1", "2"}));
    EXPECT_EQ(shown(lines, 1), texts({"王女士", ""}));
    EXPECT_EQ(shown(lines, 2), texts({"13800000000", ""}));
    // Column 4 is 单价, in line insertion order.
    EXPECT_EQ(shown(lines, 4), texts({"5", "3.75"}));
    // Column 6 is 金额; its footer holds the receipt's 12.5.
    EXPECT_EQ(lines->footerText(6), "12.5");

    // Number containment must not mix receipts. This detail lists only 饮料, and the earlier one did
    // not include it.
    d = openDetails(4); // 920240101150000
    EXPECT_EQ(d.title, "单号：920240101150000");
    EXPECT_EQ(d.goods, texts({"饮料"}));
    EXPECT_EQ(d.sums, (std::vector<long double>{1, 4, 4}));
    // 5 + 1 added lines; opening details deletes nothing.
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), texts({"6"}));
    EXPECT_TRUE(boxes.empty());
    statistics()->hide();
}

TEST_F(Statistics, DetailsOfAnEmptyListListNothing) {
    loadByTime();
    query("", "nobody");
    showStatistics();
    const Details d = openDetails(-1);
    // With no current receipt the title ends after the colon.
    EXPECT_EQ(d.title, "单号：");
    EXPECT_TRUE(d.goods.isEmpty());
    EXPECT_EQ(d.sums, (std::vector<long double>{0, 0, 0}));
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), texts({"5"}));
    statistics()->hide();
}

} // namespace

// A double click on the titles or the footer opens the details of the current receipt,
// as one on the rows does.
TEST_F(Statistics, DoubleClickOnTitlesOrFooterOpensTheDetails) {
    loadByTime();
    statistics()->show();
    statistics()->ADOQuery1.moveTo(2); // 20240101150000
    DataGrid *g = grid();
    QWidget *footer = nullptr;
    // The footer is taken as a visible direct child lying below the viewport, under 40 px tall,
    // and not the horizontal scroll bar. The last such child found wins.
    for (QWidget *w : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible() && w->geometry().top() > g->viewport()->geometry().bottom() &&
            w->height() < 40 && w != g->horizontalScrollBar())
            footer = w;
    }
    ASSERT_NE(footer, nullptr);
    // The point (30, 5) lies inside both the header viewport and the footer; each double click
    // must open the current receipt's details.
    for (QWidget *place : {g->horizontalHeader()->viewport(), footer}) {
        QString title;
        EXPECT_TRUE(
            whileModal([&] { QTest::mouseDClick(place, Qt::LeftButton, {}, QPoint(30, 5)); },
                       [&](QWidget *modal) { title = modal->windowTitle(); }));
        EXPECT_EQ(title, "单号：20240101150000");
    }
}
