// 日结: the day's closing window opened from the statistics window. Its sums against
// the statistics footer over the same receipts, the charts of the last 30 days and 12
// months, printing on both widths and both ways to the printer, and the export.
#include "RecordsFixture.h"

#include "Clock.h"
#include "ClosingGrid.h"
#include "Conventions.h"
#include "DataGrid.h"
#include "EscPosDecode.h"
#include "Export.h"
#include "MainUnit.h"
#include "Numbers.h"
#include "Pdf.h"
#include "Permissions.h"
#include "PrintQueue.h"
#include "RecordsForms.h"
#include "RjUnit.h"
#include "ShellForms.h"
#include "Startup.h"
#include "XscxUnit.h"
#include "XstjUnit.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

namespace {

class Closing : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // The clock is fixed before the forms are rebuilt below, so the new windows take
        // 2024-05-01 as today, and a printout's time reads 21:00:00.
        Clock::setSource([] { return QDateTime(QDate(2024, 5, 1), QTime(21, 0, 0)); });
        // The windows as at a start on that day.
        destroyForms();
        createForms();
        // The day: cashiers whose names contain each other, amounts whose sum the
        // footer rounds other than a sum of doubles would (0.005 + 0.01), a quantity
        // of three decimals, a receipt at each end of the day.
        receipt("20240501000000", "2024-05-01 00:00:00", 1.255, 0.005, 0.005, "张三");
        receipt("20240501093000", "2024-05-01 09:30:00", 2, 0.01, 0.01, "张三");
        receipt("20240501101500", "2024-05-01 10:15:00", 1, 12.5, 11.25, "张三丰");
        receipt("20240501120000", "2024-05-01 12:00:00", 3.5, 100.1, 90.09, "李四");
        // The last second of the day still counts. The receipt at 2024-05-02 00:00:00 below is the
        // first one outside it.
        receipt("20240501235959", "2024-05-01 23:59:59", 1, 0.2, 0.1, "张三丰");
        // Other days: the day before and after, earlier in the month, months back.
        receipt("20240430235959", "2024-04-30 23:59:59", 9, 9, 9, "张三");
        receipt("20240502000000", "2024-05-02 00:00:00", 9, 9, 9, "李四");
        receipt("20240402080000", "2024-04-02 08:00:00", 1, 40, 38, "李四");
        // This receipt is outside the 30 daily bars, which start at 2024-04-02. It still adds its
        // 70 to April's monthly bar.
        receipt("20240401080000", "2024-04-01 08:00:00", 1, 70, 70, "李四"); // 31 days back
        receipt("20230601080000", "2023-06-01 08:00:00", 1, 600, 600, "张三");
        // This receipt falls out of the 12 monthly bars, which start at 2023-06.
        receipt("20230501080000", "2023-05-01 08:00:00", 1, 500, 500, "张三"); // 13 months
        // The export dialog gets its file path from `chosen`, which stays empty until a test sets
        // it.
        ExportDialog::setChooser([this](QWidget *) { return chosen; });
    }

    // Clears the print handover and clock source that SetUp and the tests install, before the base
    // fixture tears down.
    void TearDown() override {
        PrintQueue::setHandover({});
        Clock::setSource({});
        RecordsTest::TearDown();
    }

    // The closing window is the `rj` form from the records forms.
    TRjForm *closing() const { return recordsForms().rj; }

    // The rows the closing shows, each cell as shown.
    QList<QStringList> shownRows() const {
        QList<QStringList> rows;
        const ClosingGrid *g = closing()->DBGridEh1;
        // Reads each cell through `cellText`, so comparisons are made against the displayed text
        // and not against model values.
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                row << g->cellText(r, c);
            rows << row;
        }
        return rows;
    }

    // The statistics list narrowed to these receipts: its row count, the footer of
    // 数量, 金额 and 折后, and the first and last time.
    QStringList statisticsOf(const QString &where, const QStringList &parameters) {
        // Swaps the statistics query's SQL for the given filter. The grid and its footer then show
        // only those receipts.
        Query &list = statistics()->ADOQuery1;
        list.close();
        list.setSql(QueryText::where(QStringLiteral("xstj"), where, parameters));
        list.open();
        // Column 2 holds the receipt times as "yyyy-MM-dd HH:mm:ss", so min and max on the strings
        // give the earliest and latest time.
        const QStringList times = shown(grid(), 2);
        return {QString::number(list.recordCount()),
                grid()->footerText(3),
                grid()->footerText(4),
                grid()->footerText(5),
                times.isEmpty() ? QString() : *std::min_element(times.begin(), times.end()),
                times.isEmpty() ? QString() : *std::max_element(times.begin(), times.end())};
    }

    // The export path handed to the chooser in SetUp. Only the export test sets it.
    QString chosen;
};

