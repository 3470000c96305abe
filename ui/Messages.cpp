#include "Messages.h"

#include "AppInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace Messages {

namespace {
Answerer &answerer() {
    static Answerer a;
    return a;
}

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// After a box closed, the release of the key that closed it (Enter, Space, Escape)
// arrives at the widget under the box. A field that acts on every key release (the
// entry line recomputes, and may raise the same error box again) must not see it:
// the release is dropped. Any other key press or click ends the watch.
class ClosingKeyRelease : public QObject {
public:
    explicit ClosingKeyRelease(QObject *parent) : QObject(parent) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->isAutoRepeat())
                return false;
            const bool closing = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                 key->key() == Qt::Key_Space || key->key() == Qt::Key_Escape;
            deleteLater();
            qApp->removeEventFilter(this);
            return closing;
        }
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            qApp->removeEventFilter(this);
            deleteLater();
            return false;
        default:
            return false;
        }
    }
};

bool present(const Box &box) {
    if (answerer())
        return answerer()(box);
    QMessageBox mb(toQt(box.icon), box.caption, box.text,
                   box.buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                    : QMessageBox::Ok,
                   box.owner);
    mb.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    if (box.buttons == Buttons::OkCancel)
        mb.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    const bool ok = mb.exec() == QMessageBox::Ok;
    if (qApp) {
        new ClosingKeyRelease(qApp);
        // The owner's window takes the keyboard back, also where no window manager
        // hands it over when the box is gone: the next key goes where it went before.
        if (box.owner) {
            QPointer<QWidget> window = box.owner->window();
            QTimer::singleShot(0, qApp, [window] {
                if (window && window->isVisible() && !QApplication::activeWindow())
                    window->activateWindow();
            });
        }
    }
    return ok;
}
} // namespace

bool show(QWidget *owner, const QString &text, Icon icon, Buttons buttons) {
    return present({QStringLiteral("提示"), text, icon, buttons, false, owner});
}

QString errorText(const QString &message) {
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

void error(QWidget *owner, const QString &message) {
    present({QString::fromUtf8(AppInfo::title), errorText(message), Icon::Error, Buttons::Ok, true,
             owner});
}

void setAnswerer(Answerer a) {
    answerer() = std::move(a);
}

} // namespace Messages
