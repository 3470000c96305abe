// Times the program's own windows, headless, on a given data.mdb, and the floors to
// compare them with: the same SQL read straight into plain vectors, the same rows
// written by libxlsxwriter from memory.
//
//   receipt-bench table --empty DIR --large DIR [--goods-only DIR] [--reps N]
//       runs every operation on both files, each in a child process of its own, and
//       prints the table.
//   receipt-bench years --history LABEL=DIR [--history LABEL=DIR ...] [--reps N]
//       the records' operations on each history, side by side, with the floors.
//   receipt-bench run OP DIR REPS
//       one operation (or floor) in this process; prints "RESULT ms peak-kB rows".
#include "Clock.h"
#include "ClosingQueries.h"
#include "Conventions.h"
#include "DataGrid.h"
#include "Database.h"
#include "Export.h"
#include "LoginUnit.h"
#include "MainUnit.h"
#include "Messages.h"
#include "PrintQueue.h"
#include "PrinterSettings.h"
#include "RecordsForms.h"
#include "Report.h"
#include "RjUnit.h"
#include "Schema.h"
#include "ShellForms.h"
#include "Startup.h"
#include "XscxUnit.h"
#include "XsmxUnit.h"
#include "XstjUnit.h"
#include "sqlite/SqlFunctions.h"
#include "sqlite/SqliteEngine.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPrinterInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Memory: the peak resident size since the last reset.

long statusKb(const char *field) {
    // Reads the kB count from one line of /proc/self/status whose name starts with field, such as
    // "VmRSS:" or "VmHWM:". The number is parsed from just after the field and its separator;
    // std::stol skips the leading blanks and stops at the trailing " kB". A field that is not
    // found gives 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        // The match is on the prefix only, so field must carry its colon to keep "VmRSS:" from
        // matching a longer name.
        if (line.compare(0, n, field) == 0)
            return std::stol(line.substr(n + 1));
    }
    return 0;
}

// Resets the peak resident size that statusKb("VmHWM:") reads, so the next peak read covers only
// what runs after this call.
void resetPeak() {
    // Writing "5" to clear_refs is the kernel's request to reset this process's high-water mark of
    // resident memory.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---------------------------------------------------------------------------
// Operations: a setup (not timed) and a step (timed), run REPS times.

struct Operation {
    // Runs once in the child process before any repetition; work such as opening the windows or
    // the floor's database is kept out of every timing.
    std::function<void()> setup;   // once, before the first step
    // Brings the state back to where a step can be timed again, for example refilling the entry or
    // hiding a window that the step shows.
    std::function<void()> prepare; // before each step, not timed
    // The only part that runnOne measures, between two reads of the steady clock.
    std::function<void()> step;    // timed
    // What the run reports as its rows column. Without one, the default reports 0, which table and
    // years treat as nothing to divide by.
    std::function<long()> rows = [] { return 0L; };
};

// Runs the queued events, so that paints and slots that a click or a show posts happen inside the
// timed step instead of in the next one.
void settle() {
    QCoreApplication::processEvents();
}

// Creates the program's windows and shows the main one. Every form operation calls this in its
// setup, except startup, which times it.
void openForms() {
    createForms();
    shellForms().main->show();
    settle();
}

// Types one line's values into the main window's entry fields without pressing a button. The
// values are text, exactly as a cashier would type them.
void fillEntry(const QString &goods, const QString &price, const QString &quantity,
               const QString &discount) {
    TMainForm *m = shellForms().main;
    m->ComboBox1->setEditText(goods);
    m->Edit3->setText(price);
    m->Edit4->setText(quantity);
    m->ComboBox2->setEditText(discount);
}

// Adds one line to the current sale through the same button a cashier uses.
void addLine(int i) {
    // The goods name cycles through twenty names: i = 0 gives suffix 1, i = 19 gives 20, and i =
    // 25 gives 6.
    fillEntry(QStringLiteral("可口小装%1").arg(i % 20 + 1), QStringLiteral("3.5"),
              QStringLiteral("2"), QStringLiteral("10"));
    shellForms().main->SpeedButton2->click();
}

// Empties the current sale one line at a time until the main window's line query reports no
// records. The loop ends only if each click takes a line away.
void removeAllLines() {
    TMainForm *m = shellForms().main;
    while (m->ADOQuery2.recordCount() > 0) {
        // The button is enabled before each click, because a disabled QAbstractButton ignores
        // click().
        m->SpeedButton4->setEnabled(true);
        m->SpeedButton4->click();
    }
}

// The statistics window as the main window's "统计" opens it, without the modal loop.
void openStatistics() {
    // Loads the list oldest first, then shows the window and runs its events, so the rows in view
    // are painted before the call returns.
    TXstjForm *x = recordsForms().xstj;
    x->loadOldestFirst();
    x->show();
    settle();
}

// ---------------------------------------------------------------------------
// Floors

struct DbCloser {
    // Lets floorDb close its handle with sqlite3_close_v2 when it is reset or when the process
    // ends.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
// The floors' own SQLite handle. It is separate from the program's Connection, and each floor
// setup opens it again through openFloorDb.
std::unique_ptr<sqlite3, DbCloser> floorDb;

// Opens data.mdb in dir read-write for the floors and applies the program's database key before
// anything is read.
void openFloorDb(const QString &dir) {
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("data.mdb")));
    // The open uses the flags given, so a missing file fails here instead of creating an empty
    // database.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open data.mdb");
    floorDb.reset(db);
    // The key is set before the first statement on the handle. Reads made before it would fail on
    // a keyed file.
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    // Makes the handle read the schema once in setup, so the first timed statement does not pay
    // for it.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

// One xstj row as the floors read it through "SELECT rowid, *": the rowid first, then the table's
// columns in the order readReceipts takes them.
struct ReceiptRow {
    std::int64_t rowid = 0;
    std::string number, time, cashier;
    double quantity = 0, amount = 0, discounted = 0;
};
// One xsmx row, from readLines, with the receipt number first and the goods and money columns
// after.
struct LineRow {
    std::int64_t rowid = 0;
    std::string number, time, customer, phone, goods;
    double price = 0, quantity = 0, amount = 0, discounted = 0;
};

// Copies column c as text using its byte length, so text with embedded bytes keeps them. A NULL
// column gives an empty string.
std::string columnText(sqlite3_stmt *s, int c) {
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
    // sqlite3_column_bytes is called after sqlite3_column_text, so the length matches the text
    // form that was just read.
    return t ? std::string(t, size_t(sqlite3_column_bytes(s, c))) : std::string();
}

// Runs one xstj statement and copies every row into a ReceiptRow. The columns are taken by
// position, so sql has to select rowid followed by xstj's columns in table order.
std::vector<ReceiptRow> readReceipts(const char *sql, const std::string &parameter = {}) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(floorDb.get(), sql, -1, &s, nullptr);
    // At most one text parameter is bound, to ?1. An empty parameter leaves it unbound, so
    // statements without a placeholder work with the default argument.
    if (!parameter.empty())
        sqlite3_bind_text(s, 1, parameter.data(), int(parameter.size()), SQLITE_TRANSIENT);
    std::vector<ReceiptRow> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ReceiptRow r;
        r.rowid = sqlite3_column_int64(s, 0);
        r.number = columnText(s, 1);
        r.time = columnText(s, 2);
        r.quantity = sqlite3_column_double(s, 3);
        r.amount = sqlite3_column_double(s, 4);
        r.discounted = sqlite3_column_double(s, 5);
        r.cashier = columnText(s, 6);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    return rows;
}

