// 重打小票: a copy of a recorded receipt, from the detail window (Ctrl+P and its pop-up
// menu) and from the statistics window's pop-up menu. What reaches the print system on
// both widths and both ways a receipt goes (a PDF for a queue with a driver, ESC/POS
// raster for a roll printer), compared with the receipt the customer got; and that a
// copy writes nothing and fails as the print action fails.
#include "Clock.h"
#include "DataGrid.h"
#include "EscPosDecode.h"
#include "MainUnit.h"
#include "Pdf.h"
#include "Permissions.h"
#include "PrintError.h"
#include "PrintQueue.h"
#include "ReceiptCopy.h"
#include "RecordsForms.h"
#include "ShellForms.h"
#include "Startup.h"
#include "TestEnv.h"
#include "XsmxUnit.h"
#include "XstjUnit.h"

#include <QFile>
#include <QMenu>
#include <QTest>
#include <functional>

namespace {

class Reprint : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        Clock::setSource([this] { return now; });
        sql("UPDATE dynr SET 店名 = '岚溪小店', 备注 = '谢谢惠顾' || char(10) || '欢迎再来'");
        PrintQueue::setHandover([this](const PrintQueue::Job &job) {
            if (failPrinting)
                throw PrintError(QStringLiteral("打印失败：打印机拒绝了打印任务"));
            jobs << job;
        });
        // The windows as at a start with this print content and clock.
        destroyForms();
        createForms();
        main = shellForms().main;
        main->show();
        main->ComboBox6->setEditText(QStringLiteral("张三"));
        main->ComboBox3->setEditText(QStringLiteral("1"));
    }

    void TearDown() override {
        PrintQueue::setHandover({});
        Clock::setSource({});
        FormsTest::TearDown();
    }

    // The 打印机 settings: "驱动" (always the PDF) or "ESC/POS 点阵", cash drawer on.
    void settings(const char *mode) {
        sql("DELETE FROM dyj");
        sql(QStringLiteral("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES "
                           "('', '%1', 384, 576, 1, 1)")
                .arg(QString::fromUtf8(mode)));
    }

    void switches(bool customer, bool phone) {
        main->CheckBox2->setChecked(customer);
        main->CheckBox3->setChecked(phone);
    }

    void addLine(const QString &name, const QString &price, const QString &quantity) {
        enterLine(main, name, price, quantity);
    }

    // Sells three lines to 李四 (paid 50) and returns the receipt's number.
    QString sell() {
        main->Edit9->setText(QStringLiteral("李四"));
        main->Edit10->setText(QStringLiteral("13800000000"));
        return sellLines();
    }

    // The same with whatever the customer and phone boxes hold.
    QString sellLines() {
        addLine(QStringLiteral("苹果"), QStringLiteral("12.5"), QStringLiteral("2"));
        addLine(QStringLiteral("香蕉"), QStringLiteral("3"), QStringLiteral("1"));
        addLine(QStringLiteral("梨"), QStringLiteral("0.5"), QStringLiteral("3"));
        main->ComboBox4->setEditText(QStringLiteral("50"));
        QTest::keyClick(main->ComboBox4->lineEdit(), Qt::Key_End); // the change follows
        const QString number = main->Edit1->text();
        QTest::keyClick(main, Qt::Key_F5);
        EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
        return number;
    }

    // Everything a copy must leave as it was: the records, the reserved receipt
    // numbers, the current sale and the main window's number and totals.
    QStringList state() {
        QStringList s;
        s << column("SELECT group_concat(单号 || 时间 || 数量 || 金额 || 折后 || 收银员, '|') "
                    "FROM xstj");
        s << column("SELECT group_concat(单号 || 客户 || 电话 || 品名 || 单价 || 数量 || 金额 || "
                    "折后, '|') FROM xsmx");
        s << column("SELECT group_concat(单号 || 'x', '|') FROM store_receipt_numbers");
        s << column("SELECT writes FROM store_file");
        s << tillColumn("SELECT count(*) FROM xsxx");
        s << main->Edit1->text() << main->Label13->text() << main->Label15->text();
        return s;
    }

    QString pdfText(const PrintQueue::Job &job, const QString &name) {
        EXPECT_EQ(job.format, QByteArray("application/pdf"));
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(job.data);
        f.close();
        return readPdf(f.fileName()).all();
    }

    QDateTime now = QDateTime(QDate(2026, 12, 11), QTime(9, 30, 5));
    TMainForm *main = nullptr;
    QList<PrintQueue::Job> jobs;
    bool failPrinting = false;
};

