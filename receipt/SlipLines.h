#pragma once

#include "ReceiptLayout.h"
#include "Report.h"

#include <QFont>
#include <QString>

// A slip the program lays out for the receipt roll (the closing slip, the test page):
// the receipts' page width and margins, and one title band whose lines run one under
// the other across the band.
class SlipLines {
public:
    static constexpr int lineHeight = 16; // a line of text unless stated

    // Gives the report the page width and margins of the width's receipts; the lines
    // go into its title band.
    SlipLines(Report::BandedReport &report, ReceiptWidth width);

    // A text from x to the band's right edge; the next line starts under it. A text cut
    // at the edge ends with "…".
    Report::Printable &text(const QString &text, const QFont &font, int height = lineHeight,
                            int x = 0);
    // A text on the current line from x, `width` wide; the next line starts where it did.
    Report::Printable &place(const QString &text, const QFont &font, int x, int width, int height);
    // A dashed rule in the receipts' rule font, reaching 4 px above the line; the next
    // line starts 12 px lower.
    void rule(const QString &dashes);
    // Leaves room for what the band draws itself.
    void skip(int pixels) { y_ += pixels; }

    // Where the next line starts, and the band's width.
    int y() const { return y_; }
    int width() const { return width_; }

    // Ends the band 4 px under the last line and makes the page as long as the band
    // and the margins.
    void finish();

private:
    Report::Printable &add(const QString &text, const QFont &font, int x, int width, int height);

    Report::BandedReport &report_;
    int width_;
    int y_ = 0;
    int count_ = 0;
};
