#pragma once

#include <QByteArray>
#include <QImage>

// The ESC/POS commands a receipt is sent with to a thermal roll printer. Text goes as
// a picture: the printers' own fonts, code pages and DIP switches differ from one to
// the next, a raster image prints the same on all of them.
namespace EscPos {

// GS v 0 sends at most this many rows at a time: small printers have small buffers.
constexpr int bandRows = 256;

// ESC @: the printer as after switching on (modes, line spacing, buffer cleared).
QByteArray initialise();
// GS v 0 m=0 in bands of `bandRows`: each row of a 1-bit image as it stands in a PBM
// (P4) file, ⌈width / 8⌉ bytes, the leftmost dot in the high bit, 1 black. `strip` is
// Format_Mono or Format_MonoLSB, colour index 1 black (as Report::renderRoll makes it).
QByteArray raster(const QImage &strip);
// GS V 66 0: feed the paper to the cutter and cut it, leaving a hinge (partial cut).
QByteArray feedAndCut();
// ESC d n: feed n lines (without a cut, so that the receipt clears the tear bar).
QByteArray feedLines(int lines);
// ESC p 0 25 250: a pulse on the cash drawer's pin 2, 50 ms on and 500 ms off.
QByteArray drawerPulse();

// A whole receipt: initialise, the strip, then feed and cut (or feed to the tear bar),
// then the drawer pulse when asked for.
QByteArray job(const QImage &strip, bool cut, bool drawer);

} // namespace EscPos
