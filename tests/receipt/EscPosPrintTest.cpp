// Receipts end to end through the print system to a thermal roll printer: a fake
// network ESC/POS printer (a TCP listener) behind a raw queue. What arrives there is
// read back into commands and a picture and compared with the receipt drawn
// directly. Needs root (to add queues) and the print system of scripts/start-cups;
// skipped otherwise. The system's default queue stays "PDF": the raw queue is this
// program's default through PRINTER, as lp would take it, except in the one test that
// makes it the system's default and puts "PDF" back.
#include "AdminForms.h"
#include "Clock.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "EscPosDecode.h"
#include "FakeRollPrinter.h"
#include "MainUnit.h"
#include "PrintQueue.h"
#include "PrinterStatus.h"
#include "PrinterTab.h"
#include "ReceiptCopy.h"
#include "ReceiptForms.h"
#include "ShellForms.h"
#include "TestEnv.h"
#include "XtUnit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <functional>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// The system's default queue (lpstat -d without this program's PRINTER).
QString systemDefault() {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PRINTER"));
    environment.remove(QStringLiteral("LPDEST"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype colon = out.indexOf(QLatin1String(": "));
    return colon < 0 ? QString() : out.mid(colon + 2).trimmed();
}

// Sets the system's default queue for as long as it lives, then puts the one before
// back (also when the test fails half-way).
class DefaultQueue {
public:
    explicit DefaultQueue(const QString &queue) : before_(systemDefault()) {
        runTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue});
    }
    ~DefaultQueue() {
        if (!before_.isEmpty())
            runTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), before_});
    }
    DefaultQueue(const DefaultQueue &) = delete;
    DefaultQueue &operator=(const DefaultQueue &) = delete;

private:
    QString before_;
};

class RawPrint : public FormsTest {
protected:
    void SetUp() override {
        const QString why = RawQueue::unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        FormsTest::SetUp();
        printer = std::make_unique<FakeRollPrinter>();
        ASSERT_TRUE(printer->listening());
        queue = std::make_unique<RawQueue>(QStringLiteral("EscPosTest_%1").arg(::getpid()),
                                           printer->uri());
        ASSERT_TRUE(queue->ok()) << queue->error().toStdString();
        previousPrinter = qgetenv("PRINTER");
        qputenv("PRINTER", queue->name().toUtf8());
        qunsetenv("LPDEST");

        clockMoves();
        sql("UPDATE dynr SET 店名 = '岚溪小店', 备注 = '谢谢惠顾'");
        main = shellForms().main;
        main->show();
        main->CheckBox2->setChecked(false);
        main->CheckBox3->setChecked(false);
        main->ComboBox5->setEditText(QStringLiteral("58"));
        main->ComboBox3->setEditText(QStringLiteral("1"));
        main->ComboBox6->setEditText(QStringLiteral("王五"));
    }

    void TearDown() override {
        PrintQueue::setBeforeSubmit({});
        Clock::setSource({});
        if (previousPrinter.isNull())
            qunsetenv("PRINTER");
        else
            qputenv("PRINTER", previousPrinter);
        queue.reset();
        printer.reset();
        FormsTest::TearDown();
    }

    void settings(const QString &queueName, const char *mode, bool drawer = true) {
        sql("DELETE FROM dyj");
        sql(QStringLiteral("INSERT INTO dyj (队列, 模式, 点数58, 点数76, 切纸, 钱箱) VALUES "
                           "('%1', '%2', 384, 576, 1, %3)")
                .arg(queueName, QString::fromUtf8(mode))
                .arg(drawer ? 1 : 0));
    }

    void addLine(const QString &name, const QString &price, const QString &quantity) {
        enterLine(main, name, price, quantity);
    }
    void threeLines() {
        addLine(QStringLiteral("苹果"), QStringLiteral("12.5"), QStringLiteral("2"));
        addLine(QStringLiteral("香蕉"), QStringLiteral("3"), QStringLiteral("1"));
        addLine(QStringLiteral("可口可乐 330ml"), QStringLiteral("3.5"), QStringLiteral("3"));
    }
    void f5() { QTest::keyClick(main, Qt::Key_F5); }

