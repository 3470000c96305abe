#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// Help for the window at hand (F1): the page of the manual (使用帮助.chm in the data
// directory) that tells about that window, in the program's own help viewer. There is
// one viewer: F1 again brings it to the front with the page of the window F1 was
// pressed in, instead of opening another.
namespace ContextHelp {

// The page of the manual for a window or anything in it ("records.html#closing"): the
// page of the nearest window up its parents that the manual describes; the manual's
// first page (index.html) for none.
QString pageFor(const QWidget *window);

// The window F1 is meant for: the viewer when it is active, else the modal window in
// front, else the active window of the program, else `fallback` (F1 pressed while
// another program has the focus).
QWidget *windowAtHand(QWidget *fallback);

// Shows the page of `window` in the viewer, made for the help file of `dataDirectory`
// the first time and brought to the front afterwards. The viewer of the manual is
// left as it is when F1 is pressed in it. A help file that is missing or not a help
// file is said so in the viewer.
void show(QWidget *window, const QString &dataDirectory);

// The viewer, when there is one (tests).
QWidget *viewer();
// The page the viewer shows ("help:/sale.html#..."), empty without a viewer.
QUrl shownPage();
// The title of the page the viewer shows.
QString shownTitle();

} // namespace ContextHelp
