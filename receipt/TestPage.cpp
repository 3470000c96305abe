/*
 * Builds the printer test strip as a one-band report through SlipLines, prints it with the shop
 * name read from the store, and sends a bare drawer pulse to the receipt printer. make lays out
 * the text lines and leaves gaps that the band's draw callback fills: the dot ruler and a solid
 * rule, chained so both are drawn. print carries on with an empty shop name when the store query
 * throws StoreError. openDrawer throws unless the saved mode ends in ESC/POS data.
 */
#include "TestPage.h"

#include "Clock.h"
#include "Columns.h"
#include "Database.h"
#include "EscPos.h"
#include "PrintError.h"
#include "PrintQueue.h"
#include "SlipLines.h"
#include "SqlTexts.h"

#include <QPainter>

namespace TestPage {

namespace {

constexpr int rulerMarkDots = 48; // a mark every 48 dots: 6 mm at 203 dpi
constexpr int rulerHeight = 11;   // layout pixels the ruler takes (20 dots at 203 dpi)

// The ruler: marks every 48 printer dots from dot 0 of the line (or the paper's edge)
// to its end, each with its dot number, and the line's last two dots marked: a
// printer whose line is shorter than the setting does not print that last mark.
void drawRuler(QPainter &painter, const QRectF &band, double y) {
    // The ruler's top is mapped from layout coordinates to device pixels before the transform is
    // reset, because everything after it is drawn in device pixels.
    const QPointF top = painter.deviceTransform().map(QPointF(band.left(), band.top() + y));
    // Device pixels per printer dot; for example, when the device's dpi equals dotsPerInch, each
    // dot is one pixel.
    const double perDot = painter.device()->logicalDpiX() / Printer::dotsPerInch;
    const double width = painter.device()->width();
    painter.resetTransform();
    const auto dots = [perDot](double n) { return n * perDot; };
    // Rounded so the ruler starts on a whole device row.
    const double y0 = std::round(top.y());
    // The baseline is 2 dots high, from dot 18 to dot 20 below the top, across the full device
    // width.
    painter.fillRect(QRectF(0, y0 + dots(18), width, dots(2)), Qt::black);
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(std::max(1, int(std::lround(dots(14)))));
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Marks stop before the device width; for example, a device 576 dots wide at one pixel per dot
    // gets marks at 0, 48, …, 528 (k up to 11).
    for (int k = 0; dots(k * rulerMarkDots) < width; ++k) {
        const double x = dots(k * rulerMarkDots);
        // Even marks are 18 dots tall and start at the ruler's top; odd ones are 10 dots tall and
        // start 8 dots down. Both end on the baseline at dot 18.
        const bool major = k % 2 == 0;
        const double h = major ? 18 : 10;
        painter.fillRect(QRectF(x, y0 + dots(18 - h), dots(2), dots(h)), Qt::black);
        // Each mark's dot number is written 4 dots to the right of it.
        painter.drawText(QPointF(x + dots(4), y0 + dots(12)), QString::number(k * rulerMarkDots));
    }
    // The end of the line.
    painter.fillRect(QRectF(width - dots(2), y0, dots(2), dots(20)), Qt::black);
}

QFont textFont(int pixels) {
    // The 58 mm form's text font at the given pixel size, used for the title and the settings
    // lines.
    QFont font = receiptTextFont(ReceiptWidth::Mm58);
    font.setPixelSize(pixels);
    return font;
}

QString onOff(bool on) {
    return on ? QStringLiteral("开") : QStringLiteral("关");
}

} // namespace

std::unique_ptr<Report::BandedReport> make(ReceiptWidth width, const QString &shop,
                                           const Printer::Settings &settings) {
    auto report = std::make_unique<Report::BandedReport>();
    SlipLines lines(*report, width);
    report->documentName = QStringLiteral("打印测试页");
    Report::Band &band = report->title;

    QFont big = textFont(16);
    big.setBold(true);
    // A blank or whitespace-only shop name prints a placeholder in its place.
    lines.text(shop.trimmed().isEmpty() ? QStringLiteral("（未设置店名）") : shop.trimmed(), big,
               22);
    lines.text(QStringLiteral("打印测试页  ") + timeText(), textFont(11), 16);
    // The ruler is drawn in the gap skipped here. rulerY is captured by value because lines moves
    // on past it.
    const int rulerY = lines.y();
    lines.skip(rulerHeight + 3);
    band.draw = [rulerY](QPainter &painter, const QRectF &box) { drawRuler(painter, box, rulerY); };
    // The receipts' text font at the sizes of the two forms, and the remarks' font.
    lines.text(QStringLiteral("11 像素：品名 单价 数量 金额"), receiptTextFont(ReceiptWidth::Mm58),
               15);
    lines.text(QStringLiteral("12 像素：品名 单价 数量 金额"), receiptTextFont(ReceiptWidth::Mm76),
               16);
    lines.text(QStringLiteral("13 像素：谢谢惠顾 欢迎再来"), remarkMemoFont(), 17);
    lines.text(QStringLiteral("中文数字：岚溪小票 0123456789"), receiptTextFont(width), 16);
    lines.rule(receiptFullRule(width));
    lines.rule(receiptSplitRule(width));
    // A solid rule, two dots high at 203 dpi.
    const int solidY = lines.y() + 3;
    lines.skip(8);
    // The ruler callback is copied out before band.draw is replaced; the new callback calls it, so
    // without the copy the ruler would be lost.
    const auto ruler = band.draw;
    band.draw = [ruler, solidY](QPainter &painter, const QRectF &box) {
        painter.fillRect(QRectF(box.left(), box.top() + solidY, box.width(), 1.0), Qt::black);
        ruler(painter, box);
    };
    const QFont small = textFont(11);
    lines.text(
        QStringLiteral("队列：%1")
            .arg(settings.queue.isEmpty() ? QStringLiteral("系统默认打印机") : settings.queue),
        small, 15);
    lines.text(QStringLiteral("方式：%1  每行点数：%2")
                   .arg(Printer::modeText(settings.mode))
                   .arg(width == ReceiptWidth::Mm58 ? settings.dots58 : settings.dots76),
               small, 15);
    lines.text(
        QStringLiteral("切纸：%1  钱箱：%2").arg(onOff(settings.cut), onOff(settings.drawer)),
        small, 15);
    // Sizes the band and the page from the last line's position; it must come after every line.
    lines.finish();
    return report;
}

void print(ReceiptWidth width) {
    QString shop;
    // If reading the store throws StoreError, the shop is left empty, and make then prints its
    // placeholder.
    try {
        Connection connection;
        Query content(connection);
        content.setSql(sqlText(Sql::PrintContent));
        content.open();
        shop = content.fieldText(Columns::shopName);
    } catch (const StoreError &) {
        shop.clear();
    }
    make(width, shop, Printer::load())->print();
}

void openDrawer() {
    const Printer::Settings settings = Printer::load();
    const PrintQueue::Destination queue = PrintQueue::ready(settings.queue);
    // ESC/POS is used when the mode is Raster, or when it is Auto and the queue takes raw data;
    // every other case throws below.
    const bool escPos = settings.mode == Printer::Mode::Raster ||
                        (settings.mode == Printer::Mode::Auto && queue.raw);
    if (!escPos)
        throw PrintError(
            QStringLiteral("打印方式为“驱动”时程序不能打开钱箱，钱箱由打印机驱动的设置决定"));
    // One raw job: the printer is initialised, then the drawer pulse is sent.
    PrintQueue::submitRaw(queue.printer, EscPos::initialise() + EscPos::drawerPulse(),
                          QStringLiteral("测试钱箱"));
}

} // namespace TestPage