    // The receipt the print action prints, drawn directly at the same dots at the
    // moment it is sent (after the sale is recorded its lines are gone).
    void captureDirect(ReceiptReport &report, const Report::Roll &roll) {
        PrintQueue::setBeforeSubmit([this, &report, roll] {
            if (direct.isNull())
                direct = report.renderRoll(roll);
        });
    }

    // A clock one second further at every look: every receipt has its own number. It
    // goes on from the last time it gave (or a fixed time put in between).
    void clockMoves() {
        Clock::setSource([this] {
            clockTime = clockTime.addSecs(1);
            return clockTime;
        });
    }

    int recorded() { return column("SELECT count(*) FROM xstj").value(0).toInt(); }
    int saleLines() { return tillColumn("SELECT count(*) FROM xsxx").value(0).toInt(); }

    std::unique_ptr<FakeRollPrinter> printer;
    std::unique_ptr<RawQueue> queue;
    QByteArray previousPrinter;
    TMainForm *main = nullptr;
    QImage direct;
    QDateTime clockTime = QDateTime(QDate(2031, 5, 1), QTime(9, 0, 0));
};

TEST_F(RawPrint, F5On58mmSendsEscPosRasterToTheDefaultRawQueue) {
    threeLines();
    captureDirect(receiptForms().dy58->QuickRep1, {384, 203, false});
    f5();
    ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(recorded(), 1);
    EXPECT_EQ(saleLines(), 0);
    ASSERT_TRUE(printer->waitForJobs(1)) << "nothing reached the printer";
    const QByteArray bytes = printer->jobs().at(0);
    EXPECT_FALSE(bytes.contains("%PDF"));
    const EscPosJob job = decodeEscPos(bytes);
    EXPECT_EQ(job.error, QString());
    ASSERT_FALSE(job.commands.isEmpty());
    EXPECT_EQ(job.commands.first().name, QStringLiteral("ESC @"));
    EXPECT_GE(job.count("GS v 0"), 1);
    EXPECT_EQ(job.count("GS V"), 1);
    EXPECT_EQ(job.count("ESC p"), 1);
    EXPECT_EQ(job.names().last(), QStringLiteral("ESC p"));
    EXPECT_EQ(job.image.width(), 384);
    ASSERT_FALSE(direct.isNull());
    EXPECT_EQ(job.pbm(), pbmOf(direct)) << "the printed picture is not the receipt";
    if (!qEnvironmentVariableIsEmpty("ESCPOS_PNG_DIR"))
        job.image.save(qEnvironmentVariable("ESCPOS_PNG_DIR") + QStringLiteral("/cups58.png"));
    EXPECT_TRUE(queue->waitForIdle());
    EXPECT_EQ(systemDefault(), QStringLiteral("PDF"));
}

TEST_F(RawPrint, F5On76mmPrints576Dots) {
    main->CheckBox3->setChecked(true); // customer and phone
    main->Edit9->setText(QStringLiteral("李四"));
    main->Edit10->setText(QStringLiteral("13800000000"));
    main->ComboBox5->setEditText(QStringLiteral("76"));
    threeLines();
    captureDirect(receiptForms().dy76->QuickRep3, {576, 203, true});
    f5();
    ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    ASSERT_TRUE(printer->waitForJobs(1));
    const EscPosJob job = decodeEscPos(printer->jobs().at(0));
    EXPECT_EQ(job.error, QString());
    EXPECT_EQ(job.image.width(), 576);
    EXPECT_EQ(job.pbm(), pbmOf(direct));
    EXPECT_EQ(job.count("GS V"), 1);
    EXPECT_EQ(recorded(), 1);
}

