// Receipts for thermal roll printers, without a print system: the receipt drawn as one
// strip of printer dots, the ESC/POS job made of it, the choice between PDF and
// ESC/POS, the printer settings, the cash drawer with copies, the test page and the
// 打印机 tab. The print system itself is replaced by a hand-over that keeps every job.
#include "EscPos.h"
#include "AdminForms.h"
#include "Clock.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "EscPosDecode.h"
#include "MainUnit.h"
#include "Permissions.h"
#include "PrintError.h"
#include "PrintQueue.h"
#include "PrinterSettings.h"
#include "PrinterStatus.h"
#include "PrinterTab.h"
#include "ReceiptForms.h"
#include "Report.h"
#include "ShellForms.h"
#include "TestEnv.h"
#include "TestPage.h"
#include "XtUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Where the pictures go for a person to look at them (ESCPOS_PNG_DIR), or nowhere.
void keep(const QImage &image, const QString &name) {
    const QString dir = qEnvironmentVariable("ESCPOS_PNG_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The columns and rows of a 1-bit strip that hold black dots.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    long dots = 0;
};

Ink inkOf(const QImage &strip) {
    Ink ink;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            if (strip.pixelIndex(x, y) != 1)
                continue;
            ++ink.dots;
            if (ink.left < 0 || x < ink.left)
                ink.left = x;
            ink.right = std::max(ink.right, x);
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
        }
    }
    return ink;
}

class EscPosFixture : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        Clock::setSource([this] { return now; });
        sql("UPDATE dynr SET 店名 = '岚溪小店', 备注 = '谢谢惠顾' || char(10) || '欢迎再来'");
        PrintQueue::setHandover([this](const PrintQueue::Job &job) { jobs << job; });
    }

    void TearDown() override {
        PrintQueue::setHandover({});
        PrintQueue::setBeforeSubmit({});
        Report::setPrintSink({});
        Clock::setSource({});
        FormsTest::TearDown();
    }

    void settings(const char *mode, int dots58 = 384, int dots76 = 576, bool cut = true,
                  bool drawer = true, const QString &queue = QString()) {
        sql("DELETE FROM dyj");
        sql(QStringLiteral("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES "
                           "('%1', '%2', %3, %4, %5, %6)")
                .arg(queue, QString::fromUtf8(mode))
                .arg(dots58)
                .arg(dots76)
                .arg(cut ? 1 : 0)
                .arg(drawer ? 1 : 0));
    }

    // The lines of a sale straight into this till's current sale.
    void lines(int count) {
        for (int i = 0; i < count; ++i)
            tillSql(QStringLiteral("insert into xsxx (单号, 时间, 品名, 单价, 数量, 金额, 折后) "
                                   "values ('20261211093005', '2026-12-11 09:30:05', '%1', "
                                   "%2, 2, %3, %3)")
                        .arg(i % 2 ? QStringLiteral("可口可乐 330ml") : QStringLiteral("绿茶"))
                        .arg(3.5 + i)
                        .arg(2 * (3.5 + i)));
    }

    // What the print action writes before printing.
    ReceiptReport &prepared(ReceiptWidth width, ReceiptVariant variant, int rows) {
        ReceiptForm &f = width == ReceiptWidth::Mm58
                             ? static_cast<ReceiptForm &>(*receiptForms().dy58)
                             : *receiptForms().dy76;
        f.FormCreate();
        const bool phone = variant == ReceiptVariant::CustomerPhone;
        const int base = width == ReceiptWidth::Mm58 ? (phone ? pageBase58Phone : pageBase58)
                                                     : (phone ? pageBase76Phone : pageBase76);
        ReceiptReport &r = f.report(variant);
        r.setRemarksHeight(17 * 2);
        r.setPageLength(pageLength(2, base, rows));
        const ReceiptReport::Parts &p = r.parts();
        p.cashier->setText(QStringLiteral("张三"));
        p.number->setText(QStringLiteral("20261211093005"));
        p.time->setText(QStringLiteral("2026-12-11 09:30:05"));
        if (p.customer)
            p.customer->setText(QStringLiteral("李四"));
        if (p.phone)
            p.phone->setText(QStringLiteral("13800000000"));
        p.totalQuantity->setText(QString::number(2 * rows));
        p.totalAmount->setText(QStringLiteral("37.5"));
        p.due->setText(QStringLiteral("36"));
        p.paid->setText(QStringLiteral("50"));
        p.change->setText(QStringLiteral("14"));
        return r;
    }

    EscPosJob onlyJob() {
        EXPECT_EQ(jobs.size(), 1);
        if (jobs.isEmpty())
            return {};
        EXPECT_EQ(jobs[0].format, QByteArray("application/vnd.cups-raw"));
        return decodeEscPos(jobs[0].data);
    }

    QDateTime now = QDateTime(QDate(2026, 12, 11), QTime(9, 30, 5));
    QList<PrintQueue::Job> jobs;
};