// The printed lines, each trimmed, without empty ones.
QStringList linesOf(const QString &text) {
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            out << line.simplified();
    }
    return out;
}

struct PathCase {
    const char *name;
    const char *width; // the main window's width box
    const char *mode;  // 打印机 settings
    bool customer;
    bool phone;
};

class ReprintPaths : public Reprint, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ReprintPaths, CtrlPInTheDetailWindowPrintsTheRecordedReceiptMarkedAsACopy) {
    const PathCase &c = GetParam();
    settings(c.mode);
    main->ComboBox5->setEditText(QString::fromUtf8(c.width));
    switches(c.customer, c.phone); // the receipt is printed in the case's variant
    const QString number = sell();
    ASSERT_EQ(jobs.size(), 1);
    const PrintQueue::Job original = jobs[0];
    // Another sale after it, so that the records hold more than the one receipt.
    now = now.addSecs(120);
    sell();
    ASSERT_EQ(jobs.size(), 2);

    // A day later, with the other switches and two copies chosen: the copy shows what
    // the receipt showed.
    now = QDateTime(QDate(2026, 12, 12), QTime(18, 45, 10));
    switches(!c.customer, !c.phone);
    main->ComboBox3->setEditText(QStringLiteral("2"));
    const QStringList before = state();
    EXPECT_TRUE(ctrlPInDetail(number)) << "no window came up";
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(jobs.size(), 3) << "one job, whatever the copies box says";
    const PrintQueue::Job copy = jobs[2];
    EXPECT_EQ(state(), before) << "a copy wrote something";
    EXPECT_EQ(copy.title, QStringLiteral("重打小票"));

    const ReceiptWidth width =
        QByteArray(c.width) == "58" ? ReceiptWidth::Mm58 : ReceiptWidth::Mm76;
    const ReceiptVariant variant = !c.customer ? ReceiptVariant::Plain
                                   : c.phone   ? ReceiptVariant::CustomerPhone
                                               : ReceiptVariant::Customer;
    if (QByteArray(c.mode) == "驱动") {
        // The copy's text is the receipt's, with the copy line, without paid and change.
        const QStringList printed = linesOf(pdfText(copy, QStringLiteral("copy.pdf")));
        QStringList expected = linesOf(pdfText(original, QStringLiteral("original.pdf")));
        const QString paid = QStringLiteral("实收金额：50");
        ASSERT_TRUE(expected.contains(paid)) << expected.join('\n').toStdString();
        for (QString &line : expected) {
            if (line == paid)
                line = QStringLiteral("实收金额：");
            else if (line.startsWith(QStringLiteral("找零金额：")))
                line = QStringLiteral("找零金额：");
        }
        EXPECT_EQ(expected.join('\n').contains("13800000000"), c.phone);
        EXPECT_EQ(expected.join('\n').contains("李四"), c.customer);
        const int shop = int(expected.indexOf(QStringLiteral("岚溪小店")));
        ASSERT_GE(shop, 0);
        expected.insert(shop + 1, QStringLiteral("重打 2026-12-12 18:45:10"));
        EXPECT_EQ(printed, expected) << printed.join('\n').toStdString();
        EXPECT_TRUE(printed.join('\n').contains(QStringLiteral("时间：2026-12-11 09:30:05")));
    } else {
        // The strip is the copy as laid out here, and it leaves the drawer shut (the
        // sale's receipt opened it).
        EXPECT_EQ(copy.format, QByteArray("application/vnd.cups-raw"));
        const EscPosJob job = decodeEscPos(copy.data);
        EXPECT_EQ(job.error, QString());
        EXPECT_EQ(job.count("ESC p"), 0);
        EXPECT_EQ(decodeEscPos(original.data).count("ESC p"), 1);
        EXPECT_EQ(job.count("GS V"), 1);
        const int line = width == ReceiptWidth::Mm58 ? 384 : 576;
        EXPECT_EQ(job.image.width(), line);
        if (!qEnvironmentVariableIsEmpty("ESCPOS_PNG_DIR"))
            job.image.save(qEnvironmentVariable("ESCPOS_PNG_DIR") +
                           QStringLiteral("/reprint-%1.png").arg(QString::fromUtf8(c.name)));
        ReceiptCopy direct(number, width, variant, now);
        EXPECT_EQ(job.pbm(),
                  pbmOf(direct.report().renderRoll({line, 203, width == ReceiptWidth::Mm76})));
        // Taller than the receipt by the copy line.
        const QImage receipt = decodeEscPos(original.data).image;
        EXPECT_NEAR(job.image.height() - receipt.height(), copyLineHeight * 203 / 96, 2);
        // Down to the shop name the two are the same.
        const int shopRows = 19 * 203 / 96;
        EXPECT_EQ(job.image.copy(0, 0, line, shopRows), receipt.copy(0, 0, line, shopRows));
    }
}