// Reads every xsmx line of one receipt number with the same positional copy as readReceipts. This
// is the least work behind the details window.
std::vector<LineRow> readLines(const std::string &number) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(floorDb.get(), "SELECT rowid, * FROM xsmx WHERE 单号 = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, number.data(), int(number.size()), SQLITE_TRANSIENT);
    std::vector<LineRow> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        LineRow r;
        r.rowid = sqlite3_column_int64(s, 0);
        r.number = columnText(s, 1);
        r.time = columnText(s, 2);
        r.customer = columnText(s, 3);
        r.phone = columnText(s, 4);
        r.goods = columnText(s, 5);
        r.price = sqlite3_column_double(s, 6);
        r.quantity = sqlite3_column_double(s, 7);
        r.amount = sqlite3_column_double(s, 8);
        r.discounted = sqlite3_column_double(s, 9);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    return rows;
}

// The day the generated history ends with (mkhistory's default), and the clock of the
// closing's benchmark on it.
const QDate kLastDay(2025, 12, 31);
// The clock source that the closing operation gives the program: the history's last day at 20:00,
// so its daily closing covers that day.
QDateTime closingTime() {
    return QDateTime(kLastDay, QTime(20, 0, 0));
}

// The statements the closing window runs on opening, with their values in them, as the
// program's own handle runs them.
std::vector<std::string> closingStatements() {
    // Captures, with their bound values filled in, the SQL statements that the closing window's
    // queries run on the program's own connection, so that floor-closing can replay exactly those
    // statements.
    std::vector<std::string> out;
    Connection connection;
    sqlite3 *db = Sqlite::database(connection);
    // The trace has to be on before the summary query is built, because statements are recorded
    // only while it is active.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void *context, void *statement, void *) {
            char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
            // Only statements containing fixed_sum are kept. The callback runs for every statement
            // the connection starts while tracing.
            if (sql && std::strstr(sql, "fixed_sum"))
                static_cast<std::vector<std::string> *>(context)->push_back(sql);
            // sqlite3_expanded_sql allocates its result, so it is freed even when it is not kept;
            // freeing a null pointer does nothing.
            sqlite3_free(sql);
            return 0;
        },
        &out);
    // The summary is opened and asked for its count, then both chart totals are computed, in the
    // same order and with the same day ranges as the window uses.
    Query summary(connection);
    Closing::openSummary(summary, kLastDay, kLastDay);
    summary.recordCount();
    Closing::dailyTotals(connection, kLastDay, TRjForm::chartDays);
    Closing::monthlyTotals(connection, kLastDay, TRjForm::chartMonths);
    // The trace is removed before returning, because its context points at out, a local that is
    // about to leave this frame.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return out;
}

// Runs statements on the floor's handle and keeps every row's texts.
long readRows(const std::vector<std::string> &statements,
              std::vector<std::vector<std::string>> &rows) {
    // Appends the rows of every statement to rows without clearing it first. The result is rows'
    // size after the last statement, so a caller that reuses the vector clears it in prepare.
    for (const std::string &sql : statements) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(floorDb.get(), sql.c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                row.push_back(columnText(s, c));
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
    }
    return long(rows.size());
}

// Results a floor computes only to show them.
volatile double kept = 0;

// The rows a list shows in view when it opens.
constexpr int rowsInView = 30;

// The least work that shows the statistics window: the count and the sums of the
// receipts in one statement, and the rows in view.
long countSumsAndView(const char *view) {
    // Counts and sums all the receipts in one statement, then reads the 30 rows of view and throws
    // them away. The count of all receipts becomes the floor's rows.
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(floorDb.get(), "SELECT count(*), sum(数量), sum(金额), sum(折后) FROM xstj",
                       -1, &s, nullptr);
    sqlite3_step(s);
    const long count = long(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    // The rows of view are read only for their cost. Nothing keeps them.
    readReceipts(view);
    return count;
}

// A cashier the history really holds: the one of the receipt in the middle.
std::string cashierOfTheHistory() {
    // Takes the receipt at offset count/2 in rowid order: 1001 receipts give offset 500, the
    // 501st. An empty xstj yields no row, and the fixed fallback name is used instead.
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(floorDb.get(),
                       "SELECT 收银员 FROM xstj ORDER BY rowid LIMIT 1 OFFSET "
                       "(SELECT count(*) / 2 FROM xstj)",
                       -1, &s, nullptr);
    std::string name = sqlite3_step(s) == SQLITE_ROW ? columnText(s, 0) : std::string("收银员1");
    sqlite3_finalize(s);
    return name;
}

// The least work that shows a query's result: one pass over xstj for the keys of the
// matching receipts and their sums, then the rows in view by key.
long scanKeysAndView(const std::string &cashier) {
    // A single pass over xstj keeps only the rowid and the three sums of each receipt whose
    // cashier contains the name. At most rowsInView rows are then fetched by rowid.
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(floorDb.get(),
                       "SELECT rowid, 数量, 金额, 折后 FROM xstj WHERE 收银员 LIKE ? ESCAPE '\\'",
                       -1, &s, nullptr);
    // The name is wrapped in % so the match is on a substring, like a LIKE search for the text
    // anywhere in the column.
    const std::string pattern = "%" + cashier + "%";
    sqlite3_bind_text(s, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
    std::vector<std::int64_t> keys;
    double sums[3] = {0, 0, 0};
    while (sqlite3_step(s) == SQLITE_ROW) {
        keys.push_back(sqlite3_column_int64(s, 0));
        for (int i = 0; i < 3; ++i)
            sums[i] += sqlite3_column_double(s, i + 1);
    }
    sqlite3_finalize(s);
    // The same statement handle is reused for the lookup by key; the first one was finalized just
    // above.
    sqlite3_prepare_v2(floorDb.get(), "SELECT rowid, * FROM xstj WHERE rowid = ?", -1, &s, nullptr);
    // 12 matches give 12 lookups, while 5000 matches give 30. Each lookup resets the statement
    // before binding the next key.
    for (std::size_t i = 0; i < keys.size() && i < std::size_t(rowsInView); ++i) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, keys[i]);
        sqlite3_step(s);
    }
    sqlite3_finalize(s);
    // Writing the total to a volatile makes the summing observable, so the compiler keeps the loop
    // that computes it.
    kept = sums[0] + sums[1] + sums[2]; // so that the sums are not left out
    return long(keys.size());
}