// ---------------------------------------------------------------------------
// The strip

class Roll : public EscPosFixture {};

TEST_F(Roll, The58mmReceiptStartsAtDotZeroOfA384DotLine) {
    lines(3);
    ReceiptReport &r = prepared(ReceiptWidth::Mm58, ReceiptVariant::CustomerPhone, 3);
    const QImage strip = r.renderRoll({384, 203, false});
    keep(strip, QStringLiteral("receipt58"));
    EXPECT_EQ(strip.width(), 384);
    EXPECT_EQ(strip.format(), QImage::Format_Mono);
    const Ink ink = inkOf(strip);
    // The band is 181.2 layout pixels (47.9 mm): 383 dots from dot 0.
    EXPECT_GE(ink.left, 0);
    EXPECT_LE(ink.left, 4);
    EXPECT_LE(ink.right, 383);
    EXPECT_GT(ink.right, 300);
    // No blank margin at the top (the split rules start the strip) nor at the bottom
    // (the last remark line ends it).
    EXPECT_LE(ink.top, 16);
    EXPECT_GE(ink.bottom, strip.height() - 60);
    // As long as the bands: 123 + 3 × 25 + 103 and the remarks below (85 + 34),
    // less the 10 mm margins of the page, at 203/96 dots a pixel.
    EXPECT_NEAR(strip.height(), (5 + 123 + 75 + 119) * 203.0 / 96, 3);
}

TEST_F(Roll, The76mmReceiptIsCentredOnA576DotLine) {
    lines(3);
    ReceiptReport &r = prepared(ReceiptWidth::Mm76, ReceiptVariant::Plain, 3);
    const QImage strip = r.renderRoll({576, 203, true});
    keep(strip, QStringLiteral("receipt76"));
    EXPECT_EQ(strip.width(), 576);
    const Ink ink = inkOf(strip);
    // The band is 249.2 layout pixels (65.9 mm): 527 dots from dot 24.
    EXPECT_GE(ink.left, 24);
    EXPECT_LE(ink.left, 24 + 20);
    EXPECT_LE(ink.right, 24 + 527);
}

TEST_F(Roll, TextIsBlackDotsNotGrey) {
    lines(2);
    ReceiptReport &r = prepared(ReceiptWidth::Mm58, ReceiptVariant::Plain, 2);
    const QImage strip = r.renderRoll({384, 203, false});
    // The same receipt drawn with grey edges and then cut at mid-grey has about the
    // same ink; a dithered one would have ink spread as single dots. Count dots with
    // no black neighbour at all: text and rules have almost none.
    long lonely = 0;
    for (int y = 1; y + 1 < strip.height(); ++y) {
        for (int x = 1; x + 1 < strip.width(); ++x) {
            if (strip.pixelIndex(x, y) != 1)
                continue;
            bool neighbour = false;
            for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                for (int dx = -1; dx <= 1 && !neighbour; ++dx)
                    neighbour = (dx || dy) && strip.pixelIndex(x + dx, y + dy) == 1;
            lonely += neighbour ? 0 : 1;
        }
    }
    const Ink ink = inkOf(strip);
    EXPECT_GT(ink.dots, 3000);
    EXPECT_LT(lonely * 100, ink.dots); // under one per cent
    // Drawn twice, the same dots.
    EXPECT_EQ(pbmOf(r.renderRoll({384, 203, false})), pbmOf(strip));
}