TEST_F(RawPrint, TwoCopiesAreTwoCutJobsOneDrawerPulseAndOneRecord) {
    main->ComboBox3->setEditText(QStringLiteral("2"));
    threeLines();
    f5();
    ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    ASSERT_TRUE(printer->waitForJobs(2));
    QThread::msleep(300);
    const QList<QByteArray> jobs = printer->jobs();
    ASSERT_EQ(jobs.size(), 2);
    const EscPosJob first = decodeEscPos(jobs[0]);
    const EscPosJob second = decodeEscPos(jobs[1]);
    EXPECT_EQ(first.count("GS V"), 1);
    EXPECT_EQ(second.count("GS V"), 1);
    EXPECT_EQ(first.count("ESC p") + second.count("ESC p"), 1);
    EXPECT_EQ(first.pbm(), second.pbm());
    EXPECT_EQ(recorded(), 1);
}

TEST_F(RawPrint, DrawerSwitchedOffGivesNoPulse) {
    settings(QString(), "自动", false);
    threeLines();
    f5();
    ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    ASSERT_TRUE(printer->waitForJobs(1));
    const EscPosJob job = decodeEscPos(printer->jobs().at(0));
    EXPECT_EQ(job.count("ESC p"), 0);
    EXPECT_EQ(job.count("GS V"), 1);
}

TEST_F(RawPrint, ANamedQueueInTheSettingsWhileTheDefaultStaysThePdfPrinter) {
    qunsetenv("PRINTER"); // the system's default: "PDF", with a driver
    settings(queue->name(), "自动");
    threeLines();
    f5();
    ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    ASSERT_TRUE(printer->waitForJobs(1));
    EXPECT_EQ(decodeEscPos(printer->jobs().at(0)).error, QString());
    EXPECT_EQ(recorded(), 1);
}

TEST_F(RawPrint, TheSystemsDefaultRawQueue) {
    qunsetenv("PRINTER");
    if (systemDefault().isEmpty())
        GTEST_SKIP() << "no system default to put back";
    threeLines();
    {
        const DefaultQueue raw(queue->name());
        ASSERT_EQ(systemDefault(), queue->name());
        f5();
    }
    EXPECT_EQ(systemDefault(), QStringLiteral("PDF"));
    ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    ASSERT_TRUE(printer->waitForJobs(1));
    const EscPosJob job = decodeEscPos(printer->jobs().at(0));
    EXPECT_EQ(job.error, QString());
    EXPECT_EQ(job.image.width(), 384);
    EXPECT_EQ(recorded(), 1);
}

TEST_F(RawPrint, TestPageFromTheTab) {
    TXtForm *xt = adminForms().xt;
    PrinterTab *tab = xt->TabSheet4;
    xt->PageControl1->setCurrentWidget(tab);
    xt->show();
    QTest::qWait(0);
    // The queue is listed; choose it and save.
    const int at = tab->QueueBox->findData(queue->name());
    ASSERT_GE(at, 0);
    tab->QueueBox->setCurrentIndex(at);
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    tab->TestWidthBox->setCurrentIndex(1); // 76 mm form: 576 dots
    QTest::mouseClick(tab->TestButton, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), (QStringList{"打印机设置保存成功！", "测试页已发送到打印机！"}));
    ASSERT_TRUE(printer->waitForJobs(1));
    const EscPosJob job = decodeEscPos(printer->jobs().at(0));
    EXPECT_EQ(job.error, QString());
    EXPECT_EQ(job.image.width(), 576);
    EXPECT_EQ(job.count("GS V"), 1);
    if (!qEnvironmentVariableIsEmpty("ESCPOS_PNG_DIR"))
        job.image.save(qEnvironmentVariable("ESCPOS_PNG_DIR") + QStringLiteral("/cups-test.png"));
    EXPECT_EQ(recorded(), 0);
    xt->hide();
}

