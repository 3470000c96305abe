#include "ClosingReport.h"

#include "Clock.h"
#include "Database.h"

#include <QFontMetricsF>
#include <cmath>

namespace ClosingReport {

namespace {

using Report::Printable;
using Kind = Report::Printable::Kind;

constexpr int lineHeight = 16;

// The lines of the band, one under the other.
class Lines {
public:
    Lines(Report::Band &band, int width) : band_(band), width_(width) {}

    void text(const QString &text, const QFont &font, int height = lineHeight, int x = 0) {
        add(text, font, x, width_ - x, height);
        y_ += height;
    }
    // Two "label value" texts side by side when both fit into half the width; one
    // under the other otherwise.
    void pair(const QString &left, const QString &right, const QFont &font) {
        const QFontMetricsF metrics(font);
        const int half = width_ / 2;
        if (metrics.horizontalAdvance(left) < half - 4 && metrics.horizontalAdvance(right) < half) {
            add(left, font, indent, half - indent, lineHeight);
            add(right, font, half, width_ - half, lineHeight);
            y_ += lineHeight;
            return;
        }
        text(left, font, lineHeight, indent);
        text(right, font, lineHeight, indent);
    }
    void rule(const QString &dashes) {
        Printable &p = add(dashes, receiptRuleFont(), 0, width_, 17);
        p.y -= 4;
        y_ += 12;
    }
    int height() const { return y_; }

private:
    static constexpr int indent = 8;

    Printable &add(const QString &text, const QFont &font, int x, int width, int height) {
        Printable &p = band_.add(Kind::Label, QStringLiteral("line%1").arg(++count_));
        p.setText(text);
        p.x = x;
        p.y = y_;
        p.width = width;
        p.height = height;
        p.font = font;
        p.wordWrap = false;
        return p;
    }

    Report::Band &band_;
    int width_;
    int y_ = 0;
    int count_ = 0;
};

QString field(Query &summary, int row, const char *name) {
    return summary.text(row, summary.fieldIndex(QString::fromUtf8(name)));
}

// A receipt's time: for a single day (days named without " 至 ") the clock time is enough.
QString when(const QString &time, bool oneDay) {
    return oneDay && time.size() > 11 ? time.mid(11) : time;
}

} // namespace

std::unique_ptr<Report::BandedReport> make(ReceiptWidth width, const QString &shop, Query &summary,
                                           const QDateTime &printedAt) {
    auto report = std::make_unique<Report::BandedReport>();
    report->pageWidth = receiptPageWidth(width);
    report->margins = QMarginsF(Report::toPixels(5), Report::toPixels(10), Report::toPixels(5),
                                Report::toPixels(10));
    report->documentName = QStringLiteral("日结");
    report->opensDrawer = false;
    const QFont text = receiptTextFont(width);
    QFont heading = text;
    heading.setPixelSize(text.pixelSize() + 3);
    heading.setBold(true);
    const QString fullRule(width == ReceiptWidth::Mm58 ? 42 : 59, QLatin1Char('-'));

    Report::Band &band = report->title;
    Lines lines(band, int(report->bandWidth()));
    const int rows = summary.recordCount();
    const QString days = rows > 0 ? field(summary, 0, "日期") : QString();
    const bool oneDay = !days.contains(QLatin1Char(' '));
    if (!shop.trimmed().isEmpty())
        lines.text(shop.trimmed(), heading, 20);
    lines.text(QStringLiteral("日结单"), heading, 20);
    lines.text(QStringLiteral("日期：") + days, text);
    lines.text(QStringLiteral("打印时间：") + timeText(printedAt), text);
    for (int r = 0; r < rows; ++r) {
        const bool total = r == rows - 1;
        lines.rule(fullRule);
        if (total) {
            QFont bold = text;
            bold.setBold(true);
            lines.text(QStringLiteral("合计"), bold);
        } else {
            lines.text(QStringLiteral("收银员：") + field(summary, r, "收银员"), text);
        }
        lines.pair(QStringLiteral("单数：") + field(summary, r, "单数"),
                   QStringLiteral("数量：") + field(summary, r, "数量"), text);
        lines.pair(QStringLiteral("金额：") + field(summary, r, "金额"),
                   QStringLiteral("折后：") + field(summary, r, "折后"), text);
        const QString first = field(summary, r, "首单时间");
        if (!first.isEmpty())
            lines.pair(QStringLiteral("首单：") + when(first, oneDay),
                       QStringLiteral("末单：") + when(field(summary, r, "末单时间"), oneDay),
                       text);
    }
    lines.rule(fullRule);
    band.height = lines.height() + 4;
    report->setPageLength(
        int(std::ceil(report->margins.top() + band.height + report->margins.bottom())));
    return report;
}

} // namespace ClosingReport
