/*
 * Reads a keyed data.mdb through a private SQLite connection, and sets up and runs the driver
 * program. Each reading function opens its own connection with openKeyed, runs its queries through
 * rows, and closes the connection when the Db handle leaves scope. snapshot turns every schema
 * table into sorted row text, so two states of the file compare with ==, and rowsLost counts the
 * differences between three such snapshots. copyDatabase, driverEnvironment and runDriver prepare
 * and run the driver in a directory, and reportRow prints one result line.
 */
#include "Snapshot.h"

#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace Reliability {

namespace {

struct DbCloser {
    // Runs when the unique_ptr is dropped, so every return path closes the connection.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
struct StatementFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The test's own reads poll for the lock every few milliseconds, as the program does:
// SQLite's own busy timeout sleeps up to 100 ms between tries and can miss every gap
// between the writes of a program that sells without a pause.
int busyWait(void *, int tries) {
    constexpr int limitMs = 30000;
    // Each try sleeps 2 ms, so tries * 2 approximates the milliseconds waited: at 15000 tries
    // (30000 ms) it returns 0 and the statement fails with SQLITE_BUSY.
    if (tries * 2 >= limitMs)
        return 0;
    ::usleep(2000);
    return 1;
}

Db openKeyed(const QString &file) {
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The handle is wrapped before the open is checked, so a connection left by a failed open is
    // still closed.
    Db db(raw);
    EXPECT_EQ(rc, SQLITE_OK) << file.toStdString();
    // The key must be set before any read, since the file's pages are encrypted.
    const char *key = Schema::databaseKey();
    sqlite3_key(raw, key, int(std::strlen(key)));
    sqlite3_busy_handler(raw, &busyWait, nullptr);
    return db;
}

// Every row of a query, its columns joined by " | ".
QStringList rows(sqlite3 *db, const QString &query, int passwordColumn = -1) {
    sqlite3_stmt *raw = nullptr;
    QStringList out;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &raw, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in " << query.toStdString();
    // A failed prepare leaves raw null: the expectation above fails and the result is an empty
    // list.
    Statement s(raw);
    if (!s)
        return out;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(raw); ++c) {
            // NULL reads as "<null>", so it never compares equal to an empty text.
            if (sqlite3_column_type(raw, c) == SQLITE_NULL) {
                cells << QStringLiteral("<null>");
                continue;
            }
            QString text =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, c)));
            // A salted hash differs on every store, so a non-empty password column is masked to
            // keep snapshots comparable; an empty password stays "".
            if (c == passwordColumn && !text.isEmpty())
                text = QStringLiteral("<hash>");
            cells << text;
        }
        out << cells.join(QStringLiteral(" | "));
    }
    // The loop stops on any result other than a row, so a busy timeout or error in the middle of a
    // read fails here.
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    return out;
}

} // namespace

Snapshot snapshot(const QString &file) {
    Db db = openKeyed(file);
    Snapshot snap;
    for (const Schema::Table &t : Schema::tables()) {
        const QString name = QString::fromUtf8(t.name);
        QStringList r = rows(db.get(), QStringLiteral("SELECT * FROM %1").arg(name),
                             name == QLatin1String("username") ? 1 : -1);
        // Sorting makes equality independent of the order SQLite returns rows in.
        r.sort();
        snap.insert(name, r);
    }
    return snap;
}

QStringList rowsOf(const QString &file, const QString &query) {
    Db db = openKeyed(file);
    return rows(db.get(), query);
}

QString integrity(const QString &file) {
    Db db = openKeyed(file);
    return rows(db.get(), QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
}

QStringList incompleteReceipts(const QString &file) {
    Db db = openKeyed(file);
    // Each receipt is joined to the sums of its lines: a receipt with no lines (n is NULL) or
    // whose quantity, amount or discounted amount differs by more than 1e-6 is listed.
    QStringList bad = rows(db.get(), QStringLiteral(R"(
        SELECT 'receipt ' || t.单号 FROM xstj t
        LEFT JOIN (SELECT 单号, sum(数量) AS q, sum(金额) AS a, sum(折后) AS d, count(*) AS n
                   FROM xsmx GROUP BY 单号) m ON m.单号 = t.单号
        WHERE m.n IS NULL OR abs(m.q - t.数量) > 1e-6 OR abs(m.a - t.金额) > 1e-6
              OR abs(m.d - t.折后) > 1e-6)"));
    bad << rows(db.get(), QStringLiteral("SELECT 'line without receipt ' || 单号 FROM xsmx "
                                         "WHERE 单号 NOT IN (SELECT 单号 FROM xstj)"));
    return bad;
}

int rowsLost(const Snapshot &before, const Snapshot &now, const Snapshot &after) {
    // Rows the operation keeps that are gone, and, when the file is neither as
    // before nor as after, the rows the operation adds that are missing.
    const bool whole = now == before || now == after;
    int lost = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        QStringList present = now.value(it.key());
        QStringList old = before.value(it.key());
        for (const QString &row : it.value()) {
            // removeOne takes one copy at a time, so duplicate rows are counted one by one.
            // Example: before {a}, after {a, b}, now {b}: a was kept but is missing, so lost is 1.
            // If now is {a}, it equals before, so the missing b is not counted.
            const bool kept = old.removeOne(row);
            if (present.removeOne(row))
                continue;
            if (kept || !whole)
                ++lost;
        }
    }
    return lost;
}

void copyDatabase(const QString &from, const QString &to) {
    QDir().mkpath(to);
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = QStringLiteral("data.mdb") + QLatin1String(suffix);
        // Each target is removed first, because QFile::copy does not overwrite, and a stale
        // -journal from an earlier copy must not survive beside the new file.
        QFile::remove(QDir(to).filePath(name));
        if (QFile::exists(QDir(from).filePath(name))) {
            ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
        }
    }
}

QProcessEnvironment driverEnvironment(const QString &dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir).filePath(QStringLiteral(".config")));
    // The crash setting reaches the driver only when a test passes it in extra.
    env.remove(QStringLiteral("RECEIPT_CRASH_AFTER_WRITES"));
    return env;
}

DriverRun runDriver(const QString &dir, const QStringList &arguments,
                    const QProcessEnvironment &extra, int timeoutMs) {
    QProcess p;
    QProcessEnvironment env = driverEnvironment(dir);
    for (const QString &k : extra.keys())
        env.insert(k, extra.value(k));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(RELIABILITY_DRIVER), QStringList{dir} + arguments);
    DriverRun run;
    // Each wait has the full timeout; a driver that does not start or finish is killed and
    // recorded as crashed with exit code -1.
    if (!p.waitForStarted(timeoutMs) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "driver did not finish: " << arguments.join(' ').toStdString();
        run.crashed = true;
        run.exitCode = -1;
        return run;
    }
    run.crashed = p.exitStatus() == QProcess::CrashExit;
    run.exitCode = p.exitCode();
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

void reportRow(const QString &fault, int tries, int survived, int rowsLost) {
    // One pipe-separated line, flushed at once.
    std::printf("RELIABILITY|%s|%d|%d|%d\n", fault.toUtf8().constData(), tries, survived, rowsLost);
    std::fflush(stdout);
}

} // namespace Reliability
