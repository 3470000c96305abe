/*
 * Draws the random file ids and write marks of the store's own tables.
 */
#include "StoreTables.h"

#include <QRandomGenerator>

namespace StoreTables {

QString randomId() {
    QString id;
    // Four zero-padded 8-digit hex numbers make 32 digits.
    for (int i = 0; i < 4; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16,
                                       QLatin1Char('0'));
    return id;
}

std::int64_t randomMark() {
    // Dropping the top bit keeps the mark non-negative as int64.
    return std::int64_t(QRandomGenerator::system()->generate64() >> 1);
}

} // namespace StoreTables