// Every digit of a long amount is printed on both widths (two amounts that differ only
// in the last digit print differently), and a name too long for the line is marked as
// cut. The pictures are kept for a person to look at.
TEST_F(Roll, LongAmountsKeepEveryDigitAndACutNameIsMarked) {
    const QString name = QStringLiteral("进口特级初榨橄榄油礼盒装五升装附赠木质开瓶器");
    for (const auto &[width, dots] :
         {std::pair{ReceiptWidth::Mm58, 384}, std::pair{ReceiptWidth::Mm76, 576}}) {
        SCOPED_TRACE(dots);
        const auto strip = [&](const QString &amount, const QString &total) {
            tillSql("DELETE FROM xsxx");
            tillSql(QStringLiteral("insert into xsxx (单号, 时间, 品名, 单价, 数量, 金额, 折后) "
                                   "values ('20261211093005', '2026-12-11 09:30:05', '%1', "
                                   "%2, 1, %2, %2)")
                        .arg(name, amount));
            ReceiptReport &r = prepared(width, ReceiptVariant::Plain, 1);
            r.parts().totalAmount->setText(total);
            r.parts().due->setText(total);
            const QImage image = r.renderRoll({dots, 203, width == ReceiptWidth::Mm76});
            keep(image, QStringLiteral("receipt%1-%2").arg(dots).arg(amount));
            return pbmOf(image);
        };
        EXPECT_NE(strip(QStringLiteral("12345678.91"), QStringLiteral("1")),
                  strip(QStringLiteral("12345678.92"), QStringLiteral("1")))
            << "the line's amount lost its last digit";
        EXPECT_NE(strip(QStringLiteral("1"), QStringLiteral("123456789.91")),
                  strip(QStringLiteral("1"), QStringLiteral("123456789.92")))
            << "the total lost its last digit";
    }
}

TEST_F(Roll, ALong76mmReceiptIsOneStripWithoutPages) {
    lines(30);
    ReceiptReport &r = prepared(ReceiptWidth::Mm76, ReceiptVariant::Plain, 30);
    // On pages the 76 mm form runs over onto a second page (its rows are 30 pixels,
    // the length rule counts 25).
    EXPECT_GE(r.renderToImages().size(), 2);
    const QImage strip = r.renderRoll({576, 203, true});
    keep(strip, QStringLiteral("receipt76-long"));
    const double scale = 203.0 / 96;
    EXPECT_NEAR(strip.height(), (5 + 100 + 30 * 30 + 103 + 16) * scale, 4);
    const Ink ink = inkOf(strip);
    EXPECT_GE(ink.bottom, strip.height() - 60);
}

TEST_F(Roll, ALineNarrowerThanTheBandGetsTheBandMadeNarrower) {
    lines(1);
    ReceiptReport &r = prepared(ReceiptWidth::Mm76, ReceiptVariant::Plain, 1);
    const QImage strip = r.renderRoll({512, 203, true}); // an 80 mm printer of 180 dpi
    EXPECT_EQ(strip.width(), 512);
    const Ink ink = inkOf(strip);
    EXPECT_GE(ink.left, 0);
    EXPECT_LE(ink.right, 511);
    EXPECT_GT(ink.right, 400);
}

// ---------------------------------------------------------------------------
// The job

TEST(EscPosJobTest, CommandsInOrderAndTheStripAsItWas) {
    QImage strip(384, 600, QImage::Format_Mono);
    strip.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    strip.fill(0);
    for (int y = 0; y < 600; ++y)
        for (int x = (y * 7) % 13; x < 384; x += 11)
            strip.setPixel(x, y, 1);
    const EscPosJob with = decodeEscPos(EscPos::job(strip, true, true));
    EXPECT_EQ(with.error, QString());
    EXPECT_EQ(with.names(), (QStringList{"ESC @", "GS v 0", "GS v 0", "GS v 0", "GS V", "ESC p"}));
    // 48 bytes a row, in bands of at most 256 rows.
    EXPECT_EQ(with.commands[1].arguments, QByteArray("0\x00\x30\x00\x00\x01", 6));
    EXPECT_EQ(with.commands[3].arguments, QByteArray("0\x00\x30\x00\x58\x00", 6));
    EXPECT_EQ(with.commands[4].arguments, QByteArray("\x42\x00", 2)); // feed to the cutter, cut
    EXPECT_EQ(with.commands[5].arguments, QByteArray("\x00\x19\xfa", 3));
    EXPECT_EQ(with.pbm(), pbmOf(strip));

    const EscPosJob without = decodeEscPos(EscPos::job(strip, false, false));
    EXPECT_EQ(without.names(), (QStringList{"ESC @", "GS v 0", "GS v 0", "GS v 0", "ESC d"}));
    EXPECT_EQ(without.pbm(), pbmOf(strip));
}

TEST(EscPosJobTest, APdfIsNoEscPos) {
    EXPECT_FALSE(decodeEscPos("%PDF-1.4\n...").error.isEmpty());
}

// ---------------------------------------------------------------------------
// The printer's own status (DLE EOT 1, 2 and 4)

