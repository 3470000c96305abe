/*
 * Sets up windows without a system frame that carry their own TitleBar inside the client area. A
 * window is either fixed in size or sizeable through a corner grip, and is centred on its screen.
 * Also switches edit boxes between editable and read-only, each with its matching ground colour.
 */
#include "WindowSetup.h"

#include "TitleBar.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QWidget>
#include <algorithm>

void setupFixedWindow(QWidget *window, int width, int height, TitleBar::Buttons buttons,
                      int titleHeight) {
    // A fixed size sets the minimum and the maximum, so the user cannot resize the window.
    window->setFixedSize(width, height);
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    // The window is the bar's parent and deletes it.
    auto *bar = new TitleBar(window, buttons, titleHeight);
    bar->setObjectName(QStringLiteral("TitleBar"));
    centreOnScreen(window);
}

namespace {
// Keeps a size grip in the lower right corner of its window.
class CornerGrip : public QSizeGrip {
public:
    explicit CornerGrip(QWidget *window) : QSizeGrip(window) {
        setObjectName(QStringLiteral("SizeGrip"));
        // Filtering the window's own events means every resize moves the grip.
        window->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            place();
        // Returning false lets the window handle the resize as well.
        return false;
    }

private:
    void place() {
        const QSize hint = sizeHint();
        const QWidget *window = parentWidget();
        // For example, a 400×300 window with a 16×16 hint puts the grip at (384, 284).
        setGeometry(window->width() - hint.width(), window->height() - hint.height(), hint.width(),
                    hint.height());
        // Raising keeps children created later from covering the grip.
        raise();
    }
};
} // namespace

void setupSizeableWindow(QWidget *window, int width, int height, TitleBar::Buttons buttons,
                         int titleHeight) {
    window->resize(width, height);
    // With the default title height of 30, the window cannot shrink below 120×70.
    window->setMinimumSize(120, titleHeight + 40);
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    auto *bar = new TitleBar(window, buttons, titleHeight);
    bar->setObjectName(QStringLiteral("TitleBar"));
    new CornerGrip(window);
    centreOnScreen(window);
}

void centreOnScreen(QWidget *window) {
    // A window not yet placed on a screen falls back to the primary screen. With no screen at all,
    // the window is not moved.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window taller or wider than the screen keeps its title bar (its top left) in
    // sight rather than its middle.
    const QRect area = screen->availableGeometry();
    const QPoint centred = area.center() - QPoint(window->width() / 2, window->height() / 2);
    // For example, an area of 1920×1040 at (0, 0) has its centre at (959, 519). An 800×600 window
    // then goes to (559, 219), while a 2000-wide window's x of -41 is raised to 0.
    window->move(std::max(centred.x(), area.left()), std::max(centred.y(), area.top()));
}

void setEditable(QWidget *box, bool editable) {
    // Other widget kinds only get the colour change.
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        edit->setReadOnly(!editable);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(box))
        memo->setReadOnly(!editable);
    setBoxColour(box, editable);
}

void setBoxColour(QWidget *box, bool windowColour) {
    // The style's own colours: a window's palette may be the form's, with a grey base.
    const QPalette standard = box->style()->standardPalette();
    QPalette p = box->palette();
    // Only the Base role changes: the standard Base colour when editable, the standard Button
    // colour when not.
    p.setColor(QPalette::Base, standard.color(windowColour ? QPalette::Base : QPalette::Button));
    box->setPalette(p);
}
