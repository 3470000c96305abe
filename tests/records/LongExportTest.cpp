#include "RecordsFixture.h"

#include "Database.h"
#include "Export.h"
#include "Forms.h"
#include "XstjUnit.h"
#include "sqlite/SqliteEngine.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

// A sheet holds 1,048,576 rows: the field names and 1,048,575 rows of the list.
constexpr int rowsPerSheet = 1048575;

// The time of receipt x: one a minute from 2020-01-01 00:01, so that the list by
// time is the order of x.
QByteArray timeText(int x) {
    char text[32];
    const QDate day = QDate(2020, 1, 1).addDays(x / 1440);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", day.year(), day.month(),
                  day.day(), x % 1440 / 60, x % 60);
    return text;
}

// The receipt of row x (1-based) of the list, as stored and as its cells read.
struct Record {
    QByteArray number, time, cashier; // cashier empty: NULL
    double quantity, amount, discounted;

    explicit Record(int x)
        : number(QByteArray::number(20000000000000LL + x)), time(timeText(x)),
          cashier(x % 13 == 0   ? QByteArray()
                  : x % 13 == 1 ? QByteArray("A&B <收银员> \"1\"")
                                : QStringLiteral("收银员%1").arg(x % 13).toUtf8()),
          // Values with a short exact binary form, so their texts are plain.
          quantity(x % 97), amount(x / 4.0), discounted((x % 1000 - 500) / 8.0) {}

    // The texts of the row's cells: the fields' texts in the list.
    QByteArrayList cells() const {
        return {number,
                time,
                QByteArray::number(quantity, 'g', 15),
                QByteArray::number(amount, 'g', 15),
                QByteArray::number(discounted, 'g', 15),
                cashier};
    }
    QStringList texts() const {
        QStringList out;
        for (const QByteArray &cell : cells())
            out << QString::fromUtf8(cell);
        return out;
    }
};