INSTANTIATE_TEST_SUITE_P(
    WidthsAndPaths, ReprintPaths,
    ::testing::Values(PathCase{"pdf58_plain", "58", "驱动", false, false},
                      PathCase{"pdf76_phone", "76", "驱动", true, true},
                      PathCase{"pdf58_customer", "58", "驱动", true, false},
                      PathCase{"escpos58_customer", "58", "ESC/POS 点阵", true, false},
                      PathCase{"escpos76_phone", "76", "ESC/POS 点阵", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A receipt printed plain keeps in its lines the phone an earlier customer left in the
// box; its copy shows no phone, nor customer, whatever the switches say now.
TEST_F(Reprint, APlainReceiptsCopyShowsNoPhoneLeftInTheBox) {
    settings("驱动");
    main->ComboBox5->setEditText(QStringLiteral("58"));
    switches(true, true);
    sell(); // 李四, 13800000000
    EXPECT_EQ(main->Edit9->text(), QString());
    ASSERT_EQ(main->Edit10->text(), QStringLiteral("13800000000")) << "the box was emptied";
    switches(false, false);
    now = now.addSecs(60);
    const QString number = sellLines();
    ASSERT_EQ(
        column(QStringLiteral("SELECT DISTINCT 电话 FROM xsmx WHERE 单号 = '%1'").arg(number)),
        QStringList{"13800000000"});
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_FALSE(pdfText(jobs[1], QStringLiteral("receipt.pdf")).contains("13800000000"));

    switches(true, true);
    jobs.clear();
    EXPECT_TRUE(ctrlPInDetail(number)) << "no window came up";
    ASSERT_EQ(jobs.size(), 1) << boxTexts().join('|').toStdString();
    const QString text = pdfText(jobs[0], QStringLiteral("copy.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("重打"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("13800000000"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("电话："))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("客户："))) << text.toStdString();
}

// A receipt recorded before the variants were kept: its copy shows the customer, the
// phone, only where its lines hold one and the switch asks for it.
TEST_F(Reprint, AReceiptWithoutItsVariantShowsOnlyWhatItsLinesHoldAndTheSwitchesAsk) {
    settings("驱动");
    main->ComboBox5->setEditText(QStringLiteral("58"));
    struct Case {
        const char *customer, *phone; // of the receipt's lines
        bool customerSwitch, phoneSwitch;
        bool showsCustomer, showsPhone;
    } cases[] = {
        {"李四", "13800000000", true, true, true, true},
        {"李四", "13800000000", true, false, true, false},
        {"李四", "13800000000", false, false, false, false},
        {"", "13800000000", true, true, false, true},
        {"李四", "", true, true, true, false},
        {"", "", true, true, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("lines %1/%2, switches %3%4")
                         .arg(QString::fromUtf8(k.customer), QString::fromUtf8(k.phone))
                         .arg(k.customerSwitch)
                         .arg(k.phoneSwitch)
                         .toStdString());
        sql("DELETE FROM xstj; DELETE FROM xsmx; DELETE FROM dyys");
        sql("INSERT INTO xstj VALUES ('A1', '2026-12-01 08:00:00', 2, 10, 9, '王五')");
        for (const char *goods : {"面包", "牛奶"})
            sql(QStringLiteral("INSERT INTO xsmx VALUES ('A1', '2026-12-01 08:00:00', '%1', '%2', "
                               "'%3', 5, 1, 5, 4.5)")
                    .arg(QString::fromUtf8(k.customer), QString::fromUtf8(k.phone),
                         QString::fromUtf8(goods)));
        switches(k.customerSwitch, k.phoneSwitch);
        jobs.clear();
        clearBoxes();
        EXPECT_TRUE(ctrlPInDetail(QStringLiteral("A1"))) << "no window came up";
        ASSERT_EQ(jobs.size(), 1) << boxTexts().join('|').toStdString();
        const QString text = linesOf(pdfText(jobs[0], QStringLiteral("copy.pdf"))).join('\n');
        EXPECT_TRUE(text.contains(QStringLiteral("牛奶"))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("李四")), k.showsCustomer) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("13800000000")), k.showsPhone) << text.toStdString();
        // The phone's line only where a phone is shown.
        EXPECT_EQ(text.contains(QStringLiteral("电话：")), k.showsPhone) << text.toStdString();
    }
}

TEST_F(Reprint, TheLinesOfExactlyThatReceiptInTheirRecordedOrder) {
    settings("驱动");
    main->ComboBox5->setEditText(QStringLiteral("58"));
    switches(false, false);
    // Lines of another receipt between its lines, and one whose number contains it.
    sql("INSERT INTO xstj VALUES ('A1', '2026-12-01 08:00:00', 6, 60, 54, '王五')");
    sql("INSERT INTO xstj VALUES ('A12', '2026-12-01 09:00:00', 1, 1, 1, '王五')");
    sql("INSERT INTO xsmx VALUES ('A1', '2026-12-01 08:00:00', '', '', '面包', 5, 2, 10, 9)");
    sql("INSERT INTO xsmx VALUES ('A12', '2026-12-01 09:00:00', '', '', '饼干', 1, 1, 1, 1)");
    sql("INSERT INTO xsmx VALUES ('A1', '2026-12-01 08:00:00', '', '', '牛奶', 10, 3, 30, 27)");
    sql("INSERT INTO xsmx VALUES ('A1', '2026-12-01 08:00:00', '', '', '鸡蛋', 5, 4, 20, 18)");
    EXPECT_TRUE(ctrlPInDetail(QStringLiteral("A1"))) << "no window came up";
    ASSERT_EQ(jobs.size(), 1) << boxTexts().join('|').toStdString();
    const QString text = pdfText(jobs[0], QStringLiteral("copy.pdf"));
    const qsizetype bread = text.indexOf(QStringLiteral("面包"));
    const qsizetype milk = text.indexOf(QStringLiteral("牛奶"));
    const qsizetype eggs = text.indexOf(QStringLiteral("鸡蛋"));
    EXPECT_TRUE(bread >= 0 && bread < milk && milk < eggs) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("饼干")));
    for (const char *part : {"王五", "单号：A1", "时间：2026-12-01 08:00:00", "合计： 6 60",
                             "应收金额：54", "谢谢惠顾", "欢迎再来"})
        EXPECT_TRUE(linesOf(text).join('\n').contains(QString::fromUtf8(part)))
            << part << "\n"
            << text.toStdString();
    // The page: the page-length rule of three lines and two remark lines, and the copy
    // line: 17 × 2 + 300 + 25 × 3 + 16 layout pixels.
    QFile f(path(QStringLiteral("copy.pdf")));
    const Pdf pdf = readPdf(f.fileName());
    ASSERT_EQ(pdf.sizes.size(), 1);
    EXPECT_NEAR(pdf.sizes[0].height() * 96 / 72, 17 * 2 + 300 + 25 * 3 + 16, 1.5);
}

