// The print action of the main window: what is printed, what is recorded, what is
// cleared, and what a failing printer leaves behind.
#include "AdminForms.h"
#include "Clock.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "MainUnit.h"
#include "Pdf.h"
#include "PrintError.h"
#include "ReceiptForms.h"
#include "Report.h"
#include "ShellForms.h"
#include "Startup.h"
#include "TestEnv.h"
#include "XtUnit.h"

#include <QApplication>
#include <QPrinter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Drives the main window the way a cashier would. The clock is fixed at the now field, and every
// print job goes to the sink installed in SetUp. Tests can then check which report printed (jobs,
// by object name), how long its page was (pageLengths), and what the database holds afterwards.
class PrintAction : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        // Receipt numbers follow the clock. 2026-12-11 09:30:05 gives 20261211093005, and a test
        // that adds 60 seconds to now gets 20261211093105 as the next number.
        Clock::setSource([this] { return now; });
        // char(10) puts a newline in the SQLite string, so the remarks have two lines and add 17 ×
        // 2 px to each page length.
        sql("UPDATE dynr SET 店名 = '岚溪小店', 备注 = '谢谢惠顾' || char(10) || '欢迎再来'");
        // The forms are rebuilt after the print content changes and after the clock is set, so the
        // main window's first receipt number comes from now.
        restart();
        // Every print job becomes a PDF file in the test directory.
        Report::setPrintSink([this](Report::BandedReport &report) {
            // Checked before any file is opened, so a refused job writes no PDF and adds nothing
            // to jobs or pageLengths.
            if (failPrinting)
                throw PrintError(QStringLiteral("打印失败：打印机拒绝了打印任务"));
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            // Files are numbered from jobs.size() + 1, so the first job after jobs is cleared is
            // job1.pdf, and a later case overwrites it.
            printer.setOutputFileName(path(QStringLiteral("job%1.pdf").arg(jobs.size() + 1)));
            report.print(printer);
            // Recorded only after report.print returns, so a report that throws while printing is
            // not counted as a job.
            jobs << report.objectName();
            pageLengths << report.pageLength();
        });
    }

    void TearDown() override {
        // Both lambdas capture this; emptying them here keeps them from being called once the
        // fixture is destroyed.
        Report::setPrintSink({});
        Clock::setSource({});
        FormsTest::TearDown();
    }

    void restart() {
        // After this the old main pointer refers to a destroyed form, so it is taken again from
        // shellForms.
        destroyForms();
        createForms();
        main = shellForms().main;
        // The cashier 张三 is expected later on the receipt and in the 收银员 column of xstj.
        main->ComboBox6->setEditText(QStringLiteral("张三"));
        main->show();
    }

    // Fills the entry boxes and clicks SpeedButton2, which adds the line to the sale; each added
    // line shows up as a row of the till's xsxx table.
    void addLine(const QString &name, const QString &price, const QString &quantity) {
        main->ComboBox1->setEditText(name);
        main->Edit3->setText(price);
        main->Edit4->setText(quantity);
        main->ComboBox2->setEditText(QStringLiteral("10"));
        QTest::keyClick(main->Edit4, Qt::Key_End); // the key release recomputes the line
        QTest::mouseClick(main->SpeedButton2, Qt::LeftButton);
    }

    // The amounts are 12.5 × 2 = 25, 3 × 1 = 3 and 0.5 × 3 = 1.5. That makes a sale of quantity 6
    // and total 29.5, as recorded in xstj below.
    void threeLines() {
        addLine(QStringLiteral("苹果"), QStringLiteral("12.5"), QStringLiteral("2"));
        addLine(QStringLiteral("香蕉"), QStringLiteral("3"), QStringLiteral("1"));
        addLine(QStringLiteral("梨"), QStringLiteral("0.5"), QStringLiteral("3"));
    }

    void print() { QTest::mouseClick(main->SpeedButton6, Qt::LeftButton); }

    QDateTime now = QDateTime(QDate(2026, 12, 11), QTime(9, 30, 5));
    TMainForm *main = nullptr;
    QStringList jobs;
    QList<int> pageLengths;
    bool failPrinting = false;
};