struct StmtFree {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

// Writes receipts 1 .. count into xstj in one transaction.
void writeReceipts(int count) {
    Connection connection;
    sqlite3 *db = Sqlite::database(connection);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) "
                                 "VALUES (?, ?, ?, ?, ?, ?)",
                                 -1, &raw, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    const std::unique_ptr<sqlite3_stmt, StmtFree> insert(raw);
    for (int x = 1; x <= count; ++x) {
        const Record r(x);
        sqlite3_bind_text(raw, 1, r.number.constData(), int(r.number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 2, r.time.constData(), int(r.time.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(raw, 3, r.quantity);
        sqlite3_bind_double(raw, 4, r.amount);
        sqlite3_bind_double(raw, 5, r.discounted);
        if (r.cashier.isEmpty())
            sqlite3_bind_null(raw, 6);
        else
            sqlite3_bind_text(raw, 6, r.cashier.constData(), int(r.cashier.size()),
                              SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(raw), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(raw);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

QString python() {
    // Debian's interpreter, which has the reader installed.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// How a spreadsheet reader (openpyxl) sees a workbook: its sheets in order, each with
// its name and first rows (every cell as text, an empty one as "").
struct Outline {
    QString error; // empty when the file was read
    QStringList names;
    QList<QList<QStringList>> firstRows;
};

Outline readOutline(const QString &file, int rows) {
    static const char *script = R"(
import json, sys, openpyxl
with open(sys.argv[1], 'rb') as f:
    book = openpyxl.load_workbook(f, read_only=True)
    sheets = []
    for sheet in book.worksheets:
        rows = [['' if c is None else c if isinstance(c, str) else '<not text: %r>' % (c,)
                 for c in row] for row in sheet.iter_rows(max_row=int(sys.argv[2]), values_only=True)]
        sheets.append({'name': sheet.title, 'rows': rows})
print(json.dumps(sheets))
)";
    QProcess p;
    p.start(python(),
            {QStringLiteral("-c"), QString::fromUtf8(script), file, QString::number(rows)});
    Outline outline;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        outline.error = QString::fromUtf8(p.readAllStandardError());
        if (outline.error.isEmpty())
            outline.error = QStringLiteral("the reader failed");
        return outline;
    }
    for (const QJsonValue &sheet : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        outline.names << sheet[QStringLiteral("name")].toString();
        QList<QStringList> first;
        for (const QJsonValue &row : sheet[QStringLiteral("rows")].toArray()) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells << cell.toString();
            first << cells;
        }
        outline.firstRows << first;
    }
    return outline;
}

// The rows of one sheet of a workbook, read from the sheet's XML as python's zipfile
// unpacks it, a row at a time: the check of a sheet too long for the reader above to
// go through in good time. Sheet n is the part xl/worksheets/sheet<n>.xml, as the
// workbook lists them (the reader above sees the same first rows in each).
class SheetXml {
public:
    SheetXml(const QString &file, int sheet) {
        unzip_.start(python(),
                     {QStringLiteral("-c"),
                      QStringLiteral("import shutil, sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1]) as z, "
                                     "z.open(sys.argv[2]) as f:\n"
                                     "    shutil.copyfileobj(f, sys.stdout.buffer, 1 << 20)"),
                      file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)});
    }
    ~SheetXml() {
        unzip_.kill();
        unzip_.waitForFinished();
    }

    // The next row: its number and its cells' texts by column (a cell that is not
    // text written into the sheet reads "<not text>"). False after the last.
    bool next(int &number, QByteArrayList &cells) {
        for (;;) {
            const qsizetype start = buffer_.indexOf("<row ", at_);
            const qsizetype end = start < 0 ? -1 : buffer_.indexOf("</row>", start);
            if (end >= 0) {
                parseRow(QByteArrayView(buffer_).sliced(start, end - start), number, cells);
                at_ = end;
                return true;
            }
            if (!unzip_.bytesAvailable() && !unzip_.waitForReadyRead(60000))
                return false;
            buffer_.remove(0, at_);
            at_ = 0;
            buffer_ += unzip_.readAll();
        }
    }

    // Whether the whole sheet was read.
    bool complete() {
        return (unzip_.state() == QProcess::NotRunning || unzip_.waitForFinished(60000)) &&
               unzip_.exitStatus() == QProcess::NormalExit && unzip_.exitCode() == 0;
    }

private:
    // The value of an attribute in the start tag at the beginning of `xml`; `key` is
    // its name with a blank before and =" after.
    static QByteArrayView attribute(QByteArrayView xml, QByteArrayView key) {
        const qsizetype at = xml.first(xml.indexOf('>')).indexOf(key);
        if (at < 0)
            return {};
        const QByteArrayView value = xml.sliced(at + key.size());
        return value.first(value.indexOf('"'));
    }

    static QByteArray unescape(QByteArrayView text) {
        QByteArray out = text.toByteArray();
        if (!text.contains('&'))
            return out;
        out.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        out.replace("&apos;", "'").replace("&amp;", "&");
        return out;
    }

    static void parseRow(QByteArrayView row, int &number, QByteArrayList &cells) {
        number = attribute(row, " r=\"").toInt();
        cells.clear();
        for (qsizetype at = row.indexOf("<c "); at >= 0; at = row.indexOf("<c ", at + 1)) {
            const QByteArrayView cell = row.sliced(at);
            const QByteArrayView ref = attribute(cell, " r=\"");
            int column = 0;
            for (qsizetype i = 0; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
                column = column * 26 + (ref[i] - 'A' + 1);
            if (column <= cells.size()) { // no reference, or not after the cells before
                cells << "<cell out of place>";
                continue;
            }
            while (cells.size() < column)
                cells << QByteArray();
            const qsizetype tagEnd = cell.indexOf('>');
            if (cell[tagEnd - 1] == '/') // an empty cell
                continue;
            const QByteArrayView body = cell.first(cell.indexOf("</c>")).sliced(tagEnd + 1);
            if (attribute(cell, " t=\"") != "inlineStr" || !body.startsWith("<is><t")) {
                cells.last() = "<not text>";
                continue;
            }
            const QByteArrayView text = body.sliced(body.indexOf('>', 4) + 1);
            cells.last() = unescape(text.first(text.indexOf("</t>")));
        }
    }

    QProcess unzip_;
    QByteArray buffer_;
    qsizetype at_ = 0;
};

// The files of `folder` whose descriptors this process holds open although they
// were removed from the folder.
QStringList openRemovedFiles(const QString &folder) {
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + QLatin1Char('/')) &&
            target.endsWith(QStringLiteral(" (deleted)")))
            found << target;
    }
    return found;
}

class LongExport : public RecordsTest {};

// A list three rows longer than a sheet: Sheet1 full, Sheet2 with the names and
// the last three rows; every cell read back as the receipt's text.
TEST_F(LongExport, AListLongerThanASheetGoesOnOverTheNextSheet) {
    constexpr int rows = rowsPerSheet + 3;
    writeReceipts(rows);
    loadByTime();
    Query &list = statistics()->ADOQuery1;
    ASSERT_EQ(list.recordCount(), rows);
    list.moveTo(7);

    // The progress: every thousand rows in order, then while the file is written,
    // then done. While the file is written the rows wait in removed files beside it
    // (not in memory, not in /tmp), and nothing of them shows in the folder.
    std::vector<std::pair<int, int>> reports;
    QStringList folderWhileWriting, removedWhileWriting;
    EXPECT_TRUE(exportList(list, path("long.xls"), [&](int done, int total) {
        if (done == rows && !reports.empty() && reports.back().first < rows) {
            folderWhileWriting = QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::NoDotAndDotDot | QDir::System);
            removedWhileWriting = openRemovedFiles(dir());
        }
        reports.emplace_back(done, total);
        return true;
    }));
    std::vector<std::pair<int, int>> expected;
    for (int done = 0; done < rows; done += 1000)
        expected.emplace_back(done, rows + 1);
    ASSERT_GT(reports.size(), expected.size() + 1);
    while (expected.size() + 1 < reports.size())
        expected.emplace_back(rows, rows + 1);
    expected.emplace_back(rows + 1, rows + 1);
    EXPECT_EQ(reports, expected);
    folderWhileWriting.removeIf([](const QString &n) {
        return n.startsWith(QStringLiteral("data.mdb")) || n == QStringLiteral("home");
    });
    ASSERT_EQ(folderWhileWriting.size(), 1);
    EXPECT_TRUE(folderWhileWriting[0].startsWith(QStringLiteral(".long.xls.")));
    EXPECT_GE(removedWhileWriting.size(), 2); // a row file for each sheet at least
    EXPECT_EQ(list.recNo(), 8);