TEST_F(RawPrint, EveryRefusalIsAnErrorRecordsNothingAndLeavesNoJob) {
    struct Fault {
        const char *name;
        std::function<void()> make;
        bool midPrint; // after the receipt is drawn, before it is sent
        std::function<void()> mend;
    };
    RawQueue *q = queue.get();
    const std::vector<Fault> faults = {
        {"queue paused (stopped)", [q] { q->pause(); }, false, [q] { q->resume(); }},
        {"queue refusing jobs", [q] { q->reject(); }, false, [q] { q->accept(); }},
        {"queue paused mid-print", [q] { q->pause(); }, true, [q] { q->resume(); }},
        {"queue refusing mid-print", [q] { q->reject(); }, true, [q] { q->accept(); }},
        {"no such queue", [this] { settings(QStringLiteral("NoSuchQueue_EscPos"), "自动"); }, false,
         [this] { sql("DELETE FROM dyj"); }},
    };
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        addLine(QStringLiteral("绿茶"), QStringLiteral("8.8"), QStringLiteral("2"));
        const int lines = saleLines();
        const int before = recorded();
        printer->clear();
        if (fault.midPrint)
            PrintQueue::setBeforeSubmit(fault.make);
        else
            fault.make();
        clearBoxes();
        f5();
        PrintQueue::setBeforeSubmit({});
        EXPECT_TRUE(errorShown()) << "no error box";
        EXPECT_EQ(recorded(), before) << "recorded while printing failed";
        EXPECT_EQ(saleLines(), lines) << "the sale left the screen";
        fault.mend();
        EXPECT_EQ(queue->pendingJobs(), QString()) << "a job waits that would print later";
        QThread::msleep(500);
        EXPECT_TRUE(printer->jobs().isEmpty()) << "the printer got something";

        // Mended: the same sale prints and is recorded.
        clearBoxes();
        f5();
        EXPECT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
        EXPECT_EQ(recorded(), before + 1);
        EXPECT_EQ(saleLines(), 0);
        EXPECT_TRUE(printer->waitForJobs(1));
        EXPECT_TRUE(queue->waitForIdle());
    }
}

// The printer's own faults, as a shop meets them: each stops the sale with a message
// naming the cause, within the limit of the job's watch; nothing is recorded, the sale
// stays on screen and no job is left to print later. Mended, F5 again prints the
// receipt once, records it once, and the drawer has opened once in all.
TEST_F(RawPrint, EveryPrinterFaultStopsTheSaleUntilMendedAndTheDrawerOpensOnce) {
    using F = FakeRollPrinter::Fault;
    RawQueue *q = queue.get();
    struct Case {
        const char *name;
        F fault;
        const char *message;   // a part of the error box's text
        bool midPrint = false; // the queue paused after the receipt is drawn
        int lines = 10;        // lines of the sale: ten make a receipt of about 45 KB
    };
    const Case cases[] = {
        {"not listening", F::NotListening, "没有连接或没有开机"},
        {"refuses connections", F::Refuses, "拒绝了连接"},
        // Sixty lines (about 180 KB): a job that the socket buffers on the way cannot take
        // whole before the printer hangs up (the print system would report it completed).
        {"hangs up after 8 KB", F::HangsUp, "连接断开", false, 60},
        {"stalls", F::Stalls, "没有收完小票"},
        {"paper out (DLE EOT)", F::PaperOut, "缺纸"},
        {"cover open (DLE EOT)", F::CoverOpen, "纸仓盖开着"},
        {"queue paused mid-job", F::None, "已暂停", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        threeLines();
        for (int i = 0; i < c.lines - 3; ++i)
            addLine(QStringLiteral("绿茶 %1").arg(i), QStringLiteral("8.8"), QStringLiteral("2"));
        const int lines = saleLines();
        const int before = recorded();
        printer->clear();
        printer->setFault(c.fault);
        if (c.midPrint)
            PrintQueue::setBeforeSubmit([q] { q->pause(); });
        clearBoxes();
        QElapsedTimer took;
        took.start();
        f5();
        const qint64 ms = took.elapsed();
        PrintQueue::setBeforeSubmit({});
        ASSERT_EQ(boxes.size(), 1u) << boxTexts().join('|').toStdString();
        EXPECT_TRUE(boxes[0].isError);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.message)))
            << boxes[0].text.toStdString();
        const QString message = boxes[0].text;
        EXPECT_EQ(recorded(), before) << "recorded while printing failed";
        EXPECT_EQ(saleLines(), lines) << "the sale left the screen";
        EXPECT_EQ(queue->pendingJobs(), QString()) << "a job waits that would print later";

        printer->setFault(F::None);
        if (c.midPrint)
            q->resume();
        QThread::msleep(300);
        EXPECT_TRUE(printer->jobs().isEmpty()) << "the printer printed the failed receipt";
        clearBoxes();
        f5();
        EXPECT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
        EXPECT_EQ(recorded(), before + 1);
        EXPECT_EQ(saleLines(), 0);
        EXPECT_TRUE(queue->waitForIdle());
        QThread::msleep(300);
        EXPECT_EQ(printer->jobs().size(), 1) << "not one receipt";
        // The message within the limit of the job's watch.
        const qsizetype bytes = printer->jobs().isEmpty() ? 0 : printer->jobs().at(0).size();
        EXPECT_LT(ms, PrintQueue::jobLimitMs(bytes) + 1000) << "the message came late";
        std::cout << "[ fault    ] " << c.name << ": message after " << ms << " ms (limit "
                  << PrintQueue::jobLimitMs(bytes) << " ms for " << bytes
                  << " bytes): " << message.toStdString() << '\n';
        EXPECT_EQ(printer->drawerPulses(), 1) << "the drawer did not open once";
        EXPECT_EQ(queue->pendingJobs(), QString());
    }
}

