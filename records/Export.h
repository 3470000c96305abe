#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class Query;
class QWidget;

// A spreadsheet export that could not be completed (folder not writable, disk full).
// what() is the UTF-8 message for the error box.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The file an export writes for the name chosen in the save dialog: ".xls" is
// appended always, also to a name that already ends in ".xls".
QString exportFileName(const QString &chosen);

// Told how far the export is, in steps done of all: one step per row of the list and
// a last one for writing the file. While the file is written (which takes a while
// for a long list) it is told again about every 50 ms. Returning false stops
// the export.
using ExportProgress = std::function<bool(int done, int total)>;

// Writes the list into a workbook: row 1 holds the names of the query's fields in
// their order, then one row per row of the list in the list's order. A cell of a
// field named in `numberFields` is a number when its text reads as one (the value
// of the text the grid shows unformatted, 12.30 as 12.3), shown as "#0.##" like the
// grid (a whole number without the point): sums and filters of a spreadsheet work
// on it. Every other cell is the field's text (a receipt number stays text); an empty
// text leaves the cell empty. A sheet holds 1,048,576 rows:
// a longer list goes on over "Sheet2", "Sheet3" …, each again with the names in row 1
// and the next 1,048,575 rows of the list ("Sheet1" holds the first ones). The rows
// are read once each, first to last, and written out as they come, so the memory
// the export takes does not grow with the list. The list's current row does not
// move.
//
// The workbook is written to a temporary file beside `fileName` and renamed onto it
// only when complete, so an existing file of that name is replaced whole or not at
// all. Returns false when the progress function stopped the export (nothing is
// written then); throws ExportError or StoreError on failure.
bool exportList(Query &list, const QString &fileName, const ExportProgress &progress = {},
                const QStringList &numberFields = {});

// The save dialog of the export: a plain dialog without filter, extension or
// overwrite prompt. Returns the chosen name, empty when cancelled.
namespace ExportDialog {
using Chooser = std::function<QString(QWidget *owner)>;
QString chooseFile(QWidget *owner);
// Replaces the dialog (tests); an empty function restores it.
void setChooser(Chooser chooser);
} // namespace ExportDialog
