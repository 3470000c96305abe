/*
 * Stores the one printer settings row and reads it back. The mode is kept as its display text and
 * mapped back through modeText, and each dots value passes usableDots, so a bad stored number
 * turns into the form's default.
 */
#include "PrinterSettings.h"

#include "Columns.h"
#include "Database.h"
#include "SqlTexts.h"

#include <cmath>

namespace Printer {

QString modeText(Mode mode) {
    switch (mode) {
    case Mode::Auto:
        // Breaks out to the final return, so Auto and any value outside the enum read as 自动.
        break;
    case Mode::Driver:
        return QStringLiteral("驱动");
    case Mode::Raster:
        return QStringLiteral("ESC/POS 点阵");
    }
    return QStringLiteral("自动");
}

Mode modeFromText(const QString &text) {
    // Only the two non-default modes are matched; an empty or unknown text, after trimming, gives
    // Auto.
    for (const Mode m : {Mode::Driver, Mode::Raster}) {
        if (text.trimmed() == modeText(m))
            return m;
    }
    return Mode::Auto;
}

QStringList modeTexts() {
    return {modeText(Mode::Auto), modeText(Mode::Driver), modeText(Mode::Raster)};
}

int usableDots(double dots, int fallback) {
    if (!std::isfinite(dots) || dots < minimumDots || dots > maximumDots)
        return fallback;
    const int whole = int(dots);
    // 384 passes; 380 (380 % 8 = 4) and 384.5 fall back, as NaN, 200 and 900 already do above.
    if (whole != dots || whole % dotsStep != 0)
        return fallback;
    return whole;
}

Settings load(Connection &connection) {
    Settings s;
    // An older file that could not be written when it was opened has no table yet: it
    // prints with the defaults. Any other failure to read is an error of the print.
    if (!connection.hasTable(Tables::printer))
        return s;
    Query q(connection);
    q.setSql(sqlText(Sql::Printer));
    q.open();
    if (q.isEmpty())
        return s;
    q.first();
    s.queue = q.fieldText(Columns::queue).trimmed();
    s.mode = modeFromText(q.fieldText(Columns::printMode));
    // A missing number reads as 0, which is below minimumDots and so gives the default.
    s.dots58 = usableDots(q.fieldNumber(Columns::dots58).value_or(0), defaultDots58);
    s.dots76 = usableDots(q.fieldNumber(Columns::dots76).value_or(0), defaultDots76);
    // An absent cut or drawer value counts as 1, so both are on by default.
    s.cut = q.fieldNumber(Columns::cut).value_or(1) != 0;
    s.drawer = q.fieldNumber(Columns::drawer).value_or(1) != 0;
    return s;
}

Settings load() {
    Connection connection;
    connection.open();
    return load(connection);
}

void save(Connection &connection, const Settings &settings) {
    Query q(connection);
    q.setSql(sqlText(Sql::Printer));
    q.open();
    if (q.isEmpty())
        q.append();
    else
        q.edit();
    q.setField(Columns::queue, settings.queue.trimmed());
    q.setField(Columns::printMode, modeText(settings.mode));
    q.setField(Columns::dots58, QString::number(settings.dots58));
    q.setField(Columns::dots76, QString::number(settings.dots76));
    q.setField(Columns::cut, settings.cut ? QStringLiteral("1") : QStringLiteral("0"));
    q.setField(Columns::drawer, settings.drawer ? QStringLiteral("1") : QStringLiteral("0"));
    q.post();
}

} // namespace Printer