// The number of the middle receipt by time, found by reading all of them in order and taking index
// size/2; 7 receipts give index 3. An empty table gives an empty number.
std::string middleReceiptNumber() {
    std::vector<ReceiptRow> all = readReceipts("SELECT rowid, * FROM xstj ORDER BY 时间 ASC");
    return all.empty() ? std::string() : all[all.size() / 2].number;
}

// Writes the receipts to an xlsx file with libxlsxwriter in constant-memory mode, one row per
// receipt under a header row, starting a new sheet whenever one is full.
void writeWorkbook(const std::vector<ReceiptRow> &rows, const std::string &file) {
    lxw_workbook_options options{};
    // Constant-memory mode flushes each row once a later row is started, so cells have to be
    // written in increasing row order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet *sheet = nullptr;
    const char *names[] = {"单号", "时间", "数量", "金额", "折后", "收银员"};
    // A full sheet goes on on the next, with the names again, as the export does.
    auto newSheet = [&] {
        // Each sheet begins with the six column names in row 0; data rows start at 1.
        sheet = workbook_add_worksheet(book, nullptr);
        for (int c = 0; c < 6; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), names[c], nullptr);
    };
    newSheet();
    char buffer[64];
    auto number = [&](lxw_row_t r, lxw_col_t c, double v) {
        // Numbers are written as text in std::to_chars' shortest form that reads back exactly, for
        // example 7 as "7" and 3.5 as "3.5". One byte of the buffer is kept back for the
        // terminator written after them.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, v).ptr;
        *end = 0;
        worksheet_write_string(sheet, r, c, buffer, nullptr);
    };
    lxw_row_t r = 1;
    for (const ReceiptRow &row : rows) {
        // A sheet holds rows 0 to LXW_ROW_MAX - 1, so it takes LXW_ROW_MAX - 1 receipts before the
        // next sheet is started with r back at 1.
        if (r == LXW_ROW_MAX) {
            newSheet();
            r = 1;
        }
        if (!row.number.empty())
            worksheet_write_string(sheet, r, 0, row.number.c_str(), nullptr);
        if (!row.time.empty())
            worksheet_write_string(sheet, r, 1, row.time.c_str(), nullptr);
        number(r, 2, row.quantity);
        number(r, 3, row.amount);
        number(r, 4, row.discounted);
        if (!row.cashier.empty())
            worksheet_write_string(sheet, r, 5, row.cashier.c_str(), nullptr);
        ++r;
    }
    workbook_close(book);
}

// ---------------------------------------------------------------------------