// A job of this program's user still waiting in the queue: the receipt would wait
// behind it and come out whenever that one does, so F5 is refused at once.
TEST_F(RawPrint, AnUnfinishedJobInTheQueueRefusesTheSaleAtOnce) {
    const QString file = path(QStringLiteral("waiting.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x1b@waiting");
    f.close();
    runTool(QStringLiteral("lp"),
            {QStringLiteral("-d"), queue->name(), QStringLiteral("-o"), QStringLiteral("raw"),
             QStringLiteral("-H"), QStringLiteral("hold"), file});
    ASSERT_NE(queue->pendingJobs(), QString());
    threeLines();
    QElapsedTimer took;
    took.start();
    f5();
    EXPECT_LT(took.elapsed(), 2000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("没有打完的打印任务")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(recorded(), 0);
    EXPECT_EQ(saleLines(), 3);

    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue->name()});
    ASSERT_TRUE(queue->waitForIdle());
    clearBoxes();
    f5();
    EXPECT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
    EXPECT_EQ(recorded(), 1);
    ASSERT_TRUE(printer->waitForJobs(1));
    EXPECT_EQ(printer->jobs().size(), 1);
}

// A printer that does not answer DLE EOT prints all the same: the job's watch holds.
// One that answers is asked on a connection of its own, which is no job.
TEST_F(RawPrint, APrinterThatGivesNoStatusPrintsAndOneThatDoesIsAskedFirst) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers);
        printer->setAnswersStatus(answers);
        printer->clear();
        const int asked = printer->statusQueries();
        threeLines();
        QElapsedTimer took;
        took.start();
        f5();
        std::cout << "[ job      ] F5 to the job completed: " << took.elapsed() << " ms\n";
        EXPECT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
        EXPECT_EQ(printer->statusQueries(), asked + 1);
        ASSERT_TRUE(printer->waitForJobs(1));
        EXPECT_EQ(printer->jobs().size(), 1);
        EXPECT_EQ(decodeEscPos(printer->jobs().at(0)).error, QString());
        EXPECT_EQ(printer->drawerPulses(), 1);
    }
}

// The status a printer gives, read as the program reads it, straight from the fake.
TEST_F(RawPrint, TheStatusOfTheFakePrinterAsTheProgramReadsIt) {
    using F = FakeRollPrinter::Fault;
    const std::pair<F, QString> cases[] = {
        {F::None, QString()},
        {F::PaperOut, QStringLiteral("缺纸")},
        {F::CoverOpen, QStringLiteral("纸仓盖")},
    };
    for (const auto &[fault, word] : cases) {
        printer->setFault(fault);
        const PrinterStatus::Answer a =
            PrinterStatus::ask(QStringLiteral("127.0.0.1"), printer->port());
        EXPECT_TRUE(a.reached);
        EXPECT_TRUE(a.answered);
        const QString text = PrinterStatus::fault(a.status);
        EXPECT_EQ(text.isEmpty(), word.isEmpty()) << text.toStdString();
        EXPECT_TRUE(text.contains(word)) << text.toStdString();
    }
    printer->setFault(F::NotListening);
    QThread::msleep(200);
    EXPECT_FALSE(PrinterStatus::ask(QStringLiteral("127.0.0.1"), printer->port()).reached);
    printer->setFault(F::Refuses);
    QThread::msleep(200);
    EXPECT_TRUE(PrinterStatus::ask(QStringLiteral("127.0.0.1"), printer->port()).hungUp);
    printer->setFault(F::None);
}

