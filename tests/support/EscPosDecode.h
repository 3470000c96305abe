#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Reads an ESC/POS job as a printer would: its commands in order, and the picture the
// raster commands (GS v 0) print, one band under the other.
struct EscPosCommand {
    QString name;         // "ESC @", "GS v 0", "GS V", "ESC p", "ESC d", "ESC J"
    QByteArray arguments; // the bytes after the command's name (without raster data)
};

struct EscPosJob {
    QList<EscPosCommand> commands;
    // The raster bands as one 1-bit picture (Format_Mono, colour 1 black), as wide as
    // the bands' rows in dots; null when the job has no raster.
    QImage image;
    // Empty when every byte was a known command; otherwise what was not.
    QString error;

    QStringList names() const;
    int count(const QString &name) const;
    // The image as a PBM (P4) file.
    QByteArray pbm() const;
};

EscPosJob decodeEscPos(const QByteArray &job);

// A 1-bit picture as a PBM (P4) file: rows of ⌈width / 8⌉ bytes, 1 black, the dots
// past the width cleared. Any image: a dot is black when it is darker than mid-grey.
QByteArray pbmOf(const QImage &image);
