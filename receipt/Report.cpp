#include "Report.h"

#include "Columns.h"
#include "Database.h"
#include "EscPos.h"
#include "PrintError.h"
#include "PrintQueue.h"
#include "PrinterSettings.h"
#include "ReceiptLayout.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Report {

Printable &Band::add(Printable::Kind kind, const QString &name) {
    printables.push_back(std::make_unique<Printable>(kind, name));
    return *printables.back();
}

int Band::extent() const {
    int bottom = height;
    for (const auto &p : printables) {
        if (p->kind() == Printable::Kind::Lines)
            bottom = std::max(bottom, p->y + p->height);
    }
    return bottom;
}

namespace {

enum class Mode { Print, Design };

// The longest start of `text` that fits into `width` on one line.
QString fittingStart(const QString &text, const QFont &font, double width) {
    const QFontMetricsF metrics(font);
    qsizetype n = text.size();
    while (n > 0 && metrics.horizontalAdvance(text.left(n)) > width) {
        --n;
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            --n;
    }
    return text.left(n);
}

const QString cutMark = QStringLiteral("…");

// What of `text` one line of `width` shows: all of it when it fits, otherwise the
// longest start that fits, ending with "…" when `marked`.
QString shownStart(const QString &text, const QFont &font, double width, bool marked) {
    const QString start = fittingStart(text, font, width);
    if (start.size() == text.size() || !marked)
        return start;
    return fittingStart(text, font, width - QFontMetricsF(font).horizontalAdvance(cutMark)) +
           cutMark;
}

// The font at which `text` fits into `width` on one line: the font itself when it fits,
// otherwise smaller by a pixel at a time down to 60 % of its size (the smallest that
// prints legibly on a thermal roll); at that size it may still not fit.
QFont fittingFont(const QString &text, const QFont &font, double width) {
    QFont f = font;
    const int smallest = std::max(1, int(std::ceil(font.pixelSize() * 0.6)));
    while (f.pixelSize() > smallest && QFontMetricsF(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// Draws one line of text at the top of the box.
void drawLine(QPainter &painter, const QString &text, const QFont &font, Qt::Alignment alignment,
              const QRectF &box) {
    if (text.isEmpty())
        return;
    QTextLayout layout(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    layout.draw(&painter, box.topLeft());
}

// Draws a text word-wrapped to the box width: the lines that fit into the box height,
// the first line always. When some of the text is left over, the last line drawn ends
// with "…" if `marked`.
void drawWrapped(QPainter &painter, const QString &text, const QFont &font, Qt::Alignment alignment,
                 const QRectF &box, bool marked) {
    if (text.isEmpty())
        return;
    QTextLayout layout(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int fitting = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        if (fitting > 0 && y + line.height() > box.height())
            break;
        ++fitting;
        y += line.height();
    }
    layout.endLayout();
    const bool cut = marked && fitting < layout.lineCount();
    for (int i = 0; i < (cut ? fitting - 1 : fitting); ++i)
        layout.lineAt(i).draw(&painter, box.topLeft());
    if (cut) {
        const QTextLine last = layout.lineAt(fitting - 1);
        const QString rest = text.mid(last.textStart()) + QLatin1Char(' '); // surely too long
        drawLine(painter, shownStart(rest, font, box.width(), true), font, alignment,
                 box.translated(0, last.y()));
    }
}

QString printedText(const Printable &p, Mode mode) {
    if (p.kind() != Printable::Kind::Field)
        return p.text();
    if (mode == Mode::Design)
        return p.text(); // on screen a field shows its column name
    QString text = p.dataSet ? p.dataSet->fieldText(p.text()) : QString();
    if (p.onPrint)
        p.onPrint(text);
    return text;
}

void drawText(QPainter &painter, const Printable &p, const QString &text, const QPointF &band,
              double bandWidth);

void drawPrintable(QPainter &painter, const Printable &p, const QPointF &band, double bandWidth,
                   Mode mode) {
    if (p.kind() == Printable::Kind::Lines) {
        const QRectF box(band.x() + p.x, band.y() + p.y, p.width, p.height);
        if (p.opaque && p.height > 0)
            painter.fillRect(box, Qt::white);
        const QStringList lines = p.lines();
        for (int i = 0; i < lines.size(); ++i) {
            if ((i + 1) * p.lineHeight > p.height)
                break;
            const QString text = shownStart(lines.at(i), p.font, p.width, p.marksCut);
            drawLine(painter, text, p.font, p.alignment,
                     QRectF(box.x(), box.y() + i * p.lineHeight, p.width, p.lineHeight));
        }
        return;
    }
    const QString text = printedText(p, mode);
    // A value that must show whole (an amount) is drawn smaller where it does not fit.
    if (p.shrinks) {
        Printable smaller = p;
        smaller.font =
            fittingFont(text, p.font, p.width > 0 ? p.width : std::max(0.0, bandWidth - p.x));
        drawText(painter, smaller, text, band, bandWidth);
        return;
    }
    drawText(painter, p, text, band, bandWidth);
}

void drawText(QPainter &painter, const Printable &p, const QString &text, const QPointF &band,
              double bandWidth) {
    if (p.width > 0) {
        const QRectF box(band.x() + p.x, band.y() + p.y, p.width, p.height);
        if (p.opaque)
            painter.fillRect(box, Qt::white);
        if (p.wordWrap)
            drawWrapped(painter, text, p.font, p.alignment, box, p.marksCut);
        else
            drawLine(painter, shownStart(text, p.font, p.width, p.marksCut), p.font, p.alignment,
                     box);
        return;
    }
    // Sized to its text; a text too long for the rest of the band wraps there.
    const double room = std::max(0.0, bandWidth - p.x);
    const double natural = QFontMetricsF(p.font).horizontalAdvance(text);
    const QRectF box(band.x() + p.x, band.y() + p.y, std::min(natural, room), p.height);
    if (p.opaque && box.width() > 0)
        painter.fillRect(box, Qt::white);
    if (natural <= room)
        drawLine(painter, text, p.font, p.alignment, box);
    else if (p.wordWrap)
        drawWrapped(painter, text, p.font, p.alignment, box, p.marksCut);
    else
        drawLine(painter, shownStart(text, p.font, room, p.marksCut), p.font, p.alignment, box);
}

void drawBand(QPainter &painter, const Band &band, const QPointF &at, double bandWidth, Mode mode) {
    for (const auto &p : band.printables)
        drawPrintable(painter, *p, at, bandWidth, mode);
    if (band.draw) {
        painter.save();
        band.draw(painter, QRectF(at, QSizeF(bandWidth, band.height)));
        painter.restore();
    }
}

} // namespace

BandedReport::BandedReport(QObject *parent) : QObject(parent) {}

BandedReport::~BandedReport() = default;

void BandedReport::setPageLength(int pixels) {
    if (pixels == pageLength_)
        return;
    pageLength_ = pixels;
    emit pageChanged();
}

Printable *BandedReport::find(const QString &name) const {
    for (const Band *band : {&title, &detail, &summary}) {
        for (const auto &p : band->printables) {
            if (p->name() == name)
                return p.get();
        }
    }
    return nullptr;
}

void BandedReport::render(QPainter &painter, const QSizeF &page,
                          const std::function<void()> &newPage) {
    layOut(painter, margins.left(), margins.top(), page.width() - margins.left() - margins.right(),
           page.height() - margins.bottom(), newPage);
}

double BandedReport::layOut(QPainter &painter, double left, double top, double width, double bottom,
                            const std::function<void()> &newPage) {
    painter.setPen(Qt::black);
    double y = top;
    double reach = top;

    // A band goes on a new page when it does not fit into what is left; a band taller
    // than a whole page is printed from the top of a page all the same.
    const auto place = [&](const Band &band) {
        if (y > top && y + band.extent() > bottom) {
            newPage();
            painter.setPen(Qt::black);
            y = top;
            reach = top;
        }
        drawBand(painter, band, QPointF(left, y), width, Mode::Print);
        reach = std::max(reach, y + band.extent());
        y += band.height;
    };

    if (title.beforePrint)
        title.beforePrint();
    place(title);
    if (dataSet) {
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
            if (detail.beforePrint)
                detail.beforePrint();
            place(detail);
        }
    }
    if (summary.beforePrint)
        summary.beforePrint();
    place(summary);
    return std::max(reach, y);
}

void BandedReport::renderDesign(QPainter &painter) {
    painter.fillRect(QRectF(QPointF(0, 0), pageSize()), Qt::white);
    painter.setPen(Qt::black);
    const double width = bandWidth();
    double y = margins.top();
    for (const Band *band : {&title, &detail, &summary}) {
        drawBand(painter, *band, QPointF(margins.left(), y), width, Mode::Design);
        y += band->height;
    }
}

QPageSize BandedReport::pageSizeInMillimetres() const {
    return QPageSize(QSizeF(toMillimetres(pageWidth), toMillimetres(pageLength_)),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

void BandedReport::renderTo(QPagedPaintDevice &device) {
    paintPages(device, QStringLiteral("打印失败：无法在输出设备上绘制"));
}

void BandedReport::paintPages(QPagedPaintDevice &device, const QString &refusal) {
    // The page is the report's own size; the printer gets it as a custom size in
    // millimetres (it keeps it in whole points).
    device.setPageSize(pageSizeInMillimetres());
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError(refusal);
    // Layout pixels to device pixels; fonts are given in pixels and scale with it.
    painter.scale(device.logicalDpiX() / pixelsPerInch, device.logicalDpiY() / pixelsPerInch);
    render(painter, pageSize(), [&device] {
        if (!device.newPage())
            throw PrintError(QStringLiteral("打印失败：打印机不接受新的一页"));
    });
    if (!painter.end())
        throw PrintError(QStringLiteral("打印失败：打印任务没有完成"));
}

void BandedReport::print(QPrinter &printer) {
    printer.setFullPage(true);
    printer.setCopyCount(1);
    printer.setDocName(documentName);
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
        throw PrintError(QStringLiteral("打印失败：没有可用的打印机"));
    const QString refusal =
        printer.outputFormat() == QPrinter::PdfFormat
            ? QStringLiteral("打印失败：无法写入文件“%1”").arg(printer.outputFileName())
            : QStringLiteral("打印失败：打印机“%1”拒绝了打印任务").arg(printer.printerName());
    paintPages(printer, refusal);
}

namespace {
PrintSink &printSink() {
    static PrintSink sink;
    return sink;
}
} // namespace

void setPrintSink(PrintSink sink) {
    printSink() = std::move(sink);
}

namespace {

// The cash drawer opens once for a sale, decided by the sale: its receipt number, on
// the recorded sales as they were (after a sale is recorded the next one opens it
// again, also under the same number). A pulse counts as given once the job with it
// completed at the printer; after a failed job the next try of the same sale sends it
// again, after a job that reached the printer (the first of two copies) it does not.
struct DrawerOpened {
    std::optional<TableStamp> sales;
    QString sale;
};

DrawerOpened &drawerOpened() {
    static DrawerOpened opened;
    return opened;
}

// The mark of the sales this program recorded; none when the file cannot be read. The
// records of other tills do not count: they do not make this till's sale another.
std::optional<TableStamp> salesStamp() {
    try {
        Connection connection;
        TableStamp stamp = connection.tableStamp(Tables::receipts);
        stamp.others = 0;
        return stamp;
    } catch (const StoreError &) {
        return std::nullopt;
    }
}

// The line of dots a report goes on: the 58 mm form from dot 0 of its printer's line,
// the 76 mm form (printed on an 80 mm printer) in the middle of its line.
Roll rollOf(const BandedReport &report, const Printer::Settings &settings) {
    Roll roll;
    roll.dotsPerInch = Printer::dotsPerInch;
    if (receiptWidthOfPage(report.pageWidth) == ReceiptWidth::Mm58) {
        roll.lineDots = settings.dots58;
        roll.centred = false;
    } else {
        roll.lineDots = settings.dots76;
        roll.centred = true;
    }
    return roll;
}

// One job of ESC/POS raster to the queue: the strip, feed and cut (or feed to the tear
// bar), and the drawer pulse when switched on and not yet given for this sale.
void printOnRoll(BandedReport &report, const QString &printer, const Printer::Settings &settings) {
    const QImage strip = report.renderRoll(rollOf(report, settings));
    const QString sale = report.drawerSale();
    bool pulse = false;
    std::optional<TableStamp> sales;
    if (settings.drawer && report.opensDrawer && !sale.isEmpty()) {
        sales = salesStamp();
        const DrawerOpened &last = drawerOpened();
        pulse = !(sales && last.sales && *sales == *last.sales && last.sale == sale);
    }
    const QByteArray job = EscPos::job(strip, settings.cut, pulse);
    PrintQueue::beforeSubmit();
    PrintQueue::submitRaw(printer, job, report.documentName);
    if (pulse)
        drawerOpened() = {sales, sale};
}

} // namespace

void BandedReport::print() {
    if (printSink()) {
        printSink()(*this);
        return;
    }
    // The queue and the language of the 打印机 settings. The queue is asked of the print
    // system directly: a QPrinter would load the printer's whole description first,
    // several times the cost of the rest of the receipt.
    const Printer::Settings settings = Printer::load();
    const PrintQueue::Destination queue = PrintQueue::ready(settings.queue);
    // A queue without a driver passes a PDF to the printer as it is: a thermal printer
    // prints its bytes as stray characters and control codes.
    if (settings.mode == Printer::Mode::Driver && queue.raw)
        throw PrintError(QStringLiteral("打印失败：打印机“%1”没有驱动，不能用“驱动”方式打印，"
                                        "请在打印机设置中选择“自动”或“ESC/POS 点阵”")
                             .arg(queue.printer));
    if (settings.mode == Printer::Mode::Raster ||
        (settings.mode == Printer::Mode::Auto && queue.raw)) {
        printOnRoll(*this, queue.printer, settings);
        return;
    }
    const QPageSize paper = pageSizeInMillimetres();

    // Rendered to a PDF in memory, which the queue gets as the job: Qt's own hand-over
    // to the print system does not tell when it fails, and a file would keep the
    // customer's receipt on the disk after a crash.
    QByteArray document;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(1200);
        pdf.setTitle(documentName);
        paintPages(pdf, QStringLiteral("打印失败：无法生成打印内容"));
    }
    PrintQueue::beforeSubmit();
    PrintQueue::submit(queue.printer, document, documentName, paper.key());
}

QList<QImage> BandedReport::renderToImages(double scale) {
    const QSize pixels(int(std::ceil(pageWidth * scale)), int(std::ceil(pageLength_ * scale)));
    const auto blank = [pixels] {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    QList<QImage> pages;
    QImage current = blank();
    QPainter painter(&current);
    painter.scale(scale, scale);
    render(painter, pageSize(), [&] {
        painter.end();
        pages.append(current);
        current = blank();
        painter.begin(&current);
        painter.scale(scale, scale);
    });
    painter.end();
    pages.append(current);
    return pages;
}

QImage BandedReport::renderRoll(const Roll &roll) {
    const int line = (std::max(roll.lineDots, 8) + 7) / 8 * 8;
    const double width = bandWidth();
    // Dots per layout pixel: the printer's density, less where the band would not fit.
    double scale = roll.dotsPerInch / pixelsPerInch;
    if (width > 0 && width * scale > line)
        scale = line / width;
    const double left = roll.centred ? std::floor((line - width * scale) / 2) : 0.0;
    // The title's split rules reach above the band: room for them, nothing more.
    double above = 0;
    for (const auto &p : title.printables)
        above = std::max(above, double(-p->y));

    // As tall as the bands reach; a band that grows while it prints (a handler) gets
    // the strip drawn once more at the size it reached.
    const int rows = dataSet ? dataSet->recordCount() : 0;
    double length = above + title.extent() + rows * detail.extent() + summary.extent();
    const int dpm = int(std::lround(roll.dotsPerInch / 0.0254));
    for (;;) {
        const int height = std::max(1, int(std::ceil(length * scale)));
        QImage grey(line, height, QImage::Format_Grayscale8);
        grey.setDotsPerMeterX(dpm);
        grey.setDotsPerMeterY(dpm);
        grey.fill(255);
        QPainter painter(&grey);
        // Text and rules in whole dots: no grey edges to dither or lose.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.translate(left, 0);
        painter.scale(scale, scale);
        const double reach =
            layOut(painter, 0, above, width, std::numeric_limits<double>::infinity(), [] {});
        painter.end();
        if (reach > length + 1e-9) {
            length = reach;
            continue;
        }
        const int used = std::max(1, int(std::ceil(reach * scale)));
        QImage strip(line, used, QImage::Format_Mono);
        strip.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        strip.setDotsPerMeterX(dpm);
        strip.setDotsPerMeterY(dpm);
        for (int y = 0; y < used; ++y) {
            const uchar *in = grey.constScanLine(y);
            uchar *out = strip.scanLine(y);
            std::fill(out, out + strip.bytesPerLine(), uchar(0));
            for (int x = 0; x < line; ++x) {
                if (in[x] < 128)
                    out[x >> 3] |= uchar(0x80 >> (x & 7));
            }
        }
        return strip;
    }
}

View::View(BandedReport *report, QWidget *parent) : QWidget(parent), report_(report) {
    setFixedSize(report->pageSize().toSize());
    connect(report, &BandedReport::pageChanged, this, [this] {
        setFixedSize(report_->pageSize().toSize());
        update();
    });
}

void View::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    report_->renderDesign(painter);
}

} // namespace Report