TEST(PrinterStatusTest, AnswersReadAsTheFaultsTheyName) {
    using S = PrinterStatus::Status;
    using Byte = std::optional<char>;
    const Byte none;
    struct Case {
        const char *name;
        Byte printer, cause, paper;
        S status;
        const char *fault; // a part of the message, "" when the printer may print
    };
    const Case cases[] = {
        {"all well", '\x12', '\x12', '\x12', S{}, ""},
        {"no answer at all", none, none, none, S{}, ""},
        {"offline", '\x1a', '\x12', '\x12', S{.offline = true}, "离线"},
        {"cover open", '\x1a', '\x16', '\x12', S{.offline = true, .coverOpen = true}, "纸仓盖"},
        {"stopped at paper end", '\x1a', '\x32', '\x72', S{.offline = true, .paperOut = true},
         "缺纸"},
        {"roll sensor alone says paper end", '\x12', none, '\x72', S{.paperOut = true}, "缺纸"},
        {"paper near end prints on", '\x12', '\x12', '\x1e', S{.paperLow = true}, ""},
        {"an error (cutter)", '\x1a', '\x52', '\x12', S{.offline = true, .error = true}, "出错"},
        {"cover open and paper out: paper first", '\x1a', '\x36', '\x72',
         S{.offline = true, .coverOpen = true, .paperOut = true}, "缺纸"},
        // Bytes that are no status byte (fixed bits wrong) say nothing.
        {"not status bytes", '\xff', '\x00', '\x7f', S{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const S s = PrinterStatus::decode(c.printer, c.cause, c.paper);
        EXPECT_EQ(s, c.status);
        const QString fault = PrinterStatus::fault(s);
        EXPECT_EQ(fault.isEmpty(), QByteArray(c.fault).isEmpty()) << fault.toStdString();
        EXPECT_TRUE(fault.contains(QString::fromUtf8(c.fault))) << fault.toStdString();
    }
}

TEST(PrinterStatusTest, OnlySocketAddressesAreAsked) {
    struct Case {
        const char *uri;
        bool network;
        const char *host;
        quint16 port;
    };
    const Case cases[] = {
        {"socket://192.168.1.87:9100", true, "192.168.1.87", 9100},
        {"socket://pos80.local", true, "pos80.local", 9100},
        {"socket://127.0.0.1:4711/?waiteof=false", true, "127.0.0.1", 4711},
        {"usb://Printer/POS-58?serial=1", false, "", 0},
        {"ipp://printer.local/ipp/print", false, "", 0},
        {"cups-pdf:/", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        QString host;
        quint16 port = 0;
        EXPECT_EQ(PrinterStatus::networkPrinter(QString::fromUtf8(c.uri), &host, &port), c.network);
        EXPECT_EQ(host, QString::fromUtf8(c.host));
        EXPECT_EQ(port, c.port);
    }
}

TEST(PrinterStatusTest, TheJobsLimitGrowsWithItsBytes) {
    EXPECT_EQ(PrintQueue::jobLimitMs(0), PrintQueue::jobLimitBaseMs);
    // A 37 KB receipt: the base and a little over two seconds for its bytes.
    EXPECT_NEAR(PrintQueue::jobLimitMs(37 * 1024), PrintQueue::jobLimitBaseMs + 2312, 1);
    EXPECT_LT(PrintQueue::jobLimitMs(37 * 1024), 10000);
}

// ---------------------------------------------------------------------------
// The path print() takes

class PrintPath : public EscPosFixture {};

TEST_F(PrintPath, EscPosModeSendsTheStripAsRawRaster) {
    settings("ESC/POS 点阵");
    lines(3);
    ReceiptReport &r = prepared(ReceiptWidth::Mm58, ReceiptVariant::Customer, 3);
    r.print();
    const EscPosJob job = onlyJob();
    EXPECT_EQ(job.error, QString());
    EXPECT_EQ(job.names().first(), QStringLiteral("ESC @"));
    EXPECT_EQ(job.count("GS V"), 1);
    EXPECT_EQ(job.count("ESC p"), 1);
    EXPECT_EQ(job.image.width(), 384);
    keep(job.image, QStringLiteral("decoded58"));
    // The job is the receipt drawn straight at the same dots, dot for dot.
    EXPECT_EQ(job.pbm(), pbmOf(r.renderRoll({384, 203, false})));
    EXPECT_EQ(jobs[0].printer, QStringLiteral("handover"));
    EXPECT_EQ(jobs[0].title, QStringLiteral("小票"));
}

TEST_F(PrintPath, The76mmFormGoesOnThe80mmLine) {
    settings("ESC/POS 点阵");
    lines(2);
    ReceiptReport &r = prepared(ReceiptWidth::Mm76, ReceiptVariant::CustomerPhone, 2);
    r.print();
    const EscPosJob job = onlyJob();
    EXPECT_EQ(job.image.width(), 576);
    EXPECT_EQ(job.pbm(), pbmOf(r.renderRoll({576, 203, true})));
}

TEST_F(PrintPath, DotsPerLineFollowTheSettings) {
    settings("ESC/POS 点阵", 432, 512, false, false, QStringLiteral("POS80"));
    lines(1);
    prepared(ReceiptWidth::Mm58, ReceiptVariant::Plain, 1).print();
    prepared(ReceiptWidth::Mm76, ReceiptVariant::Plain, 1).print();
    ASSERT_EQ(jobs.size(), 2);
    const EscPosJob narrow = decodeEscPos(jobs[0].data);
    const EscPosJob wide = decodeEscPos(jobs[1].data);
    EXPECT_EQ(narrow.image.width(), 432);
    EXPECT_EQ(wide.image.width(), 512);
    // Cut off: fed to the tear bar instead; drawer off: no pulse.
    EXPECT_EQ(narrow.count("GS V"), 0);
    EXPECT_EQ(narrow.count("ESC d"), 1);
    EXPECT_EQ(narrow.count("ESC p"), 0);
    EXPECT_EQ(jobs[0].printer, QStringLiteral("POS80"));
}

TEST_F(PrintPath, DriverModeAndNoSettingsOnADriverQueueSendThePdf) {
    lines(1);
    ReceiptReport &r = prepared(ReceiptWidth::Mm58, ReceiptVariant::Plain, 1);
    r.print(); // no settings row: 自动; the hand-over answers as a queue with a driver
    settings("驱动");
    r.print();
    settings("自动");
    r.print();
    ASSERT_EQ(jobs.size(), 3);
    for (const PrintQueue::Job &job : jobs) {
        EXPECT_EQ(job.format, QByteArray("application/pdf"));
        EXPECT_TRUE(job.data.startsWith("%PDF"));
    }
}

// ---------------------------------------------------------------------------
// The settings

class Settings : public EscPosFixture {};

TEST_F(Settings, NoRowIsAutoWithTheDefaults) {
    const Printer::Settings s = Printer::load();
    EXPECT_EQ(s.queue, QString());
    EXPECT_EQ(s.mode, Printer::Mode::Auto);
    EXPECT_EQ(s.dots58, 384);
    EXPECT_EQ(s.dots76, 576);
    EXPECT_TRUE(s.cut);
    EXPECT_TRUE(s.drawer);
}

TEST_F(Settings, SavedAndReadBack) {
    Printer::Settings s;
    s.queue = QStringLiteral("POS58");
    s.mode = Printer::Mode::Raster;
    s.dots58 = 416;
    s.dots76 = 512;
    s.cut = false;
    s.drawer = false;
    Connection c;
    Printer::save(c, s);
    EXPECT_EQ(Printer::load(), s);
    s.mode = Printer::Mode::Driver;
    Printer::save(c, s);
    EXPECT_EQ(Printer::load(), s);
    EXPECT_EQ(column("SELECT count(*) FROM dyj"), QStringList{"1"});
    EXPECT_EQ(column("SELECT 模式 FROM dyj"), QStringList{"驱动"});
}

TEST_F(Settings, UnusableValuesReadAsTheDefaults) {
    sql("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES "
        "(NULL, '激光', 385, 99999, NULL, NULL)");
    const Printer::Settings s = Printer::load();
    EXPECT_EQ(s, Printer::Settings());
}

TEST_F(Settings, AFileWithoutTheTableReadsAsTheDefaults) {
    sql("DROP TABLE dyj");
    Connection c; // shares the handle opened before the table went
    EXPECT_EQ(Printer::load(c), Printer::Settings());
}

// ---------------------------------------------------------------------------
// The print action: copies and the cash drawer

class Drawer : public EscPosFixture {
protected:
    void SetUp() override {
        EscPosFixture::SetUp();
        main = shellForms().main;
        main->ComboBox6->setEditText(QStringLiteral("张三"));
        main->show();
        main->CheckBox3->setChecked(false);
        main->CheckBox2->setChecked(false);
        main->ComboBox5->setEditText(QStringLiteral("58"));
    }
    void addLine(const QString &name, const QString &price, const QString &quantity) {
        enterLine(main, name, price, quantity);
    }
    void sale(const char *copies) {
        main->ComboBox3->setEditText(QString::fromLatin1(copies));
        addLine(QStringLiteral("绿茶"), QStringLiteral("3.5"), QStringLiteral("2"));
        QTest::keyClick(main, Qt::Key_F5);
    }
    int pulses(int job) { return decodeEscPos(jobs.at(job).data).count("ESC p"); }
    int cuts(int job) { return decodeEscPos(jobs.at(job).data).count("GS V"); }

    TMainForm *main = nullptr;
};

TEST_F(Drawer, TwoCopiesAreTwoCutJobsThatOpenTheDrawerOnce) {
    settings("ESC/POS 点阵");
    sale("2");
    ASSERT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(cuts(0), 1);
    EXPECT_EQ(cuts(1), 1);
    EXPECT_EQ(pulses(0), 1);
    EXPECT_EQ(pulses(1), 0);
    EXPECT_EQ(decodeEscPos(jobs[0].data).pbm(), decodeEscPos(jobs[1].data).pbm());
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"1"});

    // The next sale opens it again, also with the same texts and the same number.
    jobs.clear();
    sale("1");
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(pulses(0), 1);
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"2"});
}