// 驱动 on a queue without a driver: refused in the tab, and at print time an error
// instead of a PDF's bytes on the thermal printer; nothing is recorded.
TEST_F(RawPrint, TheDriverPathIsRefusedForARawQueue) {
    TXtForm *xt = adminForms().xt;
    PrinterTab *tab = xt->TabSheet4;
    xt->PageControl1->setCurrentWidget(tab);
    xt->show();
    const int at = tab->QueueBox->findData(queue->name());
    ASSERT_GE(at, 0);
    tab->QueueBox->setCurrentIndex(at);
    tab->ModeBox->setCurrentIndex(1); // 驱动
    QTest::mouseClick(tab->SaveButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("没有驱动"))) << boxes[0].text.toStdString();
    EXPECT_EQ(column("SELECT count(*) FROM dyj WHERE 模式 = '驱动'"), QStringList{"0"});
    xt->hide();

    // Stored some other way (an older version, another tool): F5 refuses.
    settings(queue->name(), "驱动");
    threeLines();
    clearBoxes();
    f5();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].isError);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("没有驱动"))) << boxes[0].text.toStdString();
    EXPECT_EQ(recorded(), 0);
    EXPECT_EQ(saleLines(), 3);
    QThread::msleep(300);
    EXPECT_TRUE(printer->jobs().isEmpty()) << "PDF bytes reached the thermal printer";
    EXPECT_EQ(queue->pendingJobs(), QString());
}

TEST_F(RawPrint, ACopyFromTheDetailWindowOnBothWidthsLeavesTheDrawerShut) {
    for (const auto &[width, line] :
         {std::pair{ReceiptWidth::Mm58, 384}, std::pair{ReceiptWidth::Mm76, 576}}) {
        SCOPED_TRACE(line);
        main->ComboBox5->setEditText(line == 384 ? QStringLiteral("58") : QStringLiteral("76"));
        threeLines();
        const QString number = main->Edit1->text();
        printer->clear();
        f5();
        ASSERT_TRUE(printer->waitForJobs(1)) << "the sale's receipt";
        EXPECT_EQ(decodeEscPos(printer->jobs().at(0)).count("ESC p"), 1);
        const int recordedBefore = recorded();

        // The clock stands still while the copy is asked for: it is marked with that time.
        const QDateTime t = clockTime.addSecs(1);
        Clock::setSource([t] { return t; });
        const bool came = ctrlPInDetail(number);
        clockTime = t;
        clockMoves();
        ASSERT_TRUE(came) << "no window came up";
        ASSERT_FALSE(errorShown()) << boxTexts().join('|').toStdString();
        ASSERT_TRUE(printer->waitForJobs(2)) << "the copy";
        const EscPosJob job = decodeEscPos(printer->jobs().at(1));
        EXPECT_EQ(job.error, QString());
        EXPECT_EQ(job.count("ESC p"), 0);
        EXPECT_EQ(job.count("GS V"), 1);
        EXPECT_EQ(job.image.width(), line);
        // The copy as laid out here, at the time it was asked for.
        ReceiptCopy direct(number, width, ReceiptVariant::Plain, t);
        EXPECT_TRUE(job.pbm() ==
                    pbmOf(direct.report().renderRoll({line, 203, width == ReceiptWidth::Mm76})))
            << "the printed picture is not the copy";
        EXPECT_EQ(recorded(), recordedBefore);
        EXPECT_TRUE(queue->waitForIdle());
    }
}

} // namespace
