// Selling by keys: one way through a sale from the first key to the printed receipt.
//
//   goods name → price → quantity → discount   Tab (Shift+Tab back), Enter adds the line
//   Enter in an empty goods name (or the keypad's +)   to the paid box, amount selected
//   paid box   type the amount, Enter or F5 prints; Esc back to the goods name
//   F2   the sale grid: ↑/↓ choose a line, Delete removes it, Enter changes it,
//        Tab or Esc back to the goods name
//   Esc while a line is changed   the change is given up
//
// The boxes nobody types in while selling (cashier, width, copies, receipt number,
// time, the switches and the read-only boxes) are out of the Tab path.
#include "MainUnit.h"

#include "Columns.h"
#include "Handlers.h"
#include "KeyFilters.h"
#include "SaleMath.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <functional>

namespace {

// Runs a function for the key presses of a widget before the widget sees them; the
// function returns whether it took the key. It is a child of the widget.
class KeyRoute : public QObject {
public:
    using Route = std::function<bool(const QKeyEvent &)>;

    KeyRoute(QWidget *box, Route route) : QObject(box), route_(std::move(route)) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        bool taken = false;
        runHandler(static_cast<QWidget *>(watched)->window(),
                   [&] { taken = route_(*static_cast<QKeyEvent *>(event)); });
        return taken;
    }

private:
    Route route_;
};

void selectAllOf(QWidget *box) {
    if (auto *combo = qobject_cast<QComboBox *>(box)) {
        if (combo->lineEdit())
            combo->lineEdit()->selectAll();
    } else if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        edit->selectAll();
    }
}

// A box of the Tab path selects its whole text when the keyboard brings the focus,
// so that typing replaces it ("1" in 数量, "10" in 折扣). It is a child of the box.
class SelectOnKeyFocus : public QObject {
public:
    explicit SelectOnKeyFocus(QWidget *box) : QObject(box), box_(box) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::FocusIn)
            return false;
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            // After the box's own handling of the focus.
            QTimer::singleShot(0, this, [this] {
                if (box_->hasFocus())
                    selectAllOf(box_);
            });
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *box_;
};