TEST_F(Drawer, SwitchedOffNoPulse) {
    settings("ESC/POS 点阵", 384, 576, true, false);
    sale("2");
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(pulses(0) + pulses(1), 0);
    EXPECT_EQ(cuts(0) + cuts(1), 2);
}

// Two copies, the second refused: the first reached the printer with the pulse, so F5
// again (a second later: the receipt's printed time has moved on) does not open the
// drawer again. The sale decides, not the receipt's picture.
TEST_F(Drawer, TheSecondCopyRefusedAndPrintedAgainOpensTheDrawerOnce) {
    settings("ESC/POS 点阵");
    int handed = 0;
    PrintQueue::setHandover([this, &handed](const PrintQueue::Job &job) {
        if (++handed == 2)
            throw PrintError(QStringLiteral("打印失败：打印机拒绝了打印任务"));
        jobs << job;
    });
    sale("2");
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(pulses(0), 1);
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});

    now = now.addSecs(1);
    main->Edit2->setText(timeText(now)); // as the window's clock moves it on
    clearBoxes();
    QTest::keyClick(main, Qt::Key_F5);
    EXPECT_TRUE(boxes.empty()) << boxTexts().join('|').toStdString();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_NE(decodeEscPos(jobs[0].data).pbm(), decodeEscPos(jobs[1].data).pbm())
        << "the printed time did not move";
    EXPECT_EQ(pulses(1) + pulses(2), 0) << "the drawer opened twice for one sale";
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"1"});

    // The next sale opens it again.
    jobs.clear();
    sale("1");
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(pulses(0), 1);
}