TEST_F(PrintAction, ThreeLinesTwoRemarksOn58mmPrintsOneReceiptAndRecordsIt) {
    main->CheckBox3->setChecked(false); // customer only
    main->Edit9->setText(QStringLiteral("李四"));
    main->Edit10->setText(QStringLiteral("13800000000"));
    threeLines();
    main->ComboBox4->setEditText(QStringLiteral("50"));
    main->Edit6->setText(QStringLiteral("19.5"));
    const QString number = main->Edit1->text();
    // The clock moves a minute before printing, so the number the box gets after the print,
    // 20261211093105, differs from the one printed.
    now = now.addSecs(60);

    print();
    ASSERT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(jobs, QStringList{"QuickRep2"});
    EXPECT_EQ(pageLengths, QList<int>{409}); // 17 × 2 + 300 + 25 × 3

    const Pdf pdf = readPdf(path("job1.pdf"));
    ASSERT_EQ(pdf.sizes.size(), 1);
    // PDF sizes are in points, 72 per inch. The 219 px form at 96 px per inch is 57.94 mm wide,
    // and the 409 px page is 108.21 mm long.
    EXPECT_NEAR(pdf.sizes[0].width() * 25.4 / 72, 57.94, 0.2);
    EXPECT_NEAR(pdf.sizes[0].height() * 25.4 / 72, 108.21, 0.2);
    const QString text = pdf.all();
    for (const char *part : {"张三", "岚溪小店", "李四", "苹果", "12.50", "25.00", "香蕉", "3.00",
                             "0.50", "1.50", "谢谢惠顾", "欢迎再来", "50", "19.5", "29.5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(number));
    EXPECT_FALSE(text.contains("13800000000")); // the phone is not printed here

    // One xstj row per receipt carries the totals and the cashier. xsmx has one row per line, with
    // the customer and the phone even though the phone is not printed.
    EXPECT_EQ(column("SELECT 单号 || '|' || 数量 || '|' || 金额 || '|' || 折后 || '|' || 收银员 "
                     "FROM xstj"),
              QStringList{number + "|6.0|29.5|29.5|张三"});
    EXPECT_EQ(column("SELECT 品名 || '|' || 客户 || '|' || 电话 || '|' || 单号 FROM xsmx"),
              (QStringList{"苹果|李四|13800000000|" + number, "香蕉|李四|13800000000|" + number,
                           "梨|李四|13800000000|" + number}));
    // After a successful print, the following are emptied: the till table, the grid query, the
    // three total labels, ComboBox4, Edit6 and the customer box. The phone box keeps its text.
    EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"0"});
    EXPECT_EQ(main->ADOQuery2.recordCount(), 0);
    EXPECT_EQ(main->Label13->text(), "0");
    EXPECT_EQ(main->Label14->text(), "0");
    EXPECT_EQ(main->Label15->text(), "0");
    EXPECT_EQ(main->ComboBox4->currentText(), "");
    EXPECT_EQ(main->Edit6->text(), "");
    EXPECT_EQ(main->Edit9->text(), "");
    EXPECT_EQ(main->Edit10->text(), "13800000000");
    EXPECT_EQ(main->Edit1->text(), "20261211093105");
    EXPECT_NE(main->Edit1->text(), number);
}

// In these cases the checkboxes choose the report: neither gives QuickRep1, customer alone gives
// QuickRep2, and customer with phone gives QuickRep3, whichever width is set. The copies box gives
// that many separate jobs.
TEST_F(PrintAction, VariantAndCopiesFollowTheSwitchesAndTheBoxes) {
    struct Case {
        bool customer, phone;
        const char *width, *copies;
        QStringList jobs;
    } cases[] = {
        {false, false, "58", "1", {"QuickRep1"}},
        {true, false, "58", "2", {"QuickRep2", "QuickRep2"}},
        {true, true, "76", "1", {"QuickRep3"}},
        // Each copy a job of its own, up to 9.
        {true, true, "58", "3", QStringList(3, "QuickRep3")},
        {false, false, "76", "9", QStringList(9, "QuickRep1")},
    };
    // Each print adds one xstj row whatever its copies, so the expected count rises by one per
    // case.
    int receipts = 0;
    for (const Case &c : cases) {
        main->CheckBox3->setChecked(c.phone);
        main->CheckBox2->setChecked(c.customer);
        main->ComboBox5->setEditText(c.width);
        main->ComboBox3->setEditText(c.copies);
        addLine(QStringLiteral("茶"), QStringLiteral("2"), QStringLiteral("1"));
        jobs.clear();
        print();
        EXPECT_EQ(jobs, c.jobs) << c.width << " " << c.copies;
        EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{QString::number(++receipts)});
        EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"0"});
    }
    // 76 mm page length: 17 × 2 + 319 + 25 × 1.
    main->CheckBox2->setChecked(true);
    main->CheckBox3->setChecked(true);
    main->ComboBox5->setEditText("76");
    main->ComboBox3->setEditText("1");
    addLine(QStringLiteral("茶"), QStringLiteral("2"), QStringLiteral("1"));
    pageLengths.clear();
    print();
    EXPECT_EQ(pageLengths, QList<int>{378});
}