std::map<std::string, Operation> operations(const QString &dir, QTemporaryDir &scratch) {
    // Builds every operation and floor by name for a run in dir. State that steps and their rows
    // functions share is kept in shared_ptr captures, so that copies of an Operation keep pointing
    // at the same values.
    std::map<std::string, Operation> ops;
    auto sink = [] {
        // Redirects banded reports to rendering images, so that settling a sale renders the
        // receipt without sending anything to a printer.
        Report::setPrintSink([](Report::BandedReport &report) { report.renderToImages(); });
    };

    // Everything happens in the step: forms are created, the login window is shown and painted,
    // and everything is destroyed, so each repetition starts without forms.
    ops["startup"] = {
        [] {},
        [] {},
        [] {
            openForms();
            {
                // The login form sits in its own scope so it is destroyed before destroyForms
                // removes its parent.
                TLoginForm login(shellForms().main);
                login.show();
                settle();
            }
            destroyForms();
        },
    };
    // Each step adds one line to the open sale, timing the button press together with the events
    // it posts.
    ops["add"] = {
        [] { openForms(); },
        [] {
            // With ten or more lines the sale is emptied first, so the timed add always meets a
            // sale of one to ten lines, whatever the number of repetitions.
            if (shellForms().main->ADOQuery2.recordCount() >= 10)
                removeAllLines();
            fillEntry(QStringLiteral("可口小装1"), QStringLiteral("3.5"), QStringLiteral("2"),
                      QStringLiteral("10"));
        },
        [] {
            shellForms().main->SpeedButton2->click();
            settle();
        },
    };
    // The setup adds one line; each step rewrites that line with other values through the modify
    // button.
    ops["modify"] = {
        [] {
            openForms();
            addLine(0);
        },
        [] {
            TMainForm *m = shellForms().main;
            m->ADOQuery2.first();
            // A click on row 0, column 1 of the grid is emitted to pick the first line into the
            // entry fields before the new values are typed.
            emit m->DBGridEh1->clicked(m->DBGridEh1->model()->index(0, 1));
            fillEntry(QStringLiteral("雪碧大装2"), QStringLiteral("4"), QStringLiteral("3"),
                      QStringLiteral("9"));
        },
        [] {
            shellForms().main->SpeedButton3->click();
            settle();
        },
    };
    // The setup installs the image sink and sets the main window's two combo boxes; each prepare
    // adds five lines, and the step settles them through SpeedButton6.
    ops["sale"] = {
        [sink] {
            // The sink is installed before the forms exist, so every report the operation prints
            // goes to images.
            sink();
            openForms();
            shellForms().main->ComboBox5->setEditText(QStringLiteral("58"));
            shellForms().main->ComboBox3->setEditText(QStringLiteral("1"));
        },
        [] {
            for (int i = 0; i < 5; ++i)
                addLine(i);
        },
        [] {
            shellForms().main->SpeedButton6->click();
            settle();
        },
    };
    // The same on the system's default printer: the job goes through the print system.
    ops["sale-printer"] = ops["sale"];
    // The sale, but without the sink, so each settled sale's report takes the program's usual
    // printing path.
    ops["sale-printer"].setup = [] {
        openForms();
        shellForms().main->ComboBox5->setEditText(QStringLiteral("58"));
        shellForms().main->ComboBox3->setEditText(QStringLiteral("1"));
    };
    // The same to the bytes handed to the print system, which is not asked (the
    // hand-over of PrintQueue): the PDF of a queue with a driver, or the ESC/POS raster
    // job of a raw queue (cut and drawer on), as the 打印机 settings choose.
    auto handedOver = std::make_shared<long>(0);
    // Builds a setup that saves printer settings with the given mode through a short-lived
    // Connection and records the size of each job handed over, instead of handing it to the print
    // system.
    auto handOver = [handedOver](Printer::Mode mode) {
        return [handedOver, mode] {
            PrintQueue::setHandover(
                [handedOver](const PrintQueue::Job &job) { *handedOver = long(job.data.size()); });
            {
                // The settings are saved and the connection closed in this scope, before
                // openForms, so the windows start with the chosen mode.
                Connection connection;
                Printer::Settings settings;
                settings.mode = mode;
                Printer::save(connection, settings);
            }
            openForms();
            shellForms().main->ComboBox5->setEditText(QStringLiteral("58"));
            shellForms().main->ComboBox3->setEditText(QStringLiteral("1"));
        };
    };
    // The copies keep the sale's prepare and step, which capture nothing from its setup; only the
    // setup and the rows change. Rows here is the byte size of the last job handed over.
    ops["sale-pdf"] = ops["sale"];
    ops["sale-pdf"].setup = handOver(Printer::Mode::Driver);
    ops["sale-pdf"].rows = [handedOver] { return *handedOver; };
    ops["sale-raster"] = ops["sale"];
    ops["sale-raster"].setup = handOver(Printer::Mode::Raster);
    ops["sale-raster"].rows = [handedOver] { return *handedOver; };
    // Rows for the statistics-based operations is the record count of the statistics window's list
    // after the step.
    auto statisticsRows = [] { return long(recordsForms().xstj->ADOQuery1.recordCount()); };
    // The window is hidden before each step, so every repetition times the full load and show of
    // openStatistics.
    ops["statistics"] = {[] { openForms(); }, [] { recordsForms().xstj->hide(); },
                         [] { openStatistics(); }, statisticsRows};
    // The window is opened once in setup; each step times only the 刷新 button and the events after
    // it.
    ops["refresh"] = {[] {
                          openForms();
                          openStatistics();
                      },
                      [] {},
                      [] {
                          recordsForms().xstj->SpeedButton3->click();
                          settle();
                      },
                      statisticsRows};
    // Shared between the setup that picks the name and the prepare that types it, because the two
    // are separate lambdas.
    auto cashier = std::make_shared<std::string>();
    // The name comes from the file itself through the floor's handle, so that the query matches
    // receipts in this history.
    ops["query"] = {[dir, cashier] {
                        openFloorDb(dir);
                        *cashier = cashierOfTheHistory();
                        // The floor handle is closed before the forms open, so only the program's
                        // connection is open while the query is timed.
                        floorDb.reset();
                        openForms();
                        openStatistics();
                    },
                    [cashier] {
                        TXscxForm *q = recordsForms().xscx;
                        q->ComboBox1->setEditText(QString());
                        q->ComboBox2->setEditText(QString::fromStdString(*cashier));
                    },
                    [] {
                        recordsForms().xscx->SpeedButton1->click();
                        settle();
                    },
                    statisticsRows};
    // The list's current record is moved to the middle, so each step opens the details of a
    // receipt in the middle of the history.
    ops["details"] = {[] {
                          openForms();
                          openStatistics();
                          Query &list = recordsForms().xstj->ADOQuery1;
                          // recordCount() / 2 with 1001 receipts gives record 500 as the current
                          // one.
                          list.moveTo(list.recordCount() / 2);
                      },
                      [] {},
                      [] {
                          // The reject is queued before the double click, so it runs at the first
                          // event processing after the details window opens and closes it, letting
                          // the emit return and the step end.
                          QTimer::singleShot(0, recordsForms().xsmx,
                                             [] { recordsForms().xsmx->reject(); });
                          emit recordsForms().xstj->DBGridEh1->gridDoubleClicked();
                      },
                      [] { return long(recordsForms().xsmx->ADOQuery1.recordCount()); }};
    // Moves in the statistics list, opened oldest first (统计) or after 刷新, each on a
    // list just read: Ctrl+End, as an owner reaches today's receipts, and a drag of the
    // scroll bar to the middle. Timed until the rows in view are painted.
    auto loadList = [](bool refreshed) {
        // Runs in prepare: each repetition reads the statistics list anew (and clicks 刷新 too when
        // refreshed is true), so every timed move works on a list that has just been read.
        return [refreshed] {
            openStatistics();
            if (refreshed) {
                recordsForms().xstj->SpeedButton3->click();
                settle();
            }
        };
    };
    // A synthetic Ctrl+End key press is sent straight to the grid, and the events that follow run
    // inside the timing.
    auto ctrlEnd = [] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(recordsForms().xstj->DBGridEh1, &press);
        settle();
    };
    // Drags the scroll bar to its midpoint: a range of 0 to 1000 gives 500. Settling lets the rows
    // that come into view be read and painted.
    auto toMiddle = [] {
        QScrollBar *bar = recordsForms().xstj->DBGridEh1->verticalScrollBar();
        // The midpoint is taken between minimum and maximum, so a range that does not start at 0
        // still lands in the middle.
        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) / 2);
        settle();
    };
    // After Ctrl+End, the rows column reports the list's current record number, which shows where
    // the move arrived.
    auto currentRow = [] { return long(recordsForms().xstj->ADOQuery1.recNo()); };
    ops["end"] = {[] { openForms(); }, loadList(false), ctrlEnd, currentRow};
    ops["end-refreshed"] = {[] { openForms(); }, loadList(true), ctrlEnd, currentRow};
    ops["middle"] = {[] { openForms(); }, loadList(false), toMiddle, statisticsRows};
    ops["middle-refreshed"] = {[] { openForms(); }, loadList(true), toMiddle, statisticsRows};
    // The same moves in the store alone, without the grid: a windowed list of the
    // receipts as the window reads it, its first rows read, then the rows in view
    // at the end or in the middle.
    struct StoreList {
        // Members are destroyed in reverse order, so the list is destroyed before the connection
        // it was built on.
        std::unique_ptr<Connection> connection; // declared first: outlives the list
        std::unique_ptr<Query> list;
    };
    // One store serves both store operations. Each prepare replaces the list, and the connection
    // is created the first time and reused after that.
    auto store = std::make_shared<StoreList>();
    auto storeOpen = [store](Sql text) {
        return [store, text] {
            // The old list is released before the connection is closed and before a new list is
            // built on it.
            store->list.reset();
            if (!store->connection)
                store->connection = std::make_unique<Connection>();
            // The connection is closed and reopened through the new Query on each prepare, so
            // every move reads a list that was just opened, as the window does.
            store->connection->close();
            store->list = std::make_unique<Query>(*store->connection);
            Query &q = *store->list;
            q.setWindowed(true);
            q.setSummedFields(
                {QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("折后")});
            q.setSql(sqlText(text));
            q.open();
            // Only column 0 of the first 30 rows (or fewer) is read, as a list shows them when it
            // opens.
            for (int r = 0; r < std::min(30, q.recordCount()); ++r)
                q.text(r, 0);
        };
    };
    auto storeRead = [store](bool end) {
        return [store, end] {
            Query &q = *store->list;
            const int n = q.recordCount();
            // With n = 100, the end reads rows 70 to 99 and the middle reads 50 to 79. With n =
            // 10, the end is clamped to 0 and reads all ten.
            const int first = std::max(0, end ? n - 30 : n / 2);
            for (int r = first; r < std::min(n, first + 30); ++r)
                q.text(r, 0);
        };
    };
    auto storeRows = [store] { return long(store->list->recordCount()); };
    ops["store-end"] = {[] {}, storeOpen(Sql::ReceiptsByTime), storeRead(true), storeRows};
    ops["store-middle"] = {[] {}, storeOpen(Sql::ReceiptsByTime), storeRead(false), storeRows};
    // The day's closing on the last day of the history, as the statistics window's 日结
    // opens it (without the modal loop): the closing, both charts, the window shown.
    ops["closing"] = {[] {
                          ::Clock::setSource(closingTime);
                          // With the program's clock set just above to the history's last day at
                          // 20:00, the forms open, so the closing reads that day as today.
                          openForms();
                      },
                      [] {
                          // The closing window is hidden before each step, so each repetition
                          // times the load and the show from a hidden window.
                          recordsForms().rj->hide();
                          settle();
                      },
                      [] {
                          TRjForm *r = recordsForms().rj;
                          r->setDays(kLastDay, kLastDay);
                          r->loadAll();
                          r->show();
                          settle();
                      },
                      [] { return long(recordsForms().rj->ADOQuery1.recordCount()); }};
    // The export writes into the scratch directory, which runOne's QTemporaryDir removes when the
    // run ends.
    const QString exportFile = scratch.filePath(QStringLiteral("export.xls"));
    ops["export"] = {[] {
                         openForms();
                         openStatistics();
                     },
                     [] {},
                     [exportFile] {
                         // The progress callback returns true every time, so the export runs to
                         // its end.
                         int reports = 0;
                         exportList(recordsForms().xstj->ADOQuery1, exportFile,
                                    [&reports](int, int) {
                                        ++reports;
                                        return true;
                                    });
                     },
                     statisticsRows};

    // Floors.
    auto receipts = std::make_shared<std::vector<ReceiptRow>>();
    // The floors' rows functions read values that their steps set. These shared counters let the
    // rows function see the result of the last step.
    auto count = [receipts] { return long(receipts->size()); };
    auto listed = std::make_shared<long>(0);
    auto listedCount = [listed] { return *listed; };
    // The floor of 统计: the count and the sums, plus the first 30 rows by time, the same as the
    // oldest-first list shows.
    ops["floor-statistics"] = {[dir] { openFloorDb(dir); }, [] {},
                               [listed] {
                                   *listed = countSumsAndView(
                                       "SELECT rowid, * FROM xstj ORDER BY 时间 ASC LIMIT 30");
                               },
                               listedCount};
    // The floor of 刷新: the same count and sums, with 30 rows in table order and no sort.
    ops["floor-refresh"] = {
        [dir] { openFloorDb(dir); }, [] {},
        [listed] { *listed = countSumsAndView("SELECT rowid, * FROM xstj LIMIT 30"); },
        listedCount};
    // The cashier is chosen the same way as for the query operation, so the operation and its
    // floor search for the same name.
    ops["floor-query"] = {[dir, cashier] {
                              openFloorDb(dir);
                              *cashier = cashierOfTheHistory();
                          },
                          [] {}, [listed, cashier] { *listed = scanKeysAndView(*cashier); },
                          listedCount};
    // The receipt number is chosen once in setup; each step reads only that receipt's lines.
    auto number = std::make_shared<std::string>();
    auto lines = std::make_shared<std::vector<LineRow>>();
    ops["floor-details"] = {[dir, number] {
                                openFloorDb(dir);
                                *number = middleReceiptNumber();
                            },
                            [lines] { lines->clear(); },
                            [number, lines] { *lines = readLines(*number); },
                            [lines] { return long(lines->size()); }};
    auto statements = std::make_shared<std::vector<std::string>>();
    auto closingRows = std::make_shared<std::vector<std::vector<std::string>>>();
    ops["floor-closing"] = {[dir, statements] {
                                *statements = closingStatements();
                                // closingStatements runs first, on the program's own connection in
                                // the current directory, before the floor's handle is opened.
                                openFloorDb(dir);
                                // The captured statements call the program's SQL functions, which
                                // exist on a handle only after they are registered on it.
                                registerSqlFunctions(floorDb.get());
                            },
                            [closingRows] { closingRows->clear(); },
                            [statements, closingRows] { readRows(*statements, *closingRows); },
                            [closingRows] { return long(closingRows->size()); }};
    // The rows in view at the end and in the middle, in plain SQL through the index.
    auto view = [dir, listed, listedCount](const char *sql) -> Operation {
        // Makes a floor from one statement: open in setup, and each step reads its rows into
        // ReceiptRows. The number of rows read becomes rows.
        return {[dir] { openFloorDb(dir); }, [] {},
                [listed, sql] { *listed = long(readReceipts(sql).size()); }, listedCount};
    };
    // INDEXED BY makes SQLite use xstj_time or fail the prepare if that index is missing, so the
    // floor is the indexed read it claims to be.
    ops["floor-end"] = view("SELECT rowid, * FROM xstj INDEXED BY xstj_time "
                            "ORDER BY 时间 DESC, rowid DESC LIMIT 30");
    // After 刷新 the list is in rowid order, so its end is the 30 highest rowids.
    ops["floor-end-refreshed"] = view("SELECT rowid, * FROM xstj ORDER BY rowid DESC LIMIT 30");
    // The middle by time comes from an offset of half the count through the time index; 1001
    // receipts give offset 500.
    ops["floor-middle"] = view("SELECT rowid, * FROM xstj INDEXED BY xstj_time ORDER BY 时间, "
                               "rowid LIMIT 30 OFFSET (SELECT count(*) FROM xstj) / 2");
    // The count is known to the list (the kept totals): the middle key of keys without gaps.
    ops["floor-middle-refreshed"] =
        view("SELECT rowid, * FROM xstj WHERE rowid >= ((SELECT min(rowid) FROM xstj) + "
             "(SELECT max(rowid) FROM xstj)) / 2 ORDER BY rowid LIMIT 30");
    // The floor's workbook lives in the scratch directory, next to the export's file.
    const std::string floorFile = scratch.filePath(QStringLiteral("floor.xlsx")).toStdString();
    // The export reads the list from the file as it writes: so does its floor.
    ops["floor-export"] = {[dir] { openFloorDb(dir); }, [receipts] { receipts->clear(); },
                           [receipts, floorFile] {
                               *receipts =
                                   readReceipts("SELECT rowid, * FROM xstj ORDER BY 时间 ASC");
                               // The list is read and written inside the same timed step, in time
                               // order, as the export does.
                               writeWorkbook(*receipts, floorFile);
                           },
                           count};
    return ops;
}