TEST_F(Closing, OpensOnTodayFromTheButtonBesideDeleteAndFromThePopUpMenu) {
    TXstjForm *s = statistics();
    EXPECT_EQ(s->SpeedButton5->text(), QStringLiteral("日结"));
    EXPECT_EQ(s->SpeedButton5->geometry(), QRect(440, 48, 81, 33));
    EXPECT_EQ(s->SpeedButton5->size(), s->SpeedButton4->size());
    EXPECT_TRUE(s->suiPopupMenu1->actions().contains(s->N9));
    EXPECT_EQ(s->N9->text(), QStringLiteral("日结"));
    // The null entry stands for a click on SpeedButton5, and N9 is the pop-up menu's action. Both
    // must open the same modal window.
    for (QAction *trigger : {static_cast<QAction *>(nullptr), s->N9}) {
        // Moves the window to 2020 first, so the checks below prove that opening resets both days
        // to today instead of keeping the last range.
        closing()->setDays(QDate(2020, 1, 1), QDate(2020, 1, 2));
        EXPECT_TRUE(whileModal(
            [&] {
                if (trigger)
                    trigger->trigger();
                else
                    QTest::mouseClick(s->SpeedButton5, Qt::LeftButton);
            },
            [&](QWidget *modal) {
                EXPECT_EQ(modal, closing());
                EXPECT_EQ(modal->windowTitle(), QStringLiteral("日结"));
                EXPECT_EQ(closing()->firstDay(), QDate(2024, 5, 1));
                EXPECT_EQ(closing()->lastDay(), QDate(2024, 5, 1));
                EXPECT_EQ(closing()->PageControl1->currentIndex(), 0); // the 30 days
                // Three cashiers had sales on the day, plus the row of all.
                EXPECT_EQ(shownRows().size(), 4);
            }));
    }
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
}

