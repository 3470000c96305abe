/*
 * Exercises DataGrid bound to a Query over the receipts table xstj. Each test fills the table
 * through the fixture's sql helpers and calls bind() to open the query and attach a fresh grid. It
 * then drives either the query (moveTo, append, post, remove, close) or the widget (clicks, keys)
 * and checks the other side, the footer sums or the painting. The global gateOpen and the SQL
 * function gate() let a test make row reads fail after the query has been prepared. SetUp reopens
 * the gate, and TearDown destroys grid, query and connection in that order.
 */
#include "DataGrid.h"
#include "Database.h"
#include "Fonts.h"
#include "Handlers.h"
#include "TestEnv.h"
#include "sqlite/SqliteEngine.h"

#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <sqlite3.h>

namespace {

// An SQL function for queries whose reads fail on demand: "gate()" is 1 while the
// gate is open and an error once it is shut. A query that uses it opens (prepares)
// fine and fails only when its rows are read.
bool gateOpen = true;
// Registered with zero arguments, so the argument count and values are ignored; the -1 length
// makes SQLite take the message up to its terminating NUL.
void gate(sqlite3_context *context, int, sqlite3_value **) {
    if (gateOpen)
        sqlite3_result_int(context, 1);
    else
        sqlite3_result_error(context, "the read failed", -1);
}
const QueryText gatedReceipts =
    QueryText::where(QStringLiteral("xstj"), QStringLiteral("gate() = 1"));

// The receipts grid: row numbers, texts, and three summed number columns.
QVector<GridColumn> receiptColumns() {
    return {
        {QStringLiteral("序号"), QString(), 50},
        {QStringLiteral("单号"), QStringLiteral("单号"), 90},
        {QStringLiteral("时间"), QStringLiteral("时间"), 155},
        {QStringLiteral("数量"), QStringLiteral("数量"), 60, GridColumn::Number, true},
        {QStringLiteral("金额"), QStringLiteral("金额"), 100, GridColumn::Number, true},
        {QStringLiteral("折后"), QStringLiteral("折后"), 100, GridColumn::Number, true},
        {QStringLiteral("收银员"), QStringLiteral("收银员"), 90},
    };
}

// Positions in receiptColumns(): 0 row number, 1 receipt, 3 quantity, 4 amount, 5 discounted; the
// time (2) and cashier (6) columns have no name here.
enum Col { Number = 0, Receipt = 1, Quantity = 3, Amount = 4, Discounted = 5 };

class DataGridTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gateOpen = true; // a test that stopped early may have left it shut
    }
    void TearDown() override {
        // The grid was given query.get() and the query was built on *connection, so each is
        // destroyed before the object it refers to.
        grid.reset();
        query.reset();
        connection.reset();
        StoreTest::TearDown();
    }

    // Opens "select * from xstj" (or the given rows) and binds a receipts grid to it.
    void bind(const QueryText &text = QueryText::table(QStringLiteral("xstj"))) {
        connection = std::make_unique<Connection>();
        query = std::make_unique<Query>(*connection);
        query->setSql(text);
        query->open();
        grid = std::make_unique<DataGrid>();
        grid->setColumns(receiptColumns());
        grid->setQuery(query.get());
    }

    void show(int width = 600, int height = 300) {
        grid->resize(width, height);
        grid->show();
        // A failed ASSERT here returns only from show(), not from the calling test, which then
        // goes on with an unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    void addReceipts(const QStringList &numbers) {
        for (const QString &n : numbers)
            sql(QStringLiteral("INSERT INTO xstj (单号, 收银员) VALUES ('%1', 'admin')").arg(n));
    }

    void addAmounts(const QStringList &amounts) {
        int i = 0;
        for (const QString &a : amounts)
            sql(QStringLiteral("INSERT INTO xstj (单号, 金额) VALUES ('%1', %2)").arg(++i).arg(a));
    }

    QString cell(int row, int column) const {
        return grid->model()->data(grid->model()->index(row, column)).toString();
    }

    QStringList columnTexts(int column) const {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << cell(r, column);
        return out;
    }

    void clickRow(int row) {
        const QRect r = grid->visualRect(grid->model()->index(row, Receipt));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }

    void clickTitle(int column) {
        QHeaderView *titles = grid->horizontalHeader();
        // sectionViewportPosition gives the section's left edge inside the header viewport; adding
        // half the section width and half the header height hits the middle of the title.
        const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                        titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<Connection> connection;
    std::unique_ptr<Query> query;
    std::unique_ptr<DataGrid> grid;
};

