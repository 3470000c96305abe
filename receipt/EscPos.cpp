/*
 * Builds the ESC/POS byte sequences for one receipt. job() joins them as reset, raster picture,
 * then cut or tear feed, then the optional drawer pulse, so the printer starts each receipt from
 * its power-on state.
 */
#include "EscPos.h"

#include <algorithm>
#include <initializer_list>

namespace EscPos {

namespace {
constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
// Lines fed without a cut: about 17 mm at the usual line spacing, past the tear bar.
constexpr int tearFeedLines = 5;

QByteArray bytes(std::initializer_list<char> list) {
    return QByteArray(list.begin(), qsizetype(list.size()));
}
} // namespace

QByteArray initialise() {
    return bytes({ESC, '@'});
}

QByteArray raster(const QImage &strip) {
    QImage image = strip;
    if (image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_Mono);
    const int width = image.width();
    // Rounded up: 380 dots make 48 bytes, and the last byte holds only 4 dots.
    const int bytes = (width + 7) / 8;
    // Colour index 1 is black: a table with index 0 darker than index 1 is turned over.
    const bool inverted = image.colorCount() == 2 && qGray(image.color(0)) < qGray(image.color(1));
    // For 380 dots, (8 - 4) % 8 = 4, so the mask is 0xf0; for 384 dots it is 0xff.
    const uchar lastMask = uchar(0xff << ((8 - width % 8) % 8)); // the dots inside the line
    QByteArray out;
    out.reserve(image.height() * bytes + (image.height() / bandRows + 1) * 8);
    // 600 rows go as three commands of 256, 256 and 88 rows. Each has an 8-byte header giving the
    // width in bytes, then the rows, low byte first.
    for (int top = 0; top < image.height(); top += bandRows) {
        const int rows = std::min(bandRows, image.height() - top);
        out.append(GS);
        out.append('v');
        out.append('0');
        out.append(char(0)); // normal density
        out.append(char(bytes & 0xff));
        out.append(char(bytes >> 8));
        out.append(char(rows & 0xff));
        out.append(char(rows >> 8));
        for (int y = top; y < top + rows; ++y) {
            const uchar *line = image.constScanLine(y);
            const qsizetype at = out.size();
            out.append(reinterpret_cast<const char *>(line), bytes);
            char *row = out.data() + at;
            if (inverted) {
                for (int i = 0; i < bytes; ++i)
                    row[i] = char(~uchar(row[i]));
            }
            // Done after the inversion, which would otherwise turn the pad bits into black dots
            // past the right edge.
            row[bytes - 1] = char(uchar(row[bytes - 1]) & lastMask);
        }
    }
    return out;
}

QByteArray feedAndCut() {
    return bytes({GS, 'V', char(66), char(0)});
}

QByteArray feedLines(int lines) {
    // ESC d takes one byte, so 300 becomes 255 and a negative count becomes 0.
    return bytes({ESC, 'd', char(std::clamp(lines, 0, 255))});
}

QByteArray drawerPulse() {
    return bytes({ESC, 'p', char(0), char(25), char(250)});
}

QByteArray job(const QImage &strip, bool cut, bool drawer) {
    QByteArray out = initialise();
    out += raster(strip);
    out += cut ? feedAndCut() : feedLines(tearFeedLines);
    if (drawer)
        out += drawerPulse();
    return out;
}

} // namespace EscPos