TEST_F(Closing, SumsEqualTheStatisticsFooterOverTheSameReceipts) {
    closing()->loadAll();
    const QList<QStringList> rows = shownRows();
    ASSERT_EQ(rows.size(), 4);
    QStringList cashiers;
    for (const QStringList &row : rows)
        cashiers << row[1];
    // 张三 and 张三丰 stay separate even though one name contains the other. The row of all leaves its
    // cashier cell empty.
    EXPECT_EQ(cashiers, texts({"张三", "张三丰", "李四", ""}));
    EXPECT_EQ(rows[3][0], QStringLiteral("合计"));

    // The day is half-open: 23:59:59 is included and 2024-05-02 00:00:00 is not.
    const QString day = QStringLiteral("时间 >= '2024-05-01' and 时间 < '2024-05-02'");
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(rows[r][1].toStdString());
        EXPECT_EQ(rows[r][0], QString::number(r + 1));
        // Columns from 2 onward are count, 数量, 金额, 折后, first time and last time. These are the
        // same six fields that statisticsOf returns.
        EXPECT_EQ(rows[r].mid(2),
                  statisticsOf(day + QStringLiteral(" and 收银员 = ?"), {rows[r][1]}));
    }
    // The row of all: the statistics narrowed to the day by the query window, with the
    // receipt number's first eight digits, as a user would.
    EXPECT_TRUE(whileModal([&] { QTest::mouseClick(statistics()->SpeedButton1, Qt::LeftButton); },
                           [&](QWidget *) {
                               // The query window narrows by receipt number prefix. "20240501"
                               // picks out exactly the five receipts of the day.
                               recordsForms().xscx->ComboBox1->setEditText(
                                   QStringLiteral("20240501"));
                               QTest::mouseClick(recordsForms().xscx->SpeedButton1, Qt::LeftButton);
                           }));
    const QStringList times = shown(grid(), 2);
    EXPECT_EQ(rows[3].mid(2), (QStringList{QString::number(times.size()), grid()->footerText(3),
                                           grid()->footerText(4), grid()->footerText(5),
                                           times.first(), times.last()}));
    // The case that tells the rules apart: 0.005 + 0.01 shows 0.02 in the footer, where a
    // sum of doubles would show 0.01.
    EXPECT_EQ(rows[0][4], QStringLiteral("0.02"));
    EXPECT_EQ(formatFloat(QStringLiteral("#0.##"), 0.005 + 0.01), QStringLiteral("0.01"));
}

TEST_F(Closing, ARangeOfDaysAndADayWithoutSales) {
    // The later day is passed first, so the window must sort the two days itself.
    closing()->setDays(QDate(2024, 5, 2), QDate(2024, 4, 30)); // either order
    QList<QStringList> rows = shownRows();
    ASSERT_EQ(rows.size(), 4);
    // Traced over the seven receipts from 04-30 to 05-02: 数量 1.255+2+1+3.5+1+9+9 = 26.755 shows as
    // 26.76. 金额 130.815 shows as 130.82. 折后 101.455+18 = 119.455 shows as 119.46.
    EXPECT_EQ(rows[3], texts({"合计", "", "7", "26.76", "130.82", "119.46", "2024-04-30 23:59:59",
                              "2024-05-02 00:00:00"}));
    EXPECT_EQ(rows[3].mid(2),
              statisticsOf(QStringLiteral("时间 >= ? and 时间 < ?"), {"2024-04-30", "2024-05-03"}));
    // Another day chosen in the box is read at once.
    closing()->DateEdit1->setDate(QDate(2024, 4, 29));
    closing()->DateEdit2->setDate(QDate(2024, 4, 29));
    rows = shownRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], texts({"合计", "", "0", "0", "0", "0", "", ""}));
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
}

TEST_F(Closing, ChartsShowTheLast30DaysAndTheLast12Months) {
    closing()->loadAll();
    const std::vector<::Closing::Bar> &days = closing()->dailyBars();
    // The 30 bars run from 2024-04-02 to today inclusive.
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(days.front().label, QStringLiteral("2024-04-02"));
    EXPECT_EQ(days.back().label, QStringLiteral("2024-05-01"));
    // What the chart draws: a bar for every day, zero where nothing was sold.
    const auto *series =
        qobject_cast<QBarSeries *>(closing()->dailyChart()->chart()->series().value(0));
    ASSERT_TRUE(series);
    const QBarSet *set = series->barSets().value(0);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->count(), 30);
    for (int i = 0; i < 30; ++i) {
        // Bars sum 折后 (the fifth argument of `receipt`). The 2024-05-02 receipt lies after today
        // and is outside the range.
        double expected = 0;
        if (i == 0)
            expected = 38; // 2024-04-02
        else if (i == 28)
            expected = 9; // 2024-04-30
        else if (i == 29)
            expected = 101.455; // the day: 0.005 + 0.01 + 11.25 + 90.09 + 0.1
        EXPECT_NEAR(set->at(i), expected, 1e-9) << days[size_t(i)].label.toStdString();
    }
    const std::vector<::Closing::Bar> &months = closing()->monthlyBars();
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front().label, QStringLiteral("2023-06"));
    EXPECT_EQ(months.back().label, QStringLiteral("2024-05"));
    EXPECT_EQ(months.front().total, 600);
    // April is 9 on the 30th, 38 on the 2nd and 70 on the 1st. The 1st counts here even though it
    // is outside the daily chart.
    EXPECT_EQ(months[10].total, 9 + 38 + 70); // 2024-04
    const auto *monthSeries =
        qobject_cast<QBarSeries *>(closing()->monthlyChart()->chart()->series().value(0));
    ASSERT_TRUE(monthSeries);
    EXPECT_EQ(monthSeries->barSets().value(0)->count(), 12);
}