TEST_F(DataGridTest, RowNumbersStayConsecutiveAfterDeletes) {
    addReceipts({"A", "B", "C", "D", "E"});
    bind();
    EXPECT_EQ(columnTexts(Number), QStringList({"1", "2", "3", "4", "5"}));

    // moveTo counts from 0, so 1 is B; after B goes, the rows are A C D E with C current, so
    // moveTo(2) lands on D and leaves A C E with E current.
    query->moveTo(1);
    query->remove();
    query->moveTo(2);
    query->remove();

    EXPECT_EQ(columnTexts(Receipt), QStringList({"A", "C", "E"}));
    EXPECT_EQ(columnTexts(Number), QStringList({"1", "2", "3"}));
    // The row after the deleted one is current, in the query and in the grid.
    EXPECT_EQ(query->fieldText(QStringLiteral("单号")), "E");
    EXPECT_EQ(grid->currentIndex().row(), 2);
}

TEST_F(DataGridTest, NumberColumnsShowTwoDecimalsLeftAligned) {
    struct Case {
        const char *stored;
        QString shown;
    };
    // Row r is expected to show case r: at most two decimals (31.875 shows 31.88, 0.125 shows
    // 0.13), no trailing zeros added (12.5 and 3 stay as they are), and a NULL shows empty.
    const Case cases[] = {
        {"31.875", "31.88"}, {"12.5", "12.5"},  {"3", "3"},     {"NULL", ""},
        {"-2.5", "-2.5"},    {"0.125", "0.13"}, {"100", "100"},
    };
    for (const Case &c : cases)
        sql(QStringLiteral("INSERT INTO xstj (单号, 数量) VALUES ('0012', %1)").arg(c.stored));
    bind();
    for (int r = 0; r < int(std::size(cases)); ++r) {
        EXPECT_EQ(cell(r, Quantity), cases[r].shown) << cases[r].stored;
        const auto align = grid->model()->index(r, Quantity).data(Qt::TextAlignmentRole);
        EXPECT_TRUE(align.value<Qt::Alignment>() & Qt::AlignLeft) << cases[r].stored;
    }
    // Text columns show the stored text as it is.
    EXPECT_EQ(cell(0, Receipt), "0012");
}

TEST_F(DataGridTest, TitleClickShowsSortMarkWithoutSorting) {
    addReceipts({"C", "A", "B"});
    bind();
    show();
    QHeaderView *titles = grid->horizontalHeader();
    EXPECT_EQ(titles->sortIndicatorSection(), -1);

    clickTitle(Receipt);
    EXPECT_EQ(titles->sortIndicatorSection(), Receipt);
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
    // The rows keep the table order C A B after each click: only the mark changes.
    EXPECT_EQ(columnTexts(Receipt), QStringList({"C", "A", "B"}));

    clickTitle(Receipt);
    EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(Receipt), QStringList({"C", "A", "B"}));

    clickTitle(Amount);
    EXPECT_EQ(titles->sortIndicatorSection(), Amount);
    EXPECT_EQ(columnTexts(Receipt), QStringList({"C", "A", "B"}));
    EXPECT_EQ(query->fieldText(QStringLiteral("单号")), "C");
}

TEST_F(DataGridTest, ClickAndKeysMoveTheQuerysCurrentRow) {
    addReceipts({"A", "B", "C", "D"});
    bind();
    show();
    QString seenByHandler;
    // The handler reads the query from inside the clicked signal, so the check below shows the
    // query has already moved when clicked is delivered.
    QObject::connect(grid.get(), &QAbstractItemView::clicked, grid.get(),
                     [&] { seenByHandler = query->fieldText(QStringLiteral("单号")); });

    clickRow(2);
    // recNo counts from 1: grid row 2 is record 3, receipt C.
    EXPECT_EQ(query->recNo(), 3);
    EXPECT_EQ(seenByHandler, "C");

    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(query->fieldText(QStringLiteral("单号")), "D");
    QTest::keyClick(grid.get(), Qt::Key_Up);
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(query->fieldText(QStringLiteral("单号")), "B");

    // The grid deletes nothing by itself.
    QTest::keyClick(grid.get(), Qt::Key_Delete);
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    // column() reads the table directly, so this shows neither Delete nor Ctrl+Delete removed a
    // row.
    EXPECT_EQ(column(QStringLiteral("SELECT 单号 FROM xstj")), QStringList({"A", "B", "C", "D"}));
}

TEST_F(DataGridTest, QueryMovesSelectTheRow) {
    addReceipts({"A", "B", "C", "D"});
    bind();
    show();
    EXPECT_EQ(grid->currentIndex().row(), 0);

    query->moveTo(3);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(3));
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);

    // An appended row, once posted, shows at the end with the next row number and becomes the
    // current row in both grid and query.
    query->append();
    query->setField(QStringLiteral("单号"), QStringLiteral("E"));
    query->post();
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(cell(4, Receipt), "E");
    EXPECT_EQ(cell(4, Number), "5");
    EXPECT_EQ(grid->currentIndex().row(), 4);
    EXPECT_EQ(query->recNo(), 5);
}