TEST_F(Drawer, AFailedPrintRecordsNothingAndPrintingAgainOpensTheDrawer) {
    settings("ESC/POS 点阵");
    PrintQueue::setHandover([](const PrintQueue::Job &) {
        throw PrintError(QStringLiteral("打印失败：打印机拒绝了打印任务"));
    });
    sale("1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"0"});
    EXPECT_EQ(tillColumn("SELECT count(*) FROM xsxx"), QStringList{"1"});

    PrintQueue::setHandover([this](const PrintQueue::Job &job) { jobs << job; });
    clearBoxes();
    QTest::keyClick(main, Qt::Key_F5);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(pulses(0), 1);
    EXPECT_EQ(column("SELECT count(*) FROM xstj"), QStringList{"1"});
}

// ---------------------------------------------------------------------------
// The test page and the 打印机 tab

class TestPageTest : public EscPosFixture {};

TEST_F(TestPageTest, TheDrawerButtonSendsThePulseAloneAndOnlyInEscPos) {
    TXtForm *xt = adminForms().xt;
    PrinterTab *tab = xt->TabSheet4;
    xt->PageControl1->setCurrentWidget(tab);
    for (const auto &[mode, escPos] : {std::pair{"ESC/POS 点阵", true}, std::pair{"驱动", false}}) {
        SCOPED_TRACE(mode);
        settings(mode);
        jobs.clear();
        clearBoxes();
        xt->show();
        tab->load();
        QTest::mouseClick(tab->DrawerTestButton, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].isError, !escPos) << boxes[0].text.toStdString();
        ASSERT_EQ(jobs.size(), escPos ? 1 : 0);
        if (escPos) {
            EXPECT_EQ(decodeEscPos(jobs[0].data).names(), (QStringList{"ESC @", "ESC p"}));
            EXPECT_EQ(jobs[0].format, QByteArray("application/vnd.cups-raw"));
        }
        xt->hide();
    }
}

