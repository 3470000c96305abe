/*
 * Decodes a byte stream of ESC/POS commands into a list of named commands with their argument
 * bytes, and stacks the GS v 0 raster bands into one 1-bit QImage; pbmOf turns any image into PBM
 * (P4) bytes. decodeEscPos walks the data with a Reader cursor and advances it by each recognised
 * command's known length. The first unknown or cut-short command sets the job's error, with its
 * byte offset, and ends the walk. Raster bands are gathered during the walk and painted one under
 * another afterwards.
 */
#include "EscPosDecode.h"

QStringList EscPosJob::names() const {
    QStringList out;
    for (const EscPosCommand &c : commands)
        out << c.name;
    return out;
}

// Counts by exact name: a job with two line feeds gives count("LF") == 2.
int EscPosJob::count(const QString &name) const {
    return int(names().count(name));
}

QByteArray EscPosJob::pbm() const {
    return pbmOf(image);
}

QByteArray pbmOf(const QImage &image) {
    // Rounds up to whole bytes, so a width of 10 dots gives 2 bytes per row.
    const int bytes = (image.width() + 7) / 8;
    QByteArray out =
        QStringLiteral("P4\n%1 %2\n").arg(image.width()).arg(image.height()).toLatin1();
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        QByteArray row(bytes, '\0');
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Bits run from the high bit down, so x = 9 sets 0x40 in byte 1; dots past the width
            // stay 0 because each row starts zeroed.
            if (line[x] < 128)
                row[x >> 3] = char(uchar(row[x >> 3]) | uchar(0x80 >> (x & 7)));
        }
        out += row;
    }
    return out;
}

namespace {

// Holds a reference to the data, so it must not outlive it; byte() does no bounds check, so
// callers call has() first.
struct Reader {
    const QByteArray &data;
    qsizetype at = 0;
    bool has(qsizetype n) const { return at + n <= data.size(); }
    uchar byte(qsizetype offset) const { return uchar(data.at(at + offset)); }
};

} // namespace

EscPosJob decodeEscPos(const QByteArray &data) {
    EscPosJob job;
    Reader r{data};
    struct Band {
        int bytes;
        int rows;
        QByteArray dots;
    };
    QList<Band> bands;
    // The cursor only moves on success, so the offset reported is the start of the failing
    // command.
    const auto fail = [&](const QString &what) {
        job.error = QStringLiteral("%1 at byte %2").arg(what).arg(r.at);
    };
    // The length includes the two name bytes, so "ESC d" with length 3 stores one argument byte;
    // when too short it sets the error, which ends the loop.
    const auto take = [&](const char *name, qsizetype length) {
        if (!r.has(length)) {
            fail(QStringLiteral("%1 cut short").arg(QLatin1String(name)));
            return false;
        }
        job.commands.append({QString::fromLatin1(name), data.mid(r.at + 2, length - 2)});
        r.at += length;
        return true;
    };
    if (data.startsWith("%PDF")) {
        job.error = QStringLiteral("a PDF, no ESC/POS");
        return job;
    }
    while (r.at < data.size() && job.error.isEmpty()) {
        const uchar c = r.byte(0);
        if (c == 0x0a) { // LF: print and feed one line
            job.commands.append({QStringLiteral("LF"), {}});
            ++r.at;
            continue;
        }
        if (!r.has(2)) {
            fail(QStringLiteral("a lone byte 0x%1").arg(c, 2, 16, QLatin1Char('0')));
            break;
        }
        const uchar d = r.byte(1);
        if (c == 0x1b && d == '@') {
            take("ESC @", 2);
        } else if (c == 0x1b && d == 'p') {
            take("ESC p", 5);
        } else if (c == 0x1b && d == 'd') {
            take("ESC d", 3);
        } else if (c == 0x1b && d == 'J') {
            take("ESC J", 3);
        } else if (c == 0x1d && d == 'V') {
            if (!r.has(3)) {
                fail(QStringLiteral("GS V cut short"));
                break;
            }
            const uchar m = r.byte(2);
            // These function codes take one more argument byte: 4 bytes in all, otherwise 3.
            const bool withFeed = m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104;
            take("GS V", withFeed ? 4 : 3);
        } else if (c == 0x1d && d == 'v') {
            // Needs the whole 8-byte header; the byte after '0' is passed through unchecked, into
            // the stored arguments.
            if (!r.has(8) || r.byte(2) != '0') {
                fail(QStringLiteral("GS v without 0"));
                break;
            }
            // Little-endian: a low byte of 0x30 and a high byte of 0 give 48 bytes, 384 dots wide.
            const int bytes = r.byte(4) | (r.byte(5) << 8);
            const int rows = r.byte(6) | (r.byte(7) << 8);
            // Widened before multiplying, since 65535 × 65535 overflows int.
            const qsizetype size = qsizetype(bytes) * rows;
            if (!r.has(8 + size)) {
                fail(QStringLiteral("GS v 0 data cut short"));
                break;
            }
            job.commands.append({QStringLiteral("GS v 0"), data.mid(r.at + 2, 6)});
            bands.append({bytes, rows, data.mid(r.at + 8, size)});
            r.at += 8 + size;
        } else {
            fail(QStringLiteral("unknown bytes 0x%1 0x%2")
                     .arg(c, 2, 16, QLatin1Char('0'))
                     .arg(d, 2, 16, QLatin1Char('0')));
        }
    }
    // Without raster the image stays null.
    if (bands.isEmpty())
        return job;
    int height = 0;
    for (const Band &b : bands) {
        // A width mismatch is reported once, but the picture is still built at the first band's
        // width.
        if (b.bytes != bands.first().bytes && job.error.isEmpty())
            job.error = QStringLiteral("raster bands of different widths");
        height += b.rows;
    }
    const int bytes = bands.first().bytes;
    QImage image(bytes * 8, height, QImage::Format_Mono);
    // Index 0 white and index 1 black, so set bits are black, as in PBM.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    int y = 0;
    for (const Band &b : bands) {
        for (int row = 0; row < b.rows; ++row, ++y) {
            // Wider bands are cut at the first band's width; narrower ones leave the rest of the
            // row white.
            const int n = std::min(bytes, b.bytes);
            memcpy(image.scanLine(y), b.dots.constData() + qsizetype(row) * b.bytes, size_t(n));
        }
    }
    job.image = image;
    return job;
}