TEST_F(DataGridTest, FooterSumsInFixedPoint) {
    // Each value counts as 17 ten-thousandths: the sum is 0.0051 and shows as 0.01,
    // where summing the doubles would give 0.00498 and show 0.
    addAmounts({"0.00166", "0.00166", "0.00166", "NULL"});
    bind();
    grid->setFooterVisible(true);
    EXPECT_EQ(grid->footerSum(QStringLiteral("金额")), 51 / 10000.0L);
    EXPECT_EQ(grid->footerText(Amount), "0.01");
    // The row number column carries the total label, a text column stays blank, and the quantity
    // column, all NULL here, still shows 0.
    EXPECT_EQ(grid->footerText(Number), "合计");
    EXPECT_EQ(grid->footerText(Receipt), "");
    EXPECT_EQ(grid->footerText(Quantity), "0");
}

TEST_F(DataGridTest, FooterFollowsPostsAndDeletes) {
    addAmounts({"10.5", "20.25", "NULL"});
    bind();
    EXPECT_EQ(grid->footerSum(QStringLiteral("金额")), 30.75L);

    query->append();
    query->setField(QStringLiteral("金额"), QStringLiteral("1.125"));
    query->post();
    EXPECT_EQ(grid->footerSum(QStringLiteral("金额")), 31.875L);
    EXPECT_EQ(grid->footerText(Amount), "31.88");

    // After the post the appended row is current, so this edit replaces its 1.125.
    query->edit();
    query->setField(QStringLiteral("金额"), QStringLiteral("0.00005"));
    query->post();
    query->moveTo(2);
    query->edit();
    query->setField(QStringLiteral("金额"), QStringLiteral("7"));
    query->post();
    query->moveTo(0);
    query->remove();

    // The sums kept by difference equal the sums of a grid that reads the rows anew.
    DataGrid fresh;
    fresh.setColumns(receiptColumns());
    Query again(*connection);
    again.setSql(QStringLiteral("select * from xstj"));
    again.open();
    fresh.setQuery(&again);
    for (const QString &field : {QStringLiteral("数量"), QStringLiteral("金额")})
        EXPECT_EQ(grid->footerSum(field), fresh.footerSum(field)) << field.toStdString();
    // 0.00005 counts as one ten-thousandth.
    EXPECT_EQ(grid->footerSum(QStringLiteral("金额")), 272501 / 10000.0L);
}