// A width other than 58 and 76, or copies that are not a whole number from 1 to 9: F5
// is refused with a message naming the box, nothing is printed and nothing recorded
// (the sale was recorded without a receipt before), and the sale stays in hand.
TEST_F(PrintAction, WidthOrCopiesThatCannotBePrintedAreRefused) {
    struct Case {
        const char *width, *copies, *says;
    } cases[] = {
        {"58", "12", "打印份数必须是 1 到 9 的整数"}, {"58", "0", "打印份数必须是 1 到 9 的整数"},
        {"76", "", "打印份数必须是 1 到 9 的整数"},   {"58", "2.5", "打印份数必须是 1 到 9 的整数"},
        {"58", "-1", "打印份数必须是 1 到 9 的整数"}, {"80", "1", "POS选择只能是 58 或 76"},
        {"", "1", "POS选择只能是 58 或 76"},          {"58mm", "2", "POS选择只能是 58 或 76"},
    };
    // One line is added once and stays in the till through every refused case, so xsxx keeps 1 row
    // and the box keeps its number.
    addLine(QStringLiteral("茶"), QStringLiteral("2"), QStringLiteral("1"));
    const QString number = main->Edit1->text();
    for (const Case &c : cases) {
        main->ComboBox5->setEditText(c.width);
        main->ComboBox3->setEditText(c.copies);
        clearBoxes();
        jobs.clear();
        print();
        ASSERT_EQ(boxes.size(), 1u) << c.width << " " << c.copies;
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.says)))
            << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].icon, Messages::Icon::Warning);
        EXPECT_TRUE(jobs.isEmpty()) << c.width << " " << c.copies;
        EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});
        EXPECT_EQ(column("SELECT count(*) FROM xsmx"), QStringList{"0"});
        EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"1"});
        EXPECT_EQ(main->Edit1->text(), number);
    }
    // Put right, the same sale prints and records.
    main->ComboBox5->setEditText("58");
    main->ComboBox3->setEditText("1");
    clearBoxes();
    jobs.clear();
    print();
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(jobs.size(), 1);
    // The recorded receipt carries the number the box held through all the refusals.
    EXPECT_EQ(column("SELECT 单号 FROM xstj"), QStringList{number});
}

// The number in the box is checked in the print's transaction: one a recorded receipt
// or another till already has is replaced by the next free one before printing (the
// box shows it, the receipt and every record carry it, nothing is recorded under the
// one replaced); an empty box gets one; a free number typed by an administrator is
// printed as typed.
TEST_F(PrintAction, TheNumberIsMadeSureOfBeforePrinting) {
    // The clock is not moved, so in the two cases where the box's number is taken, the next free
    // number after 20261211093005 is 20261211093006, one second on.
    struct Case {
        const char *name;
        std::function<void()> before;
        QString printed;
    } cases[] = {
        {"recorded already",
         [this] { sql("INSERT INTO xstj (单号) VALUES ('" + main->Edit1->text() + "')"); },
         "20261211093006"},
        {"reserved by another till",
         [this] { sql("UPDATE store_receipt_numbers SET till = 'till B'"); }, "20261211093006"},
        {"empty box", [this] { main->Edit1->clear(); }, "20261211093005"},
        {"typed and free", [this] { main->Edit1->setText("20261211120000"); }, "20261211120000"},
    };
    QString shownWhilePrinting;
    // Replaces the fixture's sink for this test so that the box's text can be read while the
    // report prints. This sink ignores failPrinting and pageLengths, and TearDown removes it.
    Report::setPrintSink([&](Report::BandedReport &report) {
        shownWhilePrinting = main->Edit1->text();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(QStringLiteral("job%1.pdf").arg(jobs.size() + 1)));
        report.print(printer);
        jobs << report.objectName();
    });
    for (const Case &c : cases) {
        // Emptying the receipt tables and the number reservations lets each case start again from
        // the same number.
        sql("DELETE FROM xstj; DELETE FROM xsmx; DELETE FROM dyys; "
            "DELETE FROM store_receipt_numbers");
        restart(); // the box holds 20261211093005, reserved by this till
        ASSERT_EQ(main->Edit1->text(), "20261211093005");
        threeLines();
        c.before();
        const QString old = main->Edit1->text();
        jobs.clear();
        clearBoxes();
        print();
        ASSERT_TRUE(boxes.empty()) << c.name << ": " << boxTexts().join('|').toStdString();
        ASSERT_EQ(jobs.size(), 1) << c.name;
        EXPECT_EQ(shownWhilePrinting, c.printed) << c.name;
        EXPECT_TRUE(readPdf(path(QStringLiteral("job1.pdf"))).all().contains(c.printed)) << c.name;
        const QString printed = "'" + c.printed + "'";
        EXPECT_EQ(column("SELECT count(*) FROM xstj WHERE 单号 = " + printed), QStringList{"1"})
            << c.name;
        EXPECT_EQ(column("SELECT count(*) FROM xsmx WHERE 单号 = " + printed), QStringList{"3"})
            << c.name;
        EXPECT_EQ(column("SELECT count(*) FROM dyys WHERE 单号 = " + printed), QStringList{"1"})
            << c.name;
        // Only where the number was replaced: nothing may be left under the old one.
        if (old != c.printed) {
            EXPECT_EQ(column("SELECT count(*) FROM xsmx WHERE 单号 = '" + old + "'"),
                      QStringList{"0"})
                << c.name;
            EXPECT_EQ(column("SELECT count(*) FROM dyys WHERE 单号 = '" + old + "'"),
                      QStringList{"0"})
                << c.name;
        }
        // The next number is free again, and another than the one printed.
        EXPECT_NE(main->Edit1->text(), c.printed) << c.name;
        EXPECT_EQ(column("SELECT count(*) FROM xstj WHERE 单号 = '" + main->Edit1->text() + "'"),
                  QStringList{"0"})
            << c.name;
    }
}