// Runs one operation or floor in this process and prints "RESULT median-ms peak-kB rows" for the
// parent's child() to parse. argv holds the operation, the directory and the number of
// repetitions.
int runOne(int argc, char **argv) {
    const std::string op = argv[2];
    const QString dir = QString::fromLocal8Bit(argv[3]);
    // Zero, a negative number or non-numeric text gives one repetition.
    const int reps = std::max(1, std::atoi(argv[4]));
    // Set before QApplication is constructed, so the windows are created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a runtime directory only its user can enter.
    QTemporaryDir scratch;
    // QTemporaryDir creates its directory with owner-only permissions, so it can serve as the
    // runtime directory. It is only used when none is set.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
    QApplication app(argc, argv);
    // Both the current directory and the store's data directory point at dir, so the program opens
    // that folder's data.mdb.
    QDir::setCurrent(dir);
    Store::setDataDirectory(dir);
    // Every message box is answered yes and the export's file chooser returns an empty name, so no
    // dialog waits for a user.
    Messages::setAnswerer([](const Messages::Box &) { return true; });
    ExportDialog::setChooser([](QWidget *) { return QString(); });

    // The map holds every operation, but only the chosen one has its setup run.
    auto ops = operations(dir, scratch);
    const auto it = ops.find(op);
    // An unknown name exits with 2 and prints no RESULT line, which child() reports as a failure.
    if (it == ops.end()) {
        std::fprintf(stderr, "receipt-bench: unknown operation %s\n", op.c_str());
        return 2;
    }
    Operation &o = it->second;
    // Setup runs once, untimed. prepare and settle then run before each repetition, so events left
    // over from prepare are not counted in the step.
    o.setup();
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < reps; ++i) {
        // Prepare runs and its events settle outside the clock and before the memory readings.
        o.prepare();
        settle();
        // Memory is measured on the first run only: freed memory goes back to the
        // system first, so that the peak is what this operation needs.
        if (i == 0)
            malloc_trim(0);
        // The resident size is taken just before the step; the peak below is measured relative to
        // it.
        const long before = statusKb("VmRSS:");
        // The high-water mark is reset to the current size, so VmHWM afterwards is the highest
        // size reached during the step.
        resetPeak();
        const auto start = Clock::now();
        o.step();
        const auto end = Clock::now();
        // The first run's peak: later runs reuse memory the earlier ones freed.
        if (i == 0)
            peak = std::max(0L, statusKb("VmHWM:") - before);
        // Every repetition's time is kept; the peak comes from the first one only.
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // The median of the sorted times is reported: 7 repetitions give index 3, the fourth, and 4
    // give index 2.
    std::sort(times.begin(), times.end());
    // The rows function is called once, after the last repetition, so it reports the state that
    // step left behind.
    std::printf("RESULT %.3f %ld %ld\n", times[times.size() / 2], peak, o.rows());
    std::fflush(stdout);
    // Operations that leave forms open are cleaned up here; startup has already destroyed its own.
    if (shellForms().main)
        destroyForms();
    return 0;
}

