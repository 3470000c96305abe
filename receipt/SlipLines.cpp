/*
 * Stacks labels down a report's title band, keeping a running y: text and rule move it down, place
 * leaves it alone, and finish sizes the band and the page from where it ended.
 */
#include "SlipLines.h"

#include <cmath>

SlipLines::SlipLines(Report::BandedReport &report, ReceiptWidth width) : report_(report) {
    report.pageWidth = receiptPageWidth(width);
    report.margins = receiptMargins();
    // Cached once, after the page width and margins are set; text() and rule() size their lines
    // against it.
    width_ = int(report.bandWidth());
}

Report::Printable &SlipLines::text(const QString &text, const QFont &font, int height, int x) {
    Report::Printable &p = add(text, font, x, width_ - x, height);
    y_ += height;
    return p;
}

Report::Printable &SlipLines::place(const QString &text, const QFont &font, int x, int width,
                                    int height) {
    return add(text, font, x, width, height);
}

void SlipLines::rule(const QString &dashes) {
    Report::Printable &p = add(dashes, receiptRuleFont(), 0, width_, receiptRuleHeight);
    p.marksCut = false;
    // The rule's label starts 4 px above the current line, but y_ still moves by 12 px, whatever
    // receiptRuleHeight is.
    p.y -= 4;
    y_ += 12;
}

void SlipLines::finish() {
    Report::Band &band = report_.title;
    // This is 4 px below where the next line would start; for example, a y_ of 200 gives a band
    // 204 px high.
    band.height = y_ + 4;
    report_.setPageLength(
        int(std::ceil(report_.margins.top() + band.height + report_.margins.bottom())));
}

Report::Printable &SlipLines::add(const QString &text, const QFont &font, int x, int width,
                                  int height) {
    Report::Printable &p =
        report_.title.add(Report::Printable::Kind::Label, QStringLiteral("line%1").arg(++count_));
    p.setText(text);
    p.x = x;
    p.y = y_;
    p.width = width;
    p.height = height;
    p.font = font;
    p.wordWrap = false;
    return p;
}
