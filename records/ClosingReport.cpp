/*
 * Lays out the closing slip with SlipLines from an open summary query: a heading, then, for each
 * row, a rule and a block of paired figures, with the last row labelled as the total. pair decides
 * per line whether two texts share a line or stack, and when() decides whether receipt times are
 * shortened.
 */
#include "ClosingReport.h"

#include "Clock.h"
#include "Columns.h"
#include "Database.h"
#include "SlipLines.h"

#include <QFontMetricsF>

namespace ClosingReport {

namespace {

constexpr int indent = 8;

// Two "label value" texts side by side when both fit into the halves they get; one
// under the other otherwise. A value too long even for the whole line is drawn smaller
// rather than losing a digit.
void pair(SlipLines &lines, const QString &left, const QString &right, const QFont &font) {
    const QFontMetricsF metrics(font);
    // The left text starts at the indent, so it gets half minus indent; the right text gets the
    // rest.
    const int half = lines.width() / 2;
    const int height = SlipLines::lineHeight;
    // For example, with a width of 384, half is 192: the left text must fit in 184 and the right
    // text in 192.
    if (metrics.horizontalAdvance(left) <= half - indent &&
        metrics.horizontalAdvance(right) <= lines.width() - half) {
        lines.place(left, font, indent, half - indent, height).shrinks = true;
        lines.place(right, font, half, lines.width() - half, height).shrinks = true;
        // place() does not advance the line, so the shared line is skipped here.
        lines.skip(height);
        return;
    }
    // Stacked: both texts are indented, and each takes its own line.
    lines.text(left, font, height, indent).shrinks = true;
    lines.text(right, font, height, indent).shrinks = true;
}

QString field(Query &summary, int row, const QString &name) {
    return summary.text(row, summary.fieldIndex(name));
}

// A receipt's time: for a single day (days named without " 至 ") the clock time is enough.
QString when(const QString &time, bool oneDay) {
    // The first 11 characters are dropped only for a single day and only when the text is longer
    // than 11.
    return oneDay && time.size() > 11 ? time.mid(11) : time;
}

} // namespace

std::unique_ptr<Report::BandedReport> make(ReceiptWidth width, const QString &shop, Query &summary,
                                           const QDateTime &printedAt) {
    auto report = std::make_unique<Report::BandedReport>();
    SlipLines lines(*report, width);
    report->documentName = QStringLiteral("日结");
    // The closing slip never opens the cash drawer.
    report->opensDrawer = false;
    const QFont text = receiptTextFont(width);
    QFont heading = text;
    // The heading is the text font 3 px larger, in bold.
    heading.setPixelSize(text.pixelSize() + 3);
    heading.setBold(true);
    const QString fullRule = receiptFullRule(width);

    const int rows = summary.recordCount();
    // The days come from the first row. With no rows they are empty, and oneDay is then true.
    const QString days = rows > 0 ? field(summary, 0, Columns::closingDays) : QString();
    // Any space in the days text counts as a range of days.
    const bool oneDay = !days.contains(QLatin1Char(' '));
    if (!shop.trimmed().isEmpty())
        lines.text(shop.trimmed(), heading, 20);
    lines.text(QStringLiteral("日结单"), heading, 20);
    lines.text(QStringLiteral("日期：") + days, text);
    lines.text(QStringLiteral("打印时间：") + timeText(printedAt), text);
    for (int r = 0; r < rows; ++r) {
        // The last row of the summary is the block of all receipts.
        const bool total = r == rows - 1;
        lines.rule(fullRule);
        if (total) {
            QFont bold = text;
            bold.setBold(true);
            lines.text(QStringLiteral("合计"), bold);
        } else {
            lines.text(QStringLiteral("收银员：") + field(summary, r, Columns::cashier), text);
        }
        pair(lines, QStringLiteral("单数：") + field(summary, r, Columns::receiptCount),
             QStringLiteral("数量：") + field(summary, r, Columns::quantity), text);
        pair(lines, QStringLiteral("金额：") + field(summary, r, Columns::amount),
             QStringLiteral("折后：") + field(summary, r, Columns::discounted), text);
        const QString first = field(summary, r, Columns::firstReceiptTime);
        // The first and last times are printed only when a first receipt time is present.
        if (!first.isEmpty())
            pair(lines, QStringLiteral("首单：") + when(first, oneDay),
                 QStringLiteral("末单：") +
                     when(field(summary, r, Columns::lastReceiptTime), oneDay),
                 text);
    }
    // A closing rule follows the last block; with no rows, it comes right after the heading.
    lines.rule(fullRule);
    lines.finish();
    return report;
}

} // namespace ClosingReport