// ---------------------------------------------------------------------------
// The table

struct Result {
    // -1 marks a run that printed no RESULT line; ms() shows it as "failed", and ratio() shows
    // "—".
    double ms = -1;
    long peakKb = 0;
    long rows = 0;
};

// Runs one operation in a fresh child process of this executable and returns its parsed RESULT.
// Each operation therefore starts with clean memory and a fresh Qt state.
Result child(const QString &self, const std::string &op, const QString &dir, int reps, bool copy) {
    QTemporaryDir work;
    QString runDir = dir;
    if (copy) {
        // Operations that write get a copy of the file, so the cached one stays as made.
        std::filesystem::copy_file(
            QDir(dir).filePath(QStringLiteral("data.mdb")).toStdString(),
            QDir(work.path()).filePath(QStringLiteral("data.mdb")).toStdString());
        // The child runs in the temporary folder with the copied file, which is removed when work
        // goes out of scope after the child has finished.
        runDir = work.path();
    }
    // The child's errors go straight to this process's stderr; only its standard output is read.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self,
            {QStringLiteral("run"), QString::fromStdString(op), runDir, QString::number(reps)});
    // No timeout: the call waits as long as the child runs.
    p.waitForFinished(-1);
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    for (const QString &line : out) {
        // The first line starting with "RESULT " is used. Fields 1 to 3 are the median in ms, the
        // peak in kB and the rows.
        if (line.startsWith(QLatin1String("RESULT "))) {
            const QStringList f = line.split(' ');
            return {f[1].toDouble(), f[2].toLong(), f[3].toLong()};
        }
    }
    std::fprintf(stderr, "receipt-bench: %s failed on %s\n", op.c_str(),
                 dir.toLocal8Bit().constData());
    // A Result with ms = -1 marks the failure in the table.
    return {};
}