TEST_F(Reprint, FromTheStatisticsMenuTheCurrentReceipt) {
    settings("驱动");
    main->ComboBox5->setEditText(QStringLiteral("76"));
    switches(false, false);
    const QString first = sell();
    now = now.addSecs(60);
    const QString second = sell();
    jobs.clear();
    TXstjForm *statistics = recordsForms().xstj;
    statistics->loadOldestFirst();
    statistics->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(statistics));
    DataGrid *grid = statistics->DBGridEh1;
    const QRect row = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, row.center());
    emit grid->customContextMenuRequested(row.center());
    QMenu *menu = statistics->suiPopupMenu1;
    ASSERT_TRUE(menu->actions().contains(statistics->N8));
    EXPECT_EQ(statistics->N8->text(), QStringLiteral("重打小票"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(statistics->N8).center());
    ASSERT_EQ(jobs.size(), 1) << boxTexts().join('|').toStdString();
    const QString text = pdfText(jobs[0], QStringLiteral("copy.pdf"));
    EXPECT_TRUE(text.contains(second));
    EXPECT_FALSE(text.contains(first));

    // An empty list has no current receipt.
    statistics->narrowList(QStringLiteral("单号"), QStringLiteral("没有这个单号"));
    jobs.clear();
    statistics->N8->trigger();
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(boxTexts(), QStringList{"请先选中要重打的小票！"});
    statistics->hide();
}

