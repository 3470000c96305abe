// What the daily copy of data.mdb costs and what it costs the cashier, on a given
// data.mdb (five years of history from mkhistory):
//
//   backup-bench DIR [--sales N] [--sale-every MS]
//
// DIR/data.mdb is copied into a scratch folder beside it first (it is not changed).
// Three runs, each on the program's own event loop with a timer that ticks every 2 ms
// (how late a tick comes is how long the user interface could not answer):
//
//   1. sales alone: N sales (a receipt and five lines in one transaction, as the
//      print action records them), one every MS milliseconds, through the store;
//   2. the daily copy alone, on its thread (BackupJob), nothing else;
//   3. the daily copy again (of the next day) with the same N sales made while it runs:
//      each sale written meanwhile makes the copy start again from the first page, so
//      the sales stop after N and the copy then finishes.
//
// And the copy made in this thread (Backup::copyDatabase) to time its steps: the time
// between two reports of progress is how long one step held the read lock of
// data.mdb, the longest a sale's commit can wait for the copy.
#include "Backup.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double maximum(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// One sale as the print action records it: the receipt row and five line rows in one
// transaction.
void recordSale(Connection &connection, int serial) {
    const QString number = QStringLiteral("2035%1").arg(serial, 10, 10, QLatin1Char('0'));
    Transaction transaction(connection);
    Query receipts(connection);
    receipts.setSql(QueryText::table(QStringLiteral("xstj")));
    receipts.open();
    receipts.append();
    receipts.setField(QStringLiteral("单号"), number);
    receipts.setField(QStringLiteral("时间"), QStringLiteral("2035-01-01 08:00:00"));
    receipts.setField(QStringLiteral("数量"), QStringLiteral("10"));
    receipts.setField(QStringLiteral("金额"), QStringLiteral("35"));
    receipts.setField(QStringLiteral("折后"), QStringLiteral("35"));
    receipts.setField(QStringLiteral("收银员"), QStringLiteral("admin"));
    receipts.post();
    Query lines(connection);
    lines.setSql(QueryText::table(QStringLiteral("xsmx")));
    lines.open();
    for (int l = 0; l < 5; ++l) {
        lines.append();
        lines.setField(QStringLiteral("单号"), number);
        lines.setField(QStringLiteral("品名"), QStringLiteral("可口小装"));
        lines.setField(QStringLiteral("单价"), QStringLiteral("3.5"));
        lines.setField(QStringLiteral("数量"), QStringLiteral("2"));
        lines.setField(QStringLiteral("金额"), QStringLiteral("7"));
        lines.post();
    }
    transaction.commit();
}

struct Run {
    double copyMs = 0;         // start to finished (the check and rename included)
    double pagesMs = 0;        // start to the last page copied
    int restarts = 0;          // copies started again because the file was written
    std::vector<double> sales; // each sale, milliseconds
    std::vector<double> late;  // how late each tick of the user interface came
    bool made = false;
    QString message;
};

// Runs the event loop with the ticking timer and, when asked, the sales and the copy.
Run run(const QString &dir, const QDate &day, bool copy, int sales, int saleEvery) {
    Run r;
    Connection connection;
    connection.open();
    BackupJob job;
    QEventLoop loop;
    const auto start = SteadyClock::now();
    bool copying = copy, selling = sales > 0;
    std::int64_t lastDone = -1;

    auto lastTick = SteadyClock::now();
    bool saleInTick = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = SteadyClock::now();
        // A tick that waited for a sale of this thread measures the sale, not the copy.
        if (!saleInTick)
            r.late.push_back(std::max(
                0.0, std::chrono::duration<double, std::milli>(now - lastTick).count() - 2.0));
        saleInTick = false;
        lastTick = now;
    });
    QTimer sale;
    sale.setInterval(saleEvery);
    int made = 0;
    QObject::connect(&sale, &QTimer::timeout, [&] {
        const auto t = SteadyClock::now();
        recordSale(connection, day.dayOfYear() * 1000 + made);
        r.sales.push_back(msSince(t));
        saleInTick = true;
        if (++made >= sales) {
            sale.stop();
            selling = false;
            if (!copying)
                loop.quit();
        }
    });
    QObject::connect(&job, &BackupJob::progress, [&](qint64 done, qint64 total) {
        if (done < lastDone)
            ++r.restarts;
        lastDone = done;
        if (done == total && r.pagesMs == 0)
            r.pagesMs = msSince(start);
    });
    QObject::connect(&job, &BackupJob::finished, [&](const Backup::Result &result) {
        r.copyMs = msSince(start);
        r.made = result.outcome == Backup::Outcome::Made;
        r.message = result.message;
        copying = false;
        if (!selling)
            loop.quit();
    });
    tick.start();
    if (copy)
        job.startDaily(dir, day);
    if (sales > 0)
        sale.start();
    loop.exec();
    return r;
}