// Formats a time for the table: under 10 ms with two decimals (3.456 gives "3.46 ms"), otherwise
// with none (123.4 gives "123 ms"). A negative value means a failed run.
std::string ms(double v) {
    char b[32];
    if (v < 0)
        return "failed";
    std::snprintf(b, sizeof b, v < 10 ? "%.2f ms" : "%.0f ms", v);
    return b;
}

// Formats a/b as a ratio such as "2.50×". A failed a (negative) or a b of zero or less prints "—"
// instead of dividing.
std::string ratio(double a, double b) {
    char buf[32];
    if (a < 0 || b <= 0)
        return "—";
    std::snprintf(buf, sizeof buf, "%.2f×", a / b);
    return buf;
}

// Prints a markdown table of every operation on the empty and the large history. The floor, when
// there is one, runs on the large history only, and each cell comes from a child process.
int table(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString empty, large, goodsOnly;
    int reps = 7;
    // Arguments are read in flag-value pairs from argv[2]. Unknown flags are skipped, and a flag
    // without a value after it is not read.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--empty")
            empty = QString::fromLocal8Bit(argv[i + 1]);
        else if (a == "--large")
            large = QString::fromLocal8Bit(argv[i + 1]);
        else if (a == "--goods-only")
            goodsOnly = QString::fromLocal8Bit(argv[i + 1]);
        else if (a == "--reps")
            reps = std::atoi(argv[i + 1]);
    }
    // Children are started from this same executable, so they take the run branch of main.
    const QString self = QCoreApplication::applicationFilePath();
    struct Row {
        const char *label;
        const char *op;
        // Rows without a floor print "—" in both floor columns.
        const char *floor; // none: compared with the empty history only
        bool writes;
        int reps;
    };
    // The quick form operations run three times as many repetitions to steady their medians; the
    // export runs at least 3 times and otherwise half of reps.
    const Row rows[] = {
        {"start-up (windows + login shown)", "startup", nullptr, false, reps * 3},
        {"add one line", "add", nullptr, true, reps * 3},
        {"modify one line", "modify", nullptr, true, reps * 3},
        {"settle a five-line sale (print)", "sale", nullptr, true, reps},
        {"the same on the system's default printer", "sale-printer", nullptr, true, reps},
        {"five-line 58 mm sale to the bytes for the print system: PDF", "sale-pdf", nullptr, true,
         reps},
        {"the same: ESC/POS raster (raw queue)", "sale-raster", nullptr, true, reps},
        {"open statistics (统计)", "statistics", "floor-statistics", false, reps},
        {"refresh (刷新)", "refresh", "floor-refresh", false, reps},
        {"query by cashier (查询)", "query", "floor-query", false, reps},
        {"details of one receipt", "details", "floor-details", false, reps * 3},
        {"export the statistics list", "export", "floor-export", false, std::max(3, reps / 2)},
        {"日结 (the day's closing with its charts)", "closing", "floor-closing", false, reps},
    };
    std::printf("| operation | empty history | large history | ratio large/empty | floor | "
                "ratio to floor | peak memory (large) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row &r : rows) {
        // The printer row is left out when the system has no default printer.
        if (std::strcmp(r.op, "sale-printer") == 0 && QPrinterInfo::defaultPrinterName().isEmpty())
            continue;
        // Operations that write get a copy of the file from child(), so the empty and large
        // histories stay the same from row to row.
        const Result e = child(self, r.op, empty, r.reps, r.writes);
        const Result l = child(self, r.op, large, r.reps, r.writes);
        Result f;
        // A row without a floor leaves f at its defaults.
        if (r.floor)
            f = child(self, r.floor, large, r.reps, false);
        char memory[128];
        std::snprintf(memory, sizeof memory, "%.1f MB", double(l.peakKb) / 1024.0);
        std::string mem = memory;
        // Bytes per listed receipt where the operation reads the whole list anew.
        const bool perReceipt =
            std::strcmp(r.op, "statistics") == 0 || std::strcmp(r.op, "refresh") == 0;
        // For statistics and 刷新, rows is the listed receipts: 51200 kB over 100000 receipts prints
        // about 524 B/receipt. The floor's share is divided by at least 1.
        if (perReceipt && l.rows > 0) {
            std::snprintf(memory, sizeof memory, " (%.0f B/receipt; floor %.0f B/receipt)",
                          double(l.peakKb) * 1024.0 / double(l.rows),
                          double(f.peakKb) * 1024.0 / double(std::max(1L, f.rows)));
            mem += memory;
        }
        // The size of the job handed to the print system.
        const bool job =
            std::strcmp(r.op, "sale-pdf") == 0 || std::strcmp(r.op, "sale-raster") == 0;
        // For the hand-over operations, rows holds the job's byte count, shown here in KB.
        if (job && l.rows > 0) {
            std::snprintf(memory, sizeof memory, " (job %.1f KB)", double(l.rows) / 1024.0);
            mem += memory;
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.label, ms(e.ms).c_str(),
                    ms(l.ms).c_str(), ratio(l.ms, e.ms).c_str(), r.floor ? ms(f.ms).c_str() : "—",
                    r.floor ? ratio(l.ms, f.ms).c_str() : "—", mem.c_str());
        std::fflush(stdout);
    }
    // The second table runs only when --goods-only was given, and only for the rows that have no
    // floor.
    if (goodsOnly.isEmpty())
        return 0;
    // The empty file has no goods and one user; the large history has thousands of
    // goods. What the receipts alone cost the cashier: the same goods and users
    // without any receipt.
    std::printf("\nThe cashier's operations on a file with the same goods and users but no "
                "receipts:\n\n| operation | goods, no receipts | large history | ratio |\n"
                "|---|---|---|---|\n");
    for (const Row &r : rows) {
        if (r.floor)
            continue;
        // Each cashier operation runs on the goods-only file and on the large history; the ratio
        // is large over goods-only.
        const Result g = child(self, r.op, goodsOnly, r.reps, r.writes);
        const Result l = child(self, r.op, large, r.reps, r.writes);
        std::printf("| %s | %s | %s | %s |\n", r.label, ms(g.ms).c_str(), ms(l.ms).c_str(),
                    ratio(l.ms, g.ms).c_str());
        std::fflush(stdout);
    }
    return 0;
}