TEST_F(DataGridTest, EmptyListAndClosedQuery) {
    addAmounts({"4.5"});
    bind(QueryText::where(QStringLiteral("xstj"), QStringLiteral("收银员 like \"%nobody%\"")));
    grid->setFooterVisible(true);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->footerText(Number), "合计");
    // An open but empty list still shows the total label and a zero sum; closing the query below
    // blanks the sum.
    EXPECT_EQ(grid->footerText(Amount), "0");

    query->close();
    EXPECT_EQ(grid->footerText(Amount), "");

    query->setSql(QStringLiteral("select * from xstj"));
    query->open();
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->footerText(Amount), "4.5");
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(DataGridTest, RolledBackWriteIsReadAgainAfterTheFailure) {
    addReceipts({"A", "B"});
    bind();
    try {
        // The Transaction is destroyed during the throw without a commit, which undoes the
        // appended C.
        Transaction transaction(*connection);
        query->append();
        query->setField(QStringLiteral("单号"), QStringLiteral("C"));
        query->post();
        EXPECT_EQ(grid->model()->rowCount(), 3);
        throw StoreError(QStringLiteral("failed"));
    } catch (const StoreError &) {
    }
    // The rows are read again once the failing step is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(columnTexts(Receipt), QStringList({"A", "B"}));
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

// A read that fails while the grid resets (the query's signal) ends the handler that
// made the query emit, with the error box; nothing unwinds through Qt's delivery.
TEST_F(DataGridTest, ReadFailureDuringResetEndsTheHandlerWithTheErrorBox) {
    addReceipts({"A", "B"});
    bind();
    // gate is registered on the connection that bind() just created; it must exist before
    // gatedReceipts is prepared, since SQLite refuses to prepare a call to an unknown function.
    sqlite3_create_function(Sqlite::database(*connection), "gate", 0, SQLITE_UTF8, nullptr, gate,
                            nullptr, nullptr);
    // Shut before open(), so the query prepares but its row reads fail inside the grid's reaction
    // to the open.
    gateOpen = false;
    bool after = false;
    runHandler(grid.get(), [&] {
        query->setSql(gatedReceipts);
        query->open(); // the grid reads in its slot, and fails there
        after = true;
    });
    gateOpen = true;
    // after stays false: the failure ended the handler at open(), before its next line.
    EXPECT_FALSE(after);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("the read failed")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // The next handler reads the same query once the failure is gone.
    runHandler(grid.get(), [&] { query->reopen(); });
    EXPECT_EQ(columnTexts(Receipt), QStringList({"A", "B"}));
    EXPECT_EQ(boxes.size(), 1u);
}

// A handler that leaves a transaction by an early return rolls back in a destructor:
// the grid must not read there (a failure would end the program), but afterwards.
TEST_F(DataGridTest, EarlyReturnFromATransactionReadsAgainAfterTheHandler) {
    addReceipts({"A", "B"});
    bind();
    sqlite3_create_function(Sqlite::database(*connection), "gate", 0, SQLITE_UTF8, nullptr, gate,
                            nullptr, nullptr);
    query->setSql(gatedReceipts);
    query->open();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    runHandler(grid.get(), [&] {
        Transaction transaction(*connection);
        query->append();
        query->setField(QStringLiteral("单号"), QStringLiteral("C"));
        query->post();
        // recNo() is 3 after posting the appended row, so the early return is always taken and
        // commit() is never reached.
        gateOpen = false; // every read from here on fails
        if (query->recNo() > 0)
            return; // no commit: rolled back
        transaction.commit();
    });
    // No box yet and an empty grid: nothing failed while the Transaction was being destroyed.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // The grid's own read, in a handler of its own, fails and says so.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("the read failed")))
        << boxes[0].text.toStdString();
    gateOpen = true;
    runHandler(grid.get(), [&] { query->reopen(); });
    EXPECT_EQ(columnTexts(Receipt), QStringList({"A", "B"}));
}

TEST_F(DataGridTest, DoubleClickOnAnEmptyGridIsReported) {
    bind();
    show();
    QSignalSpy spy(grid.get(), &DataGrid::gridDoubleClicked);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DataGridTest, RowNumberIsWrittenAtTheCellsTopLeft) {
    addReceipts({"A", "B", "C"});
    bind();
    show();
    // Row 1 is not selected: its cell has the row colour around the number.
    const QRect r = grid->visualRect(grid->model()->index(1, Number));
    const QImage image = grid->viewport()->grab().toImage();
    const QRgb background = qRgb(238, 238, 238);
    bool ink = false;
    // The loops leave out the cell's last pixel column and row; the first three pixel columns and
    // first two pixel rows must be background, and some later pixel must differ from it.
    for (int y = r.top(); y < r.top() + r.height() - 1; ++y) {
        for (int x = r.left(); x < r.left() + r.width() - 1; ++x) {
            const bool blank = image.pixel(x, y) == background;
            if (x < r.left() + 3 || y < r.top() + 2)
                EXPECT_TRUE(blank) << x << "," << y;
            else
                ink = ink || !blank;
        }
    }
    EXPECT_TRUE(ink);
}

TEST_F(DataGridTest, FooterSitsUnderTheRows) {
    QStringList numbers;
    for (int i = 0; i < 40; ++i)
        numbers << QString::number(i);
    addReceipts(numbers);
    bind();
    show(600, 250);
    // 40 rows in a 250 pixel high grid overflow the viewport; showing the footer must shrink the
    // viewport.
    const int without = grid->viewport()->height();
    grid->setFooterVisible(true);
    const int with = grid->viewport()->height();
    EXPECT_LT(with, without);

    grid->scrollToBottom();
    const QRect last = grid->visualRect(grid->model()->index(39, Number));
    EXPECT_LE(last.bottom(), grid->viewport()->height());

    const QImage image = grid->grab().toImage();
    const QRect area = grid->viewport()->geometry();
    // The grab covers the whole grid, so a pixel four below the viewport's bottom edge falls in
    // the area under the rows, expected in this colour.
    EXPECT_EQ(image.pixel(area.left() + 5, area.bottom() + 4), qRgb(255, 255, 0));
}

TEST_F(DataGridTest, LargeListReadsOnlyTheCellsShown) {
    sql(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                       "WHERE x < 200000) INSERT INTO xstj (单号, 数量) SELECT x, x FROM n"));
    bind();
    show(600, 300);
    grid->viewport()->repaint();
    // Fewer than 2000 cell reads after one paint means only a small part of the 200000 × 7 cells
    // was read.
    const qint64 top = grid->queryModel()->cellReads();
    EXPECT_GT(top, 0);
    EXPECT_LT(top, 2000);

    grid->scrollToBottom();
    grid->viewport()->repaint();
    EXPECT_LT(grid->queryModel()->cellReads(), 4000);
    EXPECT_EQ(cell(199999, Number), "200000");
    EXPECT_EQ(cell(199999, Receipt), "200000");
    // The footer still sums every row: 1 + ... + 200000 = 200000 × 200001 / 2 = 20000100000.
    EXPECT_EQ(grid->footerSum(QStringLiteral("数量")), 20000100000.0L);
}

} // namespace