void printRun(const char *what, const Run &r, bool copy) {
    std::printf(
        "| %s | %s | %s | %s | %s | %s | %.1f ms | %.1f ms |\n", what,
        copy ? (r.made ? QByteArray::number(r.copyMs / 1000.0, 'f', 1).append(" s")
                       : QByteArray("failed: ") + r.message.toUtf8())
                   .constData()
             : "—",
        copy ? QByteArray::number(r.pagesMs / 1000.0, 'f', 1).append(" s").constData() : "—",
        copy ? QByteArray::number(r.restarts).constData() : "—",
        r.sales.empty()
            ? "—"
            : QByteArray::number(percentile(r.sales, 0.5), 'f', 1).append(" ms").constData(),
        r.sales.empty() ? "—"
                        : QByteArray::number(maximum(r.sales), 'f', 1).append(" ms").constData(),
        percentile(r.late, 0.99), maximum(r.late));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: backup-bench DIR [--sales N] [--sale-every MS]\n");
        return 2;
    }
    const QString source =
        QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("data.mdb"));
    int sales = 10, saleEvery = 500;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sales") == 0)
            sales = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sale-every") == 0)
            saleEvery = std::atoi(argv[i + 1]);
    }
    // The scratch copy sits beside the source, on the same disk.
    QTemporaryDir scratch(QFileInfo(source).absolutePath() +
                          QStringLiteral("/backup-bench-XXXXXX"));
    const QString dir = scratch.path();
    if (!QFile::copy(source, QDir(dir).filePath(QStringLiteral("data.mdb")))) {
        std::fprintf(stderr, "backup-bench: cannot copy %s\n", argv[1]);
        return 1;
    }
    Store::setDataDirectory(dir);
    std::printf("data.mdb: %.0f MB; a sale every %d ms, %d sales; one tick of the user "
                "interface every 2 ms.\n\n",
                double(QFileInfo(source).size()) / 1048576.0, saleEvery, sales);
    std::printf("| run | daily copy (pages, check, rename) | pages copied after | copy "
                "started again | sale median | sale longest | tick late, 99th percentile | "
                "tick late, longest |\n|---|---|---|---|---|---|---|---|\n");
    const QDate day(2035, 1, 1);
    printRun("sales alone", run(dir, day, false, sales, saleEvery), false);
    printRun("daily copy alone", run(dir, day, true, 0, saleEvery), true);
    printRun("daily copy with sales meanwhile", run(dir, day.addDays(1), true, sales, saleEvery),
             true);

    // The steps, timed in this thread.
    std::vector<double> steps;
    auto last = SteadyClock::now();
    bool first = true; // the first report also timed opening the file
    const QString target = QDir(Backup::folderFor(dir)).filePath(QStringLiteral("steps.mdb"));
    const auto start = SteadyClock::now();
    Backup::copyDatabase(QDir(dir).filePath(QStringLiteral("data.mdb")), target,
                         [&](std::int64_t done, std::int64_t total) {
                             if (done < total && !first)
                                 steps.push_back(msSince(last));
                             first = false;
                             last = SteadyClock::now();
                             return true;
                         });
    std::printf("\nOne step of %d pages holds the read lock of data.mdb: median %.2f ms, 99th "
                "percentile %.2f ms, longest %.2f ms (%zu steps; the copy took %.1f s in all).\n",
                Backup::pagesPerStep, percentile(steps, 0.5), percentile(steps, 0.99),
                maximum(steps), steps.size(), msSince(start) / 1000.0);
    return 0;
}