TEST_F(Reprint, OpenToAnOrdinaryUser) {
    settings("驱动");
    main->ComboBox5->setEditText(QStringLiteral("58"));
    const QString number = sell();
    applyPermission(QString::fromUtf8(kOrdinaryUser));
    jobs.clear();
    EXPECT_TRUE(ctrlPInDetail(number)) << "no window came up";
    EXPECT_EQ(jobs.size(), 1);
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    // The detail window's pop-up menu offers it too.
    EXPECT_TRUE(recordsForms().xsmx->PopupMenu1->actions().contains(recordsForms().xsmx->N1));
    EXPECT_TRUE(recordsForms().xsmx->N1->isEnabled());
    EXPECT_EQ(recordsForms().xsmx->N1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
}

TEST_F(Reprint, RefusalsShowTheErrorBoxAndLeaveEverythingAsItWas) {
    settings("驱动");
    main->ComboBox5->setEditText(QStringLiteral("58"));
    const QString number = sell();
    // A sale being entered while the copy is asked for.
    addLine(QStringLiteral("西瓜"), QStringLiteral("20"), QStringLiteral("1"));
    jobs.clear();
    struct Refusal {
        const char *name;
        std::function<void()> make;
        std::optional<QString> number;
        const char *message; // part of the error box's text; none: a warning
        std::function<void()> mend;
    };
    const std::vector<Refusal> refusals = {
        {"the printer refuses the job", [this] { failPrinting = true; }, number, "打印机拒绝",
         [this] { failPrinting = false; }},
        {"a width the receipts do not have",
         [this] { main->ComboBox5->setEditText(QStringLiteral("80")); }, number, "58 或 76",
         [this] { main->ComboBox5->setEditText(QStringLiteral("58")); }},
        {"the receipt was deleted meanwhile", [] {}, QStringLiteral("20991231000000"),
         "没有单号为“20991231000000”的小票", [] {}},
        {"no receipt opened", [] {}, std::nullopt, nullptr, [] {}},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        clearBoxes();
        r.make();
        const QStringList before = state(); // the width box writes the settings row
        EXPECT_TRUE(ctrlPInDetail(r.number)) << "no window came up";
        EXPECT_EQ(state(), before);
        r.mend();
        EXPECT_TRUE(jobs.isEmpty());
        ASSERT_EQ(boxes.size(), 1u);
        if (r.message) {
            EXPECT_TRUE(boxes[0].isError);
            EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(r.message)))
                << boxes[0].text.toStdString();
        } else {
            EXPECT_FALSE(boxes[0].isError);
            EXPECT_EQ(boxes[0].text, QStringLiteral("没有可重打的小票！"));
        }
    }
    // Mended, the copy prints, and the sale being entered is still there to print.
    clearBoxes();
    const QStringList before = state();
    EXPECT_TRUE(ctrlPInDetail(number)) << "no window came up";
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(jobs.size(), 1);
    EXPECT_EQ(tillColumn("SELECT 品名 FROM xsxx"), QStringList{"西瓜"});
    EXPECT_EQ(state(), before);
}

} // namespace