// Drops every key release in the program until the next key press or mouse press,
// then goes.
class DropReleasesUntilNextPress : public QObject {
public:
    explicit DropReleasesUntilNextPress(QObject *parent) : QObject(parent) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyRelease:
            return true;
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

bool isEnter(const QKeyEvent &key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           !(key.modifiers() & ~Qt::KeypadModifier);
}

bool isPlain(const QKeyEvent &key, int code) {
    return key.key() == code && !(key.modifiers() & ~Qt::KeypadModifier);
}

bool isKeypadPlus(const QKeyEvent &key) {
    return key.key() == Qt::Key_Plus && (key.modifiers() & Qt::KeypadModifier) &&
           !(key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
}

// A key that types text, without Ctrl, Alt or Meta.
bool typesText(const QKeyEvent &key) {
    return !key.text().isEmpty() && key.text().at(0).isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

void TMainForm::setupSellingKeys() {
    // The goods name keeps the listed name's own spelling ("QQ糖" for a typed "q"), so
    // that the price lookup and the goods table find it. The paid box takes the
    // amount as typed: completing "10" to "100" would print a wrong amount paid.
    ComboBox1->setCompletion(TypeAheadComboBox::Completion::ItemSpelling);
    ComboBox4->setCompletion(TypeAheadComboBox::Completion::Off);

    // The Tab path of selling: customer and phone (when switched on), the entry line,
    // the paid box. Everything else is reached with the mouse or its own key.
    for (QWidget *w : std::initializer_list<QWidget *>{Edit1, CheckBox1, Edit2, CheckBox2,
                                                       CheckBox3, Edit11, Edit12, ComboBox6, Edit5,
                                                       Edit6, ComboBox5, ComboBox3, DBGridEh1})
        w->setFocusPolicy(Qt::ClickFocus);
    QWidget *path[] = {Edit9, Edit10, ComboBox1, Edit3, Edit4, ComboBox2, ComboBox4};
    for (size_t i = 0; i + 1 < std::size(path); ++i)
        setTabOrder(path[i], path[i + 1]);
    DBGridEh1->setTabKeyNavigation(false);
    for (QWidget *box : path) {
        if (box != ComboBox4) // selects its amount on any focus (eventFilter)
            new SelectOnKeyFocus(box);
    }

    // The entry line.
    for (QWidget *box : std::initializer_list<QWidget *>{ComboBox1, Edit3, Edit4, ComboBox2}) {
        new KeyRoute(box, [this, box](const QKeyEvent &key) {
            if (isEnter(key)) {
                entryLineEnter(box);
                return true;
            }
            if (isKeypadPlus(key)) {
                if (ADOQuery2.recordCount() > 0)
                    goToPaid();
                return true;
            }
            if (isPlain(key, Qt::Key_Escape) && changingLine()) {
                leaveChangeState();
                return true;
            }
            return false;
        });
    }

    // The paid box: Enter prints, Esc goes back to the goods name.
    new KeyRoute(ComboBox4, [this](const QKeyEvent &key) {
        if (isEnter(key)) {
            SpeedButton6Click();
            return true;
        }
        if (isPlain(key, Qt::Key_Escape)) {
            ComboBox1->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    });

    // The sale grid, reached by F2 only.
    new KeyRoute(DBGridEh1, [this](const QKeyEvent &key) {
        switch (key.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            ComboBox1->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Escape:
            if (changingLine())
                leaveChangeState();
            ComboBox1->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Delete:
            if (key.modifiers() & ~Qt::KeypadModifier)
                return false;
            DBGridEh1DeleteKey();
            return true;
        default:
            break;
        }
        if (isEnter(key)) {
            chooseLineForChange();
            return true;
        }
        // Typing after a click on a line goes into the goods name (the grid would
        // search its rows for it and move to another line).
        if (typesText(key)) {
            ComboBox1->setFocus(Qt::OtherFocusReason);
            selectAllOf(ComboBox1);
            QKeyEvent typed(QEvent::KeyPress, key.key(), key.modifiers(), key.text(),
                            key.isAutoRepeat(), ushort(key.count()));
            QCoreApplication::sendEvent(ComboBox1, &typed);
            return true;
        }
        return false;
    });
    auto *toGrid = new QShortcut(QKeySequence(Qt::Key_F2), this);
    toGrid->setContext(Qt::WindowShortcut);
    connect(toGrid, &QShortcut::activated, this,
            [this] { runHandler(this, [this] { goToGrid(); }); });

    // The buttons' keys, named in their tool tips.
    const struct {
        QAbstractButton *button;
        QKeySequence key;
        const char *tip;
    } keys[] = {
        {SpeedButton1, QKeySequence(Qt::ALT | Qt::Key_S), "系统设置（Alt+S）"},
        {SpeedButton7, QKeySequence(Qt::ALT | Qt::Key_T), "销售统计（Alt+T）"},
        {SpeedButton5, QKeySequence(Qt::ALT | Qt::Key_Y), "预览小票（Alt+Y）"},
        {SpeedButton9, QKeySequence(Qt::ALT | Qt::Key_M), "抹零：去掉折后金额的角和分（Alt+M）"},
    };
    for (const auto &k : keys) {
        k.button->setToolTip(QString::fromUtf8(k.tip));
        auto *shortcut = new QShortcut(k.key, this);
        shortcut->setContext(Qt::WindowShortcut);
        QAbstractButton *button = k.button;
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) {
                // The releases of the shortcut's keys are no typing in the box that
                // has the focus: they would recompute the line over the round-off.
                new DropReleasesUntilNextPress(button);
                button->click();
            }
        });
    }
    SpeedButton2->setToolTip(QStringLiteral("把录入的这一行加到本单（在录入栏按 Enter）"));
    SpeedButton3->setToolTip(
        QStringLiteral("用录入栏的内容改写选中的行（在录入栏按 Enter；按 Esc 放弃修改）"));
    SpeedButton4->setToolTip(QStringLiteral("删除选中的行（在表格中按 Delete）"));
    SpeedButton6->setToolTip(QStringLiteral("打印小票并记入销售记录（F5，或在实收栏按 Enter）"));
    DBGridEh1->setToolTip(QStringLiteral("F2 到本单表格：↑/↓ 选行，Enter 修改，Delete 删除，"
                                         "Tab 或 Esc 回到品名"));
    ComboBox4->setToolTip(QStringLiteral("品名栏为空时按 Enter（或小键盘 +）到这里；"
                                         "输入实收后按 Enter 或 F5 打印"));

    // The note under the goods name, in the free space left of the amount.
    entryNote_ = new QLabel(Panel1);
    entryNote_->setObjectName(QStringLiteral("EntryNote"));
    const int left = Label4->x();
    entryNote_->setGeometry(left, Edit11->y(), Label3->x() - 6 - left, Edit11->height());
    entryNote_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    entryNote_->hide();
    // The line being changed follows the grid's current line: the note says the line
    // that 修改 writes.
    connect(&ADOQuery2, &Query::currentChanged, this, [this](int row) {
        if (changeRow_ >= 0 && row >= 0) {
            changeRow_ = row;
            showEntryNote();
        }
    });
}

bool TMainForm::changingLine() const {
    return SpeedButton3->isEnabled();
}

void TMainForm::entryLineEnter(QWidget *box) {
    if (changingLine()) {
        SpeedButton3Click();
        return;
    }
    if (box == ComboBox1 && ComboBox1->currentText().isEmpty() && ADOQuery2.recordCount() > 0) {
        goToPaid();
        return;
    }
    if (SpeedButton2->isEnabled())
        SpeedButton2Click();
}

void TMainForm::goToPaid() {
    ComboBox4->setFocus(Qt::TabFocusReason);
    selectAllOf(ComboBox4);
}

void TMainForm::goToGrid() {
    const int rows = ADOQuery2.recordCount();
    if (rows == 0)
        return;
    DBGridEh1->setFocus(Qt::ShortcutFocusReason);
    if (!DBGridEh1->selectionModel()->hasSelection()) {
        const int current = ADOQuery2.recNo() - 1;
        DBGridEh1->selectRow(current >= 0 ? current : rows - 1);
    }
}

void TMainForm::chooseLineForChange() {
    if (ADOQuery2.recordCount() == 0 || !DBGridEh1->selectionModel()->hasSelection())
        return;
    DBGridEh1CellClick();
    Edit4->setFocus(Qt::OtherFocusReason);
    Edit4->selectAll();
}

void TMainForm::setChangeState(bool changing) {
    SpeedButton2->setEnabled(!changing);
    SpeedButton3->setEnabled(changing);
    SpeedButton4->setEnabled(changing);
    changeRow_ = changing ? ADOQuery2.recNo() - 1 : -1;
    showEntryNote();
}

void TMainForm::leaveChangeState() {
    setChangeState(false);
    DBGridEh1->clearSelection();
    resetEntryLine(true);
    setLookupNote(QString());
    ComboBox1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::readyForNextSale() {
    if (changingLine()) {
        // The line being changed went with the printed sale.
        setChangeState(false);
        resetEntryLine(true);
    }
    setLookupNote(QString());
    ComboBox1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::setLookupNote(const QString &text) {
    lookupNote_ = text;
    showEntryNote();
}

void TMainForm::showEntryNote() {
    if (!entryNote_)
        return;
    QStringList parts;
    if (changingLine() && changeRow_ >= 0)
        parts << QStringLiteral("修改第 %1 行（Esc 取消）").arg(changeRow_ + 1);
    if (!lookupNote_.isEmpty())
        parts << lookupNote_;
    const QString text = parts.join(QStringLiteral("；"));
    entryNote_->setToolTip(text);
    entryNote_->setText(
        entryNote_->fontMetrics().elidedText(text, Qt::ElideRight, entryNote_->width()));
    entryNote_->setVisible(!text.isEmpty());
}
