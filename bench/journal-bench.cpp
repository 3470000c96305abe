// What recording a sale costs under each way of keeping data.mdb whole: the
// write-ahead log as the program used it until now (the sales stay in
// data.mdb-wal), the log folded back into data.mdb after every sale
// (wal_checkpoint(TRUNCATE)), and a rollback journal (DELETE or TRUNCATE) with
// synchronous=FULL, where data.mdb itself holds every sale once it is committed.
//
//   journal-bench FILE [SALES]
//
// FILE is copied for every way (it is not changed); each sale is the receipt row and
// five line rows in one BEGIN IMMEDIATE ... COMMIT, as the print action records them.
// Prints the median and the 90th percentile per sale, in milliseconds.
#include "Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

void check(sqlite3 *db, int rc, const char *what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "journal-bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3 *db, const char *sql) {
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

struct Way {
    const char *name;
    const char *journal;
    bool checkpoint;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: journal-bench FILE [SALES]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int sales = argc > 2 ? std::atoi(argv[2]) : 200;
    const Way ways[] = {
        {"WAL, synchronous=FULL (as it used to be)", "WAL", false},
        {"WAL + wal_checkpoint(TRUNCATE) after each sale", "WAL", true},
        {"rollback journal DELETE, synchronous=FULL", "DELETE", false},
        {"rollback journal TRUNCATE, synchronous=FULL", "TRUNCATE", false},
    };
    // The scratch copies sit beside the source, on the same file system.
    QTemporaryDir scratch(QFileInfo(source).absolutePath() +
                          QStringLiteral("/journal-bench-XXXXXX"));
    std::printf("| way | median per sale | 90th percentile |\n|---|---|---|\n");
    for (const Way &w : ways) {
        const QString file = scratch.filePath(QStringLiteral("data.mdb"));
        for (const char *s : {"", "-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(s));
        if (!QFile::copy(source, file)) {
            std::fprintf(stderr, "journal-bench: cannot copy %s\n", argv[1]);
            return 1;
        }
        sqlite3 *db = nullptr;
        check(db,
              sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr),
              "open");
        const char *key = Schema::databaseKey();
        sqlite3_key(db, key, int(std::strlen(key)));
        sqlite3_busy_timeout(db, 5000);
        exec(db, (std::string("PRAGMA journal_mode=") + w.journal).c_str());
        exec(db, "PRAGMA synchronous=FULL");
        sqlite3_stmt *receipt = nullptr, *line = nullptr;
        check(db,
              sqlite3_prepare_v2(db,
                                 "INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) "
                                 "VALUES (?, '2035-01-01 08:00:00', 10, 35, 35, 'admin')",
                                 -1, &receipt, nullptr),
              "prepare");
        check(
            db,
            sqlite3_prepare_v2(db,
                               "INSERT INTO xsmx (单号, 时间, 客户, 电话, 品名, 单价, 数量, 金额, "
                               "折后) VALUES (?, '2035-01-01 08:00:00', '', '', '可口小装', "
                               "3.5, 2, 7, 7)",
                               -1, &line, nullptr),
            "prepare");
        std::vector<double> times;
        for (int i = 0; i < sales; ++i) {
            const std::string number = std::to_string(20350101000000LL + i);
            const auto start = std::chrono::steady_clock::now();
            exec(db, "BEGIN IMMEDIATE");
            sqlite3_bind_text(receipt, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            check(db, sqlite3_step(receipt), "receipt");
            sqlite3_reset(receipt);
            for (int l = 0; l < 5; ++l) {
                sqlite3_bind_text(line, 1, number.c_str(), -1, SQLITE_TRANSIENT);
                check(db, sqlite3_step(line), "line");
                sqlite3_reset(line);
            }
            exec(db, "COMMIT");
            if (w.checkpoint)
                exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        sqlite3_finalize(receipt);
        sqlite3_finalize(line);
        sqlite3_close_v2(db);
        std::printf("| %s | %.2f ms | %.2f ms |\n", w.name, percentile(times, 0.5),
                    percentile(times, 0.9));
        std::fflush(stdout);
    }
    return 0;
}
