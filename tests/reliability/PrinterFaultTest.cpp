// The print system fails while a receipt is printed: the print service stopped, the
// queue paused or refusing jobs, before printing or in the middle of it. Each shows
// an error box; the sale is not recorded, stays on screen and leaves no job behind
// that would print later on its own; once the fault is mended the same sale prints
// and is recorded. Needs the print system of scripts/start-cups and the right to
// stop it (root); skipped otherwise. The same again on a raw queue with a fake ESC/POS
// printer behind it, which gets the receipt as ESC/POS raster.
#include "Clock.h"
#include "EscPosDecode.h"
#include "FakeRollPrinter.h"
#include "MainUnit.h"
#include "PrintQueue.h"
#include "ShellForms.h"
#include "Snapshot.h"
#include "Startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace Reliability;

namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

bool cupsRunning() {
    return run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
        .contains(QLatin1String("is running"));
}

bool pdfPrinterIsDefault() {
    return run(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(QLatin1String(": PDF"));
}

void stopCups() {
    run(QStringLiteral("pkill"), {QStringLiteral("-x"), QStringLiteral("cupsd")});
    for (int i = 0; i < 100 && cupsRunning(); ++i)
        QThread::msleep(100);
}

void startCups() {
    run(QStringLiteral(START_CUPS), {});
}

// The queue the faults are made on: the PDF printer, or the raw queue of the test.
QString &faultQueue() {
    static QString name = QStringLiteral("PDF");
    return name;
}

// Jobs of the queue not yet done: a job left there would print by itself later.
QString pendingJobs() {
    return pendingJobsOf(faultQueue());
}

// Waits until the printer has written every job it has (at most 30 s).
void waitForIdle() {
    waitForQueueIdle(faultQueue());
}

void queue(const char *command) {
    run(QString::fromLatin1(command), {faultQueue()});
}

class PrinterFault : public FormsTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || !pdfPrinterIsDefault())
            GTEST_SKIP() << "needs root and the print system of scripts/start-cups";
        FormsTest::SetUp();
        // A clock one second further at every look: every receipt has its own number.
        auto now = std::make_shared<QDateTime>(QDate(2031, 5, 1), QTime(9, 0, 0));
        Clock::setSource([now] {
            *now = now->addSecs(1);
            return *now;
        });
        main = shellForms().main;
        main->show();
        main->CheckBox2->setChecked(false);
        main->CheckBox3->setChecked(false);
        main->ComboBox5->setEditText(QStringLiteral("58"));
        main->ComboBox3->setEditText(QStringLiteral("1"));
        main->ComboBox6->setEditText(QStringLiteral("王五"));
    }
    void TearDown() override {
        faultQueue() = QStringLiteral("PDF");
        Clock::setSource({});
        PrintQueue::setBeforeSubmit({});
        if (!cupsRunning())
            startCups();
        queue("cupsenable");
        queue("cupsaccept");
        FormsTest::TearDown();
    }

    void addLine() {
        enterLine(main, QStringLiteral("绿茶"), QStringLiteral("8.8"), QStringLiteral("2"));
    }
    void print() { QTest::mouseClick(main->SpeedButton6, Qt::LeftButton); }
    int saleLines() {
        return tillColumn(QStringLiteral("SELECT count(*) FROM xsxx")).value(0).toInt();
    }
    QString file() const { return path(QStringLiteral("data.mdb")); }

    // Every fault in turn; `what` names the queue in the table's rows. `printed` says
    // whether the receipt printed after the mend reached the printer as it should.
    void everyFault(const QString &what, const std::function<bool()> &printed);

    TMainForm *main = nullptr;
};

} // namespace

TEST_F(PrinterFault, EveryFaultIsAnErrorAndTheSamePrintsOnceMended) {
    everyFault(QString(), [] { return true; });
}

TEST_F(PrinterFault, EveryFaultOnARawQueueIsAnErrorAndTheSamePrintsOnceMended) {
    FakeRollPrinter printer;
    ASSERT_TRUE(printer.listening());
    RawQueue raw(QStringLiteral("PrinterFault_%1").arg(::getpid()), printer.uri());
    ASSERT_TRUE(raw.ok()) << raw.error().toStdString();
    const QByteArray before = qgetenv("PRINTER");
    qputenv("PRINTER", raw.name().toUtf8()); // this program's default queue
    faultQueue() = raw.name();
    everyFault(QStringLiteral(" (raw queue, ESC/POS)"), [&printer] {
        // Exactly the one receipt, as ESC/POS raster.
        const bool one = printer.waitForJobs(1) && printer.jobs().size() == 1;
        const bool escPos = one && decodeEscPos(printer.jobs().first()).error.isEmpty() &&
                            !decodeEscPos(printer.jobs().first()).image.isNull();
        printer.clear();
        return escPos;
    });
    if (before.isNull())
        qunsetenv("PRINTER");
    else
        qputenv("PRINTER", before);
}

