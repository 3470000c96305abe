#pragma once

#include <QString>
#include <QStringList>

class Connection;

// The receipt printer's settings (the 打印机 tab), kept in the table dyj of data.mdb:
// which queue, in which language, how many dots a line holds for each form, and
// whether the paper is cut and the cash drawer opened after a receipt.
namespace Printer {

enum class Mode {
    Auto,   // 自动: a queue without a driver (raw) gets ESC/POS raster, any other a PDF
    Driver, // 驱动: always a PDF, for the queue's driver to turn into the printer's language
    Raster, // ESC/POS 点阵: always ESC/POS raster, sent unfiltered
};

// "自动", "驱动", "ESC/POS 点阵"; an unknown text reads as 自动.
QString modeText(Mode mode);
Mode modeFromText(const QString &text);
QStringList modeTexts();

// 203 dpi: 384 dots on a 58 mm roll (48 mm printed), 576 on an 80 mm roll (72 mm).
constexpr int defaultDots58 = 384;
constexpr int defaultDots76 = 576;
// What a line may hold: whole bytes of dots, from a 32 mm to a 112 mm printer.
constexpr int minimumDots = 256;
constexpr int maximumDots = 832;
constexpr int dotsStep = 8;
constexpr double dotsPerInch = 203.0;

struct Settings {
    QString queue; // empty: the system's default queue
    Mode mode = Mode::Auto;
    int dots58 = defaultDots58; // dots per line under the 58 mm form
    int dots76 = defaultDots76; // dots per line under the 76 mm form (an 80 mm printer)
    bool cut = true;
    bool drawer = true;
    bool operator==(const Settings &) const = default;
};

// A dots-per-line value as printing uses it: a whole number of bytes within the
// limits; anything else is the default of the form.
int usableDots(double dots, int fallback);

// The settings row on that connection; no row, or no table (a file that cannot be
// written was opened before the table existed), gives the defaults.
Settings load(Connection &connection);
// The same on a connection of its own. A file that cannot be read is a StoreError.
Settings load();
// Writes the one settings row (made when there is none).
void save(Connection &connection, const Settings &settings);

} // namespace Printer