// The records' operations on histories of several lengths, side by side: what each
// costs as the years go by, and against its floor on the longest.
int years(int argc, char **argv) {
    // Builds the table of the records' operations across histories, with one time column per
    // history. The last history given is treated as the longest: the floor, the ratio to the floor
    // and the memory column use it.
    QCoreApplication app(argc, argv);
    std::vector<std::pair<QString, QString>> histories; // label, folder
    int reps = 7;
    // Each --history value is split at its first '=' into a label and a folder; histories keep the
    // order they were given in.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--history") {
            const QString v = QString::fromLocal8Bit(argv[i + 1]);
            const qsizetype at = v.indexOf(QLatin1Char('='));
            histories.emplace_back(v.left(at), v.mid(at + 1));
        } else if (a == "--reps") {
            reps = std::atoi(argv[i + 1]);
        }
    }
    // Without any history there is nothing to compare, so it exits with 2 and prints no table.
    if (histories.empty())
        return 2;
    const QString self = QCoreApplication::applicationFilePath();
    struct Row {
        const char *label;
        const char *op;
        const char *floor;
        int reps;
    };
    // The export runs with a quarter of reps but at least one repetition.
    const Row rows[] = {
        // The short ones more often: their ratios are of a few milliseconds.
        {"open statistics (统计)", "statistics", "floor-statistics", reps * 3},
        {"refresh (刷新)", "refresh", "floor-refresh", reps * 3},
        {"query by cashier (查询)", "query", "floor-query", reps},
        {"details of one receipt", "details", "floor-details", reps * 3},
        {"Ctrl+End in 统计 (oldest first)", "end", "floor-end", reps * 3},
        {"Ctrl+End after 刷新", "end-refreshed", "floor-end-refreshed", reps * 3},
        {"scroll bar dragged to the middle of 统计", "middle", "floor-middle", reps * 3},
        {"the same after 刷新", "middle-refreshed", "floor-middle-refreshed", reps * 3},
        {"the store's reads of Ctrl+End in 统计, without the grid", "store-end", "floor-end",
         reps * 3},
        {"the store's reads of the drag to the middle", "store-middle", "floor-middle", reps * 3},
        {"export the statistics list", "export", "floor-export", std::max(1, reps / 4)},
        {"日结 (the day's closing with its charts)", "closing", "floor-closing", reps},
    };
    std::printf("| operation |");
    for (const auto &h : histories)
        std::printf(" %s |", h.first.toLocal8Bit().constData());
    // The ratio column is the last history over the first, so the histories are expected from
    // shortest to longest.
    std::printf(" %s / %s | floor (%s) | ratio to floor | peak memory (%s) |\n",
                histories.back().first.toLocal8Bit().constData(),
                histories.front().first.toLocal8Bit().constData(),
                histories.back().first.toLocal8Bit().constData(),
                histories.back().first.toLocal8Bit().constData());
    std::printf("|---|");
    for (std::size_t i = 0; i < histories.size(); ++i)
        std::printf("---|");
    std::printf("---|---|---|---|\n");
    for (const Row &r : rows) {
        std::vector<Result> results;
        for (const auto &h : histories)
            results.push_back(child(self, r.op, h.second, r.reps, false));
        // The floor runs only on the last history, which is the one its ratio and the memory
        // column compare with.
        const Result f = child(self, r.floor, histories.back().second, r.reps, false);
        const Result &last = results.back();
        std::string memory;
        char b[128];
        std::snprintf(b, sizeof b, "%.1f MB", double(last.peakKb) / 1024.0);
        memory = b;
        // The prefixes match end and end-refreshed, middle and middle-refreshed, and both store
        // moves. Their rows are a position or a full count, not the receipts the step read.
        const bool move = std::strncmp(r.op, "end", 3) == 0 ||
                          std::strncmp(r.op, "middle", 6) == 0 ||
                          std::strncmp(r.op, "store-", 6) == 0;
        // Bytes per receipt is shown only where rows is the number of receipts listed by the step,
        // and only when that number is above zero.
        if (std::strcmp(r.op, "details") != 0 && std::strcmp(r.op, "export") != 0 &&
            std::strcmp(r.op, "closing") != 0 && !move && last.rows > 0) {
            std::snprintf(b, sizeof b, " (%.1f B per listed receipt, %ld listed)",
                          double(last.peakKb) * 1024.0 / double(last.rows), last.rows);
            memory += b;
        }
        std::printf("| %s |", r.label);
        for (const Result &x : results)
            std::printf(" %s |", ms(x.ms).c_str());
        std::printf(" %s | %s | %s | %s |\n", ratio(last.ms, results.front().ms).c_str(),
                    ms(f.ms).c_str(), ratio(last.ms, f.ms).c_str(), memory.c_str());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// Chooses the mode from argv[1]. run needs the operation, the folder and the repetitions, so it
// requires at least five arguments.
int main(int argc, char **argv) {
    // years is checked first; its own parser ignores anything it does not recognise.
    if (argc >= 2 && std::strcmp(argv[1], "years") == 0)
        return years(argc, argv);
    // With fewer than five arguments, run falls through to the usage message.
    if (argc >= 5 && std::strcmp(argv[1], "run") == 0)
        return runOne(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "table") == 0)
        return table(argc, argv);
    std::fprintf(
        stderr, "usage: receipt-bench table --empty DIR --large DIR [--goods-only DIR] [--reps N]\n"
                "       receipt-bench run OPERATION DIR REPS\n");
    return 2;
}