TEST_F(Closing, ReadsReceiptsRecordedSinceOnRefresh) {
    closing()->loadAll();
    // This receipt is recorded after the window has loaded. Only the refresh button may bring it
    // in.
    receipt("20240501200000", "2024-05-01 20:00:00", 1, 1000, 1000, "王五");
    QTest::mouseClick(closing()->SpeedButton1, Qt::LeftButton);
    const QList<QStringList> rows = shownRows();
    // The new cashier adds a row, which sorts after 李四 and before the row of all.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[3][1], QStringLiteral("王五"));
    // The day's bar grows by the new 折后: 101.455 + 1000.
    EXPECT_NEAR(double(closing()->dailyBars().back().total), 1101.455, 1e-9);
}

// `name` labels the test and any saved picture. `width` is typed into the main window's width box.
// `mode` is written to the printer table.
struct PrintCase {
    const char *name;
    const char *width;
    const char *mode;
};

class ClosingPrint : public Closing, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(ClosingPrint, OnTheReceiptPrinter) {
    const PrintCase &c = GetParam();
    QList<PrintQueue::Job> jobs;
    // Print jobs are collected here instead of being handed to a printer.
    PrintQueue::setHandover([&jobs](const PrintQueue::Job &job) { jobs << job; });
    sql("UPDATE dynr SET 店名 = '岚溪小店'");
    // The printer row asks for a paper cut and a cash drawer. The ESC/POS branch below checks that
    // the cut happens and the drawer stays shut.
    sql(QStringLiteral("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES "
                       "('', '%1', 384, 576, 1, 1)")
            .arg(QString::fromUtf8(c.mode)));
    shellForms().main->ComboBox5->setEditText(QString::fromUtf8(c.width));
    // Printing is expected to succeed without a message box under the ordinary user's permission.
    applyPermission(QString::fromUtf8(kOrdinaryUser));
    closing()->loadAll();
    const QList<QStringList> rows = shownRows();
    QTest::mouseClick(closing()->SpeedButton3, Qt::LeftButton);
    ASSERT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].title, QStringLiteral("日结"));
    const bool narrow = QByteArray(c.width) == "58";
    if (QByteArray(c.mode) == "驱动") {
        QFile f(path(QStringLiteral("closing.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jobs[0].data);
        f.close();
        const Pdf pdf = readPdf(f.fileName());
        ASSERT_EQ(pdf.sizes.size(), 1) << "one page, as long as the report";
        // PDF points converted to millimetres (×25.4/72) must be about 58 or 76 mm, within 0.2.
        EXPECT_NEAR(pdf.sizes[0].width() * 25.4 / 72, narrow ? 57.94 : 75.94, 0.2);
        QString text = pdf.all();
        // Runs of whitespace are collapsed so that labels and values split across layout lines
        // still match.
        text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        for (const QString &part :
             {QStringLiteral("岚溪小店"), QStringLiteral("日结单"),
              QStringLiteral("日期：2024-05-01"), QStringLiteral("打印时间：2024-05-01 21:00:00")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        // Every cashier's block and the one of all, with the sums the window shows, in
        // the window's order.
        qsizetype at = 0;
        // `at` moves forward only when a block's head is found. Heads must therefore appear in the
        // window's row order, and each field is searched only after its own head.
        for (const QStringList &row : rows) {
            const bool total = row[0] == QStringLiteral("合计");
            const QString head =
                total ? QStringLiteral("合计") : QStringLiteral("收银员：") + row[1];
            for (const QString &part :
                 {head, QStringLiteral("单数：") + row[2], QStringLiteral("数量：") + row[3],
                  QStringLiteral("金额：") + row[4], QStringLiteral("折后：") + row[5],
                  QStringLiteral("首单：") + row[6].mid(11),
                  QStringLiteral("末单：") + row[7].mid(11)}) {
                const qsizetype found = text.indexOf(part, at);
                EXPECT_GE(found, 0) << part.toStdString() << "\n" << text.toStdString();
                if (found >= 0 && part == head)
                    at = found;
            }
        }
    } else {
        const EscPosJob job = decodeEscPos(jobs[0].data);
        EXPECT_EQ(job.error, QString());
        // The picture's width equals the dot count configured for that width: 384 for 58 mm, 576
        // for 76 mm.
        EXPECT_EQ(job.image.width(), narrow ? 384 : 576);
        EXPECT_GT(job.image.height(), 300);
        EXPECT_EQ(job.count("GS V"), 1);
        // The printer row enables the drawer, yet a report must not send the drawer command.
        EXPECT_EQ(job.count("ESC p"), 0) << "a report opens no cash drawer";
        if (!qEnvironmentVariableIsEmpty("ESCPOS_PNG_DIR"))
            job.image.save(qEnvironmentVariable("ESCPOS_PNG_DIR") +
                           QStringLiteral("/closing-%1.png").arg(QString::fromUtf8(c.name)));
    }
    // Printing leaves the eleven receipts inserted in SetUp untouched.
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"11"});
}

INSTANTIATE_TEST_SUITE_P(WidthsAndPaths, ClosingPrint,
                         ::testing::Values(PrintCase{"pdf58", "58", "驱动"},
                                           PrintCase{"pdf76", "76", "驱动"},
                                           PrintCase{"escpos58", "58", "ESC/POS 点阵"},
                                           PrintCase{"escpos76", "76", "ESC/POS 点阵"}),
                         [](const auto &info) { return std::string(info.param.name); });

// On the 58 mm slip an amount of eight digits before the point keeps its last digit: two
// amounts that differ only there print differently. The picture is kept for a person
// to look at (ESCPOS_PNG_DIR).
TEST_F(Closing, TheNarrowSlipShowsEveryDigitOfALongAmount) {
    // Jobs are collected locally so each call of `slip` can read the one job it printed.
    QList<PrintQueue::Job> jobs;
    PrintQueue::setHandover([&jobs](const PrintQueue::Job &job) { jobs << job; });
    // Same ESC/POS printer setup as above, with the drawer off.
    sql("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES "
        "('', 'ESC/POS 点阵', 384, 576, 1, 0)");
    shellForms().main->ComboBox5->setEditText(QStringLiteral("58"));
    // Prints a closing holding a single receipt of the given 金额 on the 58 mm slip, and returns the
    // decoded picture's bytes.
    const auto slip = [&](double amount) {
        sql("DELETE FROM xstj");
        // Only 金额 changes: it is the left one of its pair, whose room is half a line.
        receipt("20240501200000", "2024-05-01 20:00:00", 1, amount, 1, "王五");
        closing()->loadAll();
        // Jobs and boxes are cleared for each call. `jobs.value(0)` then yields an empty job if
        // nothing printed.
        jobs.clear();
        clearBoxes();
        QTest::mouseClick(closing()->SpeedButton3, Qt::LeftButton);
        EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
        const EscPosJob job = decodeEscPos(jobs.value(0).data);
        if (!qEnvironmentVariableIsEmpty("ESCPOS_PNG_DIR"))
            job.image.save(qEnvironmentVariable("ESCPOS_PNG_DIR") +
                           QStringLiteral("/closing58-%1.png").arg(amount, 0, 'f', 2));
        return job.pbm();
    };
    // Each pair differs only in its final digit, so equal pictures would mean that digit was cut
    // off.
    for (const auto &[a, b] :
         {std::pair{12861654.17, 12861654.18}, std::pair{99999999.91, 99999999.92},
          std::pair{123456789.5, 123456789.6}}) {
        SCOPED_TRACE(a);
        EXPECT_NE(slip(a), slip(b)) << "the last digit is not printed";
    }
}

TEST_F(Closing, PrintingRefusesAWidthTheReceiptsDoNotHave) {
    QList<PrintQueue::Job> jobs;
    PrintQueue::setHandover([&jobs](const PrintQueue::Job &job) { jobs << job; });
    // 80 is neither 58 nor 76. Printing must stop with an error box and send no job.
    shellForms().main->ComboBox5->setEditText(QStringLiteral("80"));
    closing()->loadAll();
    QTest::mouseClick(closing()->SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(jobs.isEmpty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("58 或 76")));
}

// The exported file is read back as a spreadsheet and compared cell by cell with the window.
TEST_F(Closing, ExportsWhatTheWindowShows) {
    closing()->loadAll();
    chosen = path(QStringLiteral("日结"));
    // The export is written to the chosen path with ".xls" appended, which is the file the script
    // opens below.
    QTest::mouseClick(closing()->SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{"成功导出全部数据!"});
    static const char *script = R"(
import json, sys, openpyxl
with open(sys.argv[1], 'rb') as f:
    book = openpyxl.load_workbook(f)
print(json.dumps([[c if c is None or isinstance(c, str) else {'number': c} for c in row]
                  for row in book.worksheets[0].iter_rows(values_only=True)]))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(script), chosen + QStringLiteral(".xls")});
    // Waits up to 60 seconds for the script.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Every cell as the grid would show it; the columns that hold numbers, by row.
    QList<QStringList> sheet;
    QList<QList<int>> numbers;
    for (const QJsonValue &row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList cells;
        QList<int> numberColumns;
        for (const QJsonValue &cell : row.toArray()) {
            if (cell.isObject()) {
                // The column index is taken before the cell is appended, so it is the index the
                // cell will occupy.
                numberColumns << int(cells.size());
                // Numbers are formatted with the window's "#0.##" rule so they compare as shown
                // text.
                cells << formatFloat(QStringLiteral("#0.##"),
                                     cell[QStringLiteral("number")].toDouble());
            } else {
                cells << cell.toString();
            }
        }
        sheet << cells;
        numbers << numberColumns;
    }
    // One header row, three cashier rows and the row of all.
    ASSERT_EQ(sheet.size(), 5);
    EXPECT_EQ(sheet[0],
              texts({"日期", "收银员", "单数", "数量", "金额", "折后", "首单时间", "末单时间"}));
    const QList<QStringList> rows = shownRows();
    for (int r = 0; r < 4; ++r) {
        // Unlike the window, whose first column is the row number, the sheet's first column is the
        // date on every row, including the row of all.
        EXPECT_EQ(sheet[r + 1][0], QStringLiteral("2024-05-01"));
        EXPECT_EQ(sheet[r + 1].mid(2), rows[r].mid(2)) << r;
        // 单数, 数量, 金额 and 折后 are numbers a spreadsheet sums; the rest text.
        EXPECT_EQ(numbers[r + 1], (QList<int>{2, 3, 4, 5})) << r;
    }
    // The header row is all text.
    EXPECT_EQ(numbers[0], QList<int>{});
    // In the sheet, 合计 sits in the 收银员 column, because column 0 holds the date.
    EXPECT_EQ(sheet[4][1], QStringLiteral("合计"));
}

} // namespace
