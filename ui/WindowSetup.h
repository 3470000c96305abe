#pragma once

#include "TitleBar.h"

class QWidget;

// Gives a window its fixed client size, no system frame and the skinned title bar
// across its top (the title bar draws inside the client area; the form leaves room
// for it), and centres it on the screen.
void setupFixedWindow(QWidget *window, int width, int height,
                      TitleBar::Buttons buttons = TitleBar::Menu | TitleBar::Close,
                      int titleHeight = 30);

// The same for a window with a sizeable border: it opens at the given size, and the
// grip in its lower right corner resizes it.
void setupSizeableWindow(QWidget *window, int width, int height,
                         TitleBar::Buttons buttons = TitleBar::Menu | TitleBar::Close,
                         int titleHeight = 30);

// Centres a window on the screen it is on.
void centreOnScreen(QWidget *window);

// An edit box editable with the window colour, or read-only with the button-face colour.
void setEditable(QWidget *box, bool editable);
// The box's ground only: white (the style's base) or the grey of a box that cannot be
// typed in.
void setBoxColour(QWidget *box, bool windowColour);