TEST_F(TestPageTest, RulerEvery48DotsAcrossTheWholeLine) {
    for (const auto &[width, line, centred] :
         {std::tuple{ReceiptWidth::Mm58, 384, false}, std::tuple{ReceiptWidth::Mm76, 576, true}}) {
        SCOPED_TRACE(line);
        auto page = TestPage::make(width, QStringLiteral("岚溪小店"), Printer::Settings());
        const QImage strip = page->renderRoll({line, 203, centred});
        keep(strip, QStringLiteral("testpage%1").arg(line));
        EXPECT_EQ(strip.width(), line);
        // The ruler: a line across the whole line of dots, and just above it a row
        // that crosses every mark (2 dots wide, every 48 dots, and the line's last two
        // dots) and no other black dot.
        int base = -1;
        for (int y = 0; y < strip.height() && base < 0; ++y) {
            int black = 0;
            for (int x = 0; x < line; ++x)
                black += strip.pixelIndex(x, y);
            if (black == line)
                base = y;
        }
        ASSERT_GT(base, 2);
        for (int x = 0; x < line; ++x) {
            const bool mark = x % 48 < 2 || x >= line - 2;
            EXPECT_EQ(strip.pixelIndex(x, base - 2) == 1, mark) << "dot " << x;
        }
    }
}

TEST_F(TestPageTest, PrintedFromTheTabThroughTheReceiptPath) {
    settings("ESC/POS 点阵");
    TXtForm *xt = adminForms().xt;
    ASSERT_EQ(xt->PageControl1->count(), 5);
    EXPECT_EQ(xt->PageControl1->tabText(3), QStringLiteral("打印机"));
    EXPECT_EQ(xt->PageControl1->tabText(4), QStringLiteral("备份"));
    // The five captions side by side, none hidden behind scroll buttons.
    EXPECT_LE(xt->PageControl1->tabBar()->sizeHint().width(), xt->PageControl1->width());
    PrinterTab *tab = xt->TabSheet4;
    xt->PageControl1->setCurrentWidget(tab);
    xt->show();
    QTest::qWait(0);
    EXPECT_EQ(tab->ModeBox->currentText(), QStringLiteral("ESC/POS 点阵"));
    keep(xt->grab().toImage(), QStringLiteral("printer-tab"));
    tab->TestWidthBox->setCurrentIndex(0);
    QTest::mouseClick(tab->TestButton, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{"测试页已发送到打印机！"});
    const EscPosJob job = onlyJob();
    EXPECT_EQ(job.error, QString());
    EXPECT_EQ(job.image.width(), 384);
    EXPECT_EQ(job.count("GS V"), 1);
    EXPECT_EQ(job.count("ESC p"), 0) << "the test page opened the drawer";
    EXPECT_EQ(jobs[0].title, QStringLiteral("打印测试页"));
    auto direct = TestPage::make(ReceiptWidth::Mm58, QStringLiteral("岚溪小店"), Printer::load());
    EXPECT_EQ(job.pbm(), pbmOf(direct->renderRoll({384, 203, false})));

    // With a driver the same page goes as a PDF.
    jobs.clear();
    clearBoxes();
    settings("驱动");
    tab->load();
    QTest::mouseClick(tab->TestButton, Qt::LeftButton);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs[0].data.startsWith("%PDF"));
    xt->hide();
}

