#pragma once

class QLabel;
class QString;
class QTabWidget;
class QToolButton;
class QWidget;

// The look of the administration windows, set in code: a style sheet on a window
// would replace the read-only colours that the login gives its boxes.

// Gives the controls of a window the 宋体 face at `pixels`; the skinned title bar
// keeps its own font.
void useSongFont(QWidget *window, int pixels = 15);

// Shows a label's text in red.
void paintRed(QLabel *label);

// A button of the settings window's tabs: at least 105 × 33, never taking the focus.
QToolButton *tabButton(const QString &text, QWidget *parent);

// The tabs' captions get a smaller font (down to 11 px) where they would not fit side
// by side.
void fitTabCaptions(QTabWidget *tabs);
