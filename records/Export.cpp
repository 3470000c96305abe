#include "Export.h"

#include "Database.h"
#include "FileDialogs.h"
#include "Numbers.h"
#include "Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// A workbook that was not closed (written) is freed without writing anything.
struct WorkbookFree {
    void operator()(lxw_workbook *book) const { lxw_workbook_free(book); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

// Rows written between two progress reports.
constexpr int progressStep = 1000;

QString cannotWrite(const QString &fileName, const QString &reason) {
    return QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void check(lxw_error error, const QString &fileName) {
    if (error != LXW_NO_ERROR)
        throw ExportError(cannotWrite(fileName, QString::fromUtf8(lxw_strerror(error))));
}

void writeCell(lxw_worksheet *sheet, int row, int column, const QString &text,
               const QString &fileName) {
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    check(
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr),
        fileName);
}

// A number cell shows what the grid shows ("#0.##"): a spreadsheet's "#0.##" keeps the
// point after a whole number ("3."), so those get "0".
struct NumberFormats {
    lxw_format *fraction = nullptr;
    lxw_format *whole = nullptr;
};

void writeNumberCell(lxw_worksheet *sheet, int row, int column, const QString &text,
                     const NumberFormats &formats, const QString &fileName) {
    const QByteArray utf8 = text.toUtf8();
    // The value of the text itself (at most 15 significant digits), not of the
    // double behind it: 0.1 + 0.2 is written as 0.3, the grid's figure.
    const std::optional<double> value =
        numberOfText(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!value) {
        writeCell(sheet, row, column, text, fileName);
        return;
    }
    const bool whole = !formatFloat(QStringLiteral("#0.##"), *value).contains(QLatin1Char('.'));
    check(worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), *value,
                                 whole ? formats.whole : formats.fraction),
          fileName);
}

// The library writes a sheet's rows to a temporary file without looking at the
// result: a full disk would go unnoticed and leave a sheet with rows missing.
void checkRowFile(lxw_worksheet *sheet, const QString &fileName) {
    FILE *rowFile = sheet->optimize_tmpfile;
    if (!rowFile)
        return;
    const bool flushed = std::fflush(rowFile) == 0;
    const int error = errno;
    if (!flushed || std::ferror(rowFile))
        throw ExportError(cannotWrite(fileName, flushed ? QStringLiteral("写入临时文件时出错")
                                                        : systemReason(error)));
}

// The mode a new file gets from the process's umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

QString exportFileName(const QString &chosen) {
    return chosen + QStringLiteral(".xls");
}

bool exportList(Query &list, const QString &fileName, const ExportProgress &progress,
                const QStringList &numberFields) {
    const QStringList fields = list.fieldNames();
    std::vector<bool> isNumber;
    for (const QString &field : fields)
        isNumber.push_back(numberFields.contains(field));
    const int rows = list.recordCount();

    const QFileInfo target(fileName);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw ExportError(cannotWrite(fileName, temp.errorString()));
    temp.close(); // the workbook writes it by name
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    // Rows go to the library's temporary files as they are written, not into memory,
    // so a list of any length takes the same memory. Those files are made beside the
    // target (removed from the folder as soon as they are open): the room a long list
    // needs is then looked for on the disk it goes to, not in a /tmp that may be
    // memory itself.
    QByteArray tempDir = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempDir.data();
    Workbook book(workbook_new_opt(tempName.constData(), &options));
    if (!book)
        throw ExportError(cannotWrite(fileName, systemReason(errno)));

    NumberFormats formats;
    formats.fraction = workbook_add_format(book.get());
    formats.whole = workbook_add_format(book.get());
    if (!formats.fraction || !formats.whole)
        throw ExportError(
            cannotWrite(fileName, QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED))));
    format_set_num_format(formats.fraction, "#0.##");
    format_set_num_format(formats.whole, "0");

    // Each sheet: the field names, then the next rows of the list up to the sheet's
    // last row.
    std::vector<lxw_worksheet *> sheets;
    lxw_row_t sheetRow = 0; // the next row to write on the last sheet
    const auto startSheet = [&] {
        lxw_worksheet *sheet = workbook_add_worksheet(book.get(), nullptr);
        if (!sheet)
            throw ExportError(
                cannotWrite(fileName, QString::fromUtf8(lxw_strerror(LXW_ERROR_CREATING_TMPFILE))));
        sheets.push_back(sheet);
        for (int c = 0; c < fields.size(); ++c)
            writeCell(sheet, 0, c, fields[c], fileName);
        sheetRow = 1;
    };
    startSheet();
    // Steps: one per row, and a last one for writing the file.
    const int steps = rows + 1;
    for (int r = 0; r < rows; ++r) {
        if (progress && r % progressStep == 0 && !progress(r, steps))
            return false;
        if (sheetRow == LXW_ROW_MAX) {
            checkRowFile(sheets.back(), fileName);
            startSheet();
        }
        for (int c = 0; c < fields.size(); ++c) {
            const QString text = list.text(r, c);
            if (text.isEmpty())
                continue;
            if (isNumber[size_t(c)])
                writeNumberCell(sheets.back(), sheetRow, c, text, formats, fileName);
            else
                writeCell(sheets.back(), sheetRow, c, text, fileName);
        }
        ++sheetRow;
    }
    for (lxw_worksheet *sheet : sheets)
        checkRowFile(sheet, fileName);

    // Packing the workbook takes about as long as writing the rows. It touches nothing
    // but the library's own data, so it runs on a thread of its own while the caller
    // keeps being told, and so can keep its window alive.
    lxw_error closed;
    bool stopped = false;
    if (progress) {
        std::future<lxw_error> closing =
            std::async(std::launch::async, workbook_close, book.release());
        while (closing.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (!progress(rows, steps))
                stopped = true; // the file is dropped once the library is done with it
        }
        closed = closing.get();
    } else {
        closed = workbook_close(book.release());
    }
    check(closed, fileName);
    if (stopped)
        return false;
    ::chmod(tempName.constData(), newFileMode());
    // rename() replaces an existing file of the name in one step.
    if (std::rename(tempName.constData(), QFile::encodeName(fileName).constData()) != 0)
        throw ExportError(cannotWrite(fileName, systemReason(errno)));
    temp.setAutoRemove(false);
    if (progress)
        progress(steps, steps);
    return true;
}

namespace ExportDialog {

namespace {
Chooser &chooser() {
    static Chooser c;
    return c;
}
} // namespace

QString chooseFile(QWidget *owner) {
    if (chooser())
        return chooser()(owner);
    // Qt's own dialog, read-only, opening in the documents folder (FileDialogs.h).
    return FileDialogs::saveFileName(owner);
}

void setChooser(Chooser c) {
    chooser() = std::move(c);
}

} // namespace ExportDialog