TEST_F(TestPageTest, TheAdministratorEditsAndSavesTheTab) {
    TXtForm *xt = adminForms().xt;
    PrinterTab *tab = xt->TabSheet4;
    tab->load();
    EXPECT_EQ(tab->QueueBox->currentData().toString(), QString());
    EXPECT_EQ(tab->ModeBox->currentText(), QStringLiteral("自动"));
    EXPECT_EQ(tab->Dots58Box->value(), 384);
    EXPECT_EQ(tab->Dots76Box->value(), 576);
    EXPECT_TRUE(tab->CutBox->isChecked());
    EXPECT_TRUE(tab->DrawerBox->isChecked());

    tab->ModeBox->setCurrentIndex(2);
    tab->Dots58Box->setValue(432);
    tab->DrawerBox->setChecked(false);
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{"打印机设置保存成功！"});
    EXPECT_EQ(column("SELECT 队列 || '|' || 模式 || '|' || 点数58 || '|' || 点数76 || '|' || 切纸 "
                     "|| '|' || 钱箱 FROM dyj"),
              QStringList{"|ESC/POS 点阵|432.0|576.0|1.0|0.0"});

    // Dots that are no whole byte are refused.
    clearBoxes();
    tab->Dots76Box->setValue(577);
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{"每行点数必须是 8 的倍数！"});
    EXPECT_EQ(Printer::load().dots76, 576);

    // A test page waits for the shown settings to be saved.
    clearBoxes();
    QTest::mouseClick(tab->TestButton, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{"请先保存打印机设置，再打印测试页！"});
    EXPECT_TRUE(jobs.isEmpty());
}

// The tab shows what is stored each time it is shown, and 保存 writes only the fields
// changed here: another till's change to another field stays, its change to the same
// field refuses the save.
TEST_F(TestPageTest, TheTabShowsWhatIsStoredNowAndSavesOnlyWhatChanged) {
    TXtForm *xt = adminForms().xt;
    PrinterTab *tab = xt->TabSheet4;
    xt->PageControl1->setCurrentWidget(tab);
    const auto stored = [this] {
        return column("SELECT 队列 || '|' || 模式 || '|' || 点数58 || '|' || 钱箱 FROM dyj");
    };
    settings("ESC/POS 点阵");
    xt->show();
    EXPECT_EQ(tab->ModeBox->currentText(), QStringLiteral("ESC/POS 点阵"));

    // An edit left unsaved is gone when the tab is shown again; another till's change is
    // there.
    tab->Dots58Box->setValue(512);
    xt->hide();
    sql("UPDATE dyj SET 钱箱 = 0");
    xt->show();
    EXPECT_EQ(tab->Dots58Box->value(), 384);
    EXPECT_FALSE(tab->DrawerBox->isChecked());

    // Another till changes the queue while this one changes the dots: both stay.
    sql("UPDATE dyj SET 队列 = 'POS80'");
    tab->Dots58Box->setValue(432);
    clearBoxes();
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), QStringList{"打印机设置保存成功！"});
    EXPECT_EQ(stored(), QStringList{"POS80|ESC/POS 点阵|432.0|0.0"});
    EXPECT_EQ(tab->QueueBox->currentData().toString(), QStringLiteral("POS80"));

    // Both change the mode: this one's save is refused, the other's stays and is shown.
    sql("UPDATE dyj SET 模式 = '自动'");
    tab->ModeBox->setCurrentIndex(1); // 驱动
    clearBoxes();
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("另一台收银机")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(stored(), QStringList{"POS80|自动|432.0|0.0"});
    EXPECT_EQ(tab->ModeBox->currentText(), QStringLiteral("自动"));
    xt->hide();
}

TEST_F(TestPageTest, AnOrdinaryUserOnlySeesTheTab) {
    settings("驱动", 416, 512, false, true, QStringLiteral("POS58"));
    PrinterTab *tab = adminForms().xt->TabSheet4;
    tab->load();
    applyPermission(QString::fromUtf8(kOrdinaryUser));
    for (QWidget *w : std::initializer_list<QWidget *>{tab->QueueBox, tab->ModeBox, tab->Dots58Box,
                                                       tab->Dots76Box, tab->CutBox, tab->DrawerBox,
                                                       tab->SaveButton, tab->TestButton})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(tab->isEnabled()); // seen
    EXPECT_EQ(tab->QueueBox->currentData().toString(), QStringLiteral("POS58"));
    EXPECT_EQ(tab->Dots58Box->value(), 416);
    // Even reached some other way, nothing is saved or printed.
    tab->Dots58Box->setValue(384);
    emit tab->SaveButton->clicked();
    emit tab->TestButton->clicked();
    EXPECT_EQ(boxTexts(), (QStringList{"您没有权限设置打印机！", "您没有权限设置打印机！"}));
    EXPECT_EQ(Printer::load().dots58, 416);
    EXPECT_TRUE(jobs.isEmpty());

    applyPermission(QString::fromUtf8(kAdministrator));
    EXPECT_TRUE(tab->SaveButton->isEnabled());
    EXPECT_TRUE(tab->Dots58Box->isEnabled());
}

} // namespace