    // A reader sees two sheets, each starting with the names and the next receipts.
    const QStringList header = texts({"单号", "时间", "数量", "金额", "折后", "收银员"});
    const Outline outline = readOutline(path("long.xls"), 3);
    ASSERT_EQ(outline.error, "");
    EXPECT_EQ(outline.names, texts({"Sheet1", "Sheet2"}));
    ASSERT_EQ(outline.firstRows.size(), 2);
    EXPECT_EQ(outline.firstRows[0],
              (QList<QStringList>{header, Record(1).texts(), Record(2).texts()}));
    EXPECT_EQ(outline.firstRows[1], (QList<QStringList>{header, Record(rowsPerSheet + 1).texts(),
                                                        Record(rowsPerSheet + 2).texts()}));

    // Every row of both sheets, read from their XML: the names, then every receipt
    // in the list's order, each once.
    const QByteArrayList names =
        QStringLiteral("单号 时间 数量 金额 折后 收银员").toUtf8().split(' ');
    int x = 1;
    for (int sheet = 1; sheet <= 2; ++sheet) {
        SCOPED_TRACE(sheet);
        SheetXml xml(path("long.xls"), sheet);
        const int last = std::min(x + rowsPerSheet - 1, rows);
        int number = 0, wrong = 0;
        QByteArrayList cells;
        ASSERT_TRUE(xml.next(number, cells));
        EXPECT_EQ(number, 1);
        EXPECT_EQ(cells, names);
        for (int row = 2; xml.next(number, cells); ++row) {
            // An empty last cell may be left out.
            const QByteArrayList expected = x <= last ? Record(x).cells() : QByteArrayList{};
            while (cells.size() < expected.size())
                cells << QByteArray();
            if ((number != row || cells != expected) && ++wrong <= 5)
                ADD_FAILURE() << "row " << number << " (" << row << " expected) reads \""
                              << cells.join('|').toStdString() << "\", not \""
                              << expected.join('|').toStdString() << '"';
            ++x;
        }
        EXPECT_TRUE(xml.complete());
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(x, last + 1);
    }
}

} // namespace
