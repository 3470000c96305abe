/*
 * Helpers that style the administration windows in code: the 宋体 face for a window's controls, red
 * label text, a fixed-size tab button, and shrinking tab captions until they fit.
 */
#include "FormLook.h"

#include "Fonts.h"
#include "TitleBar.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

void useSongFont(QWidget *window, int pixels) {
    const QFont font = pixelFont(QStringLiteral("宋体"), pixels);
    // Only direct children get the font, and the title bar is skipped. Deeper widgets get it
    // through Qt's usual font propagation from their parent.
    for (QWidget *control : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<TitleBar *>(control))
            control->setFont(font);
    }
}

void paintRed(QLabel *label) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(colours);
}

QToolButton *tabButton(const QString &text, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(105, 33);
    return b;
}

void fitTabCaptions(QTabWidget *tabs) {
    QTabBar *bar = tabs->tabBar();
    QFont font = bar->font();
    // Drops one pixel at a time until the bar's hint fits the tab widget or the size reaches 11. A
    // font given in points has pixelSize −1, so then nothing shrinks.
    while (bar->sizeHint().width() > tabs->width() && font.pixelSize() > 11) {
        font.setPixelSize(font.pixelSize() - 1);
        bar->setFont(font);
    }
}