// With no lines, the print action warns and neither prints nor records.
TEST_F(PrintAction, EmptySaleIsRefused) {
    print();
    EXPECT_EQ(boxTexts(), QStringList{"打印信息为空！"});
    EXPECT_EQ(boxes[0].icon, Messages::Icon::Warning);
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});
}

TEST_F(PrintAction, FailingPrinterRecordsNothingAndTheSaleCanBePrintedAgain) {
    threeLines();
    const QString number = main->Edit1->text();
    // The sink throws, as a printer refusing the job would.
    failPrinting = true;
    print();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_TRUE(boxes[0].text.startsWith("打印失败"));
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});
    // The sale survives the failure: its three till rows, its 29.5 total and its number stay, so
    // printing again records it once.
    EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"3"});
    EXPECT_EQ(main->Label14->text(), "29.5");
    EXPECT_EQ(main->Edit1->text(), number);

    failPrinting = false;
    clearBoxes();
    print();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(jobs.size(), 1);
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), QStringList{"3"});
}

TEST_F(PrintAction, FailureWhileRecordingLeavesNoHalfReceipt) {
    threeLines();
    // A receipt number longer than the column holds: refused when the receipt row is
    // written, after printing.
    main->Edit1->setText(QString(60, '9'));
    print();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), QStringList{"0"});
    // The recording is undone as a whole, and the sale is still in the till, the grid query and
    // the grid.
    EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"3"});
    EXPECT_EQ(main->ADOQuery2.recordCount(), 3);
    EXPECT_EQ(main->DBGridEh1->model()->rowCount(), 3);
}

TEST_F(PrintAction, F5PrintsFromAnyWindowAsTheButtonDoes) {
    // Empty sale: the same warning as the button, also from another window.
    QTest::keyClick(adminForms().xt, Qt::Key_F5);
    EXPECT_EQ(boxTexts(), QStringList{"打印信息为空！"});
    clearBoxes();

    threeLines();
    main->CheckBox3->setChecked(false);
    main->CheckBox2->setChecked(false);
    // With both checkboxes off, F5 on the main window prints QuickRep1 and records the sale, as
    // the button does.
    QTest::keyClick(main, Qt::Key_F5);
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(jobs, QStringList{"QuickRep1"});
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"1"});
    EXPECT_EQ(column("SELECT count(*) FROM xsmx"), QStringList{"3"});
}

// Preview opens the 58 mm window modally, on the page of the chosen variant: 0, 1 or 2.
TEST_F(PrintAction, PreviewShowsTheChosenVariant) {
    struct Case {
        bool customer, phone;
        int page;
    } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 2}};
    for (const Case &c : cases) {
        main->CheckBox3->setChecked(c.phone);
        main->CheckBox2->setChecked(c.customer);
        int shown = -1;
        // The click does not return while the preview is modal. A zero timer runs inside its event
        // loop, reads the page shown and closes the window so that the click can return.
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            ASSERT_EQ(w, receiptForms().dy58);
            shown = receiptForms().dy58->PageControl1->currentIndex();
            w->close();
        });
        QTest::mouseClick(main->SpeedButton5, Qt::LeftButton);
        EXPECT_EQ(shown, c.page);
    }
    // Previewing records nothing.
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});
}

} // namespace