void PrinterFault::everyFault(const QString &what, const std::function<bool()> &printed) {
    struct Fault {
        const char *name;
        std::function<void()> make;
        bool midPrint; // made after the receipt is rendered, before it is sent
        std::function<void()> mend;
    };
    const std::vector<Fault> faults = {
        {"print queue paused", [] { queue("cupsdisable"); }, false, [] { queue("cupsenable"); }},
        {"print queue refusing jobs", [] { queue("cupsreject"); }, false,
         [] { queue("cupsaccept"); }},
        {"print service stopped", stopCups, false, startCups},
        {"print queue paused mid-print", [] { queue("cupsdisable"); }, true,
         [] { queue("cupsenable"); }},
        {"print service stopped mid-print", stopCups, true, startCups},
    };
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        addLine();
        ASSERT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
        const int lines = saleLines();
        waitForIdle();
        const Snapshot before = snapshot(file());
        if (fault.midPrint)
            PrintQueue::setBeforeSubmit(fault.make);
        else
            fault.make();
        clearBoxes();
        print();
        PrintQueue::setBeforeSubmit({});
        const bool refused = errorShown();
        EXPECT_TRUE(refused) << "no error box";
        const Snapshot now = snapshot(file());
        EXPECT_EQ(now, before) << "recorded while printing failed";
        EXPECT_EQ(saleLines(), lines) << "the sale left the screen";
        fault.mend();
        EXPECT_EQ(pendingJobs(), QString()) << "a job waits that would print later";

        // Mended: the same sale prints and is recorded.
        clearBoxes();
        print();
        EXPECT_FALSE(errorShown()) << boxTexts().join(' ').toStdString();
        EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM xstj")).value(0).toInt(),
                  before.value(QStringLiteral("xstj")).size() + 1);
        EXPECT_EQ(saleLines(), 0);
        EXPECT_EQ(incompleteReceipts(file()), QStringList());
        EXPECT_TRUE(printed()) << "the receipt did not reach the printer as it should";
        reportRow(QString::fromUtf8(fault.name) + what, 1, refused && now == before ? 1 : 0,
                  rowsLost(before, now, before));
    }
}

// Killed while printing, after the receipt was rendered and before the print system
// had it: the receipt was never a file, so nothing with the customer's name, phone or
// amounts is left in the temporary folder, and the sale is not recorded.
TEST_F(PrinterFault, KilledWhilePrintingLeavesNoReceiptFile) {
    const QString temp = path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    // Qt's runtime folder would otherwise be made in the temporary folder.
    const QString runtime = path(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    driver.setProcessEnvironment(env);
    driver.start(QStringLiteral(RELIABILITY_DRIVER), {dir(), QStringLiteral("printkill")});
    ASSERT_TRUE(driver.waitForFinished(60000));
    const bool killed = driver.exitStatus() == QProcess::CrashExit;
    const bool clean = QDir(temp).isEmpty();
    EXPECT_TRUE(killed) << driver.readAllStandardError().toStdString();
    EXPECT_TRUE(clean)
        << QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM xstj")), QStringList{"0"});
    reportRow(QStringLiteral("kill -9 while printing: no receipt file left"), 1,
              killed && clean ? 1 : 0, 0);
}

// Copies or a width the program cannot print (打印份数 "12", "0", POS选择 "80"): F5 is
// refused with a message naming the box, no job reaches the printer and nothing is
// recorded; before this was mended the sale was recorded without a receipt, silently.
// Copies from 1 to 9 print that many receipts: three copies are three jobs at the
// printer, with the drawer opened once.
TEST_F(PrinterFault, CopiesOrAWidthThatCannotBePrintedSendNoJobAndRecordNothing) {
    FakeRollPrinter printer;
    ASSERT_TRUE(printer.listening());
    RawQueue raw(QStringLiteral("PrinterFault_%1").arg(::getpid()), printer.uri());
    ASSERT_TRUE(raw.ok()) << raw.error().toStdString();
    const QByteArray before = qgetenv("PRINTER");
    qputenv("PRINTER", raw.name().toUtf8());
    faultQueue() = raw.name();

    struct Case {
        const char *width, *copies, *says;
    } cases[] = {
        {"58", "12", "打印份数必须是 1 到 9 的整数"},
        {"58", "0", "打印份数必须是 1 到 9 的整数"},
        {"80", "1", "POS选择只能是 58 或 76"},
    };
    addLine();
    int survived = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.copies);
        main->ComboBox5->setEditText(QString::fromUtf8(c.width));
        main->ComboBox3->setEditText(QString::fromUtf8(c.copies));
        const Snapshot was = snapshot(file()); // the boxes write the settings row
        clearBoxes();
        print();
        const bool told = boxes.size() == 1 && boxes[0].text.contains(QString::fromUtf8(c.says));
        EXPECT_TRUE(told) << boxTexts().join(' ').toStdString();
        waitForIdle();
        const bool noJob = printer.jobs().isEmpty() && raw.pendingJobs().isEmpty();
        EXPECT_TRUE(noJob) << printer.jobs().size() << " job(s) reached the printer";
        const Snapshot now = snapshot(file());
        EXPECT_EQ(now, was) << "recorded without a receipt";
        EXPECT_EQ(saleLines(), 1);
        survived += told && noJob && now == was ? 1 : 0;
    }

    // Three copies: three jobs, one sale recorded, the drawer opened once.
    main->ComboBox5->setEditText(QStringLiteral("58"));
    main->ComboBox3->setEditText(QStringLiteral("3"));
    clearBoxes();
    print();
    EXPECT_TRUE(boxes.empty()) << boxTexts().join(' ').toStdString();
    EXPECT_TRUE(printer.waitForJobs(3));
    waitForIdle();
    EXPECT_EQ(printer.jobs().size(), 3);
    EXPECT_EQ(printer.drawerPulses(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM xstj")), QStringList{"1"});
    EXPECT_EQ(saleLines(), 0);
    reportRow(QStringLiteral("copies 12 or 0, or width 80, at F5 (raw queue)"), 3, survived, 0);

    if (before.isNull())
        qunsetenv("PRINTER");
    else
        qputenv("PRINTER", before);
}
