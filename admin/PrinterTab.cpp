/*
 * The printer tab of the settings window. It fills its controls from the stored Printer::Settings
 * and the print system's queue list each time it is shown. It saves only the fields changed since
 * that load, merged over what is stored now, and reports a conflict when another till changed one
 * of the same fields in the meantime. Both test buttons print only with settings that match what
 * is stored. shownAtLoad_ links load, the save and the conflict check, so it is reset after each
 * load and each save.
 */
#include "PrinterTab.h"

#include "Columns.h"
#include "Database.h"
#include "FormLook.h"
#include "Forms.h"
#include "Handlers.h"
#include "Messages.h"
#include "PrintQueue.h"
#include "SqlTexts.h"
#include "TestPage.h"
#include "XtUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The range and step come from Printer. The step only affects the arrows, and a typed value in
// range is accepted as it is, so the save checks the multiple itself.
QSpinBox *dotsBox(QWidget *parent) {
    auto *box = new QSpinBox(parent);
    box->setRange(Printer::minimumDots, Printer::maximumDots);
    box->setSingleStep(Printer::dotsStep);
    box->setSuffix(QStringLiteral(" 点"));
    return box;
}

} // namespace

PrinterTab::PrinterTab(QWidget *parent) : QWidget(parent) {
    QueueBox = new QComboBox(this);
    QueueBox->setObjectName(QStringLiteral("QueueBox"));
    ModeBox = new QComboBox(this);
    ModeBox->setObjectName(QStringLiteral("ModeBox"));
    ModeBox->addItems(Printer::modeTexts());
    Dots58Box = dotsBox(this);
    Dots58Box->setObjectName(QStringLiteral("Dots58Box"));
    Dots76Box = dotsBox(this);
    Dots76Box->setObjectName(QStringLiteral("Dots76Box"));
    CutBox = new QCheckBox(QStringLiteral("打印后切纸"), this);
    CutBox->setObjectName(QStringLiteral("CutBox"));
    DrawerBox = new QCheckBox(QStringLiteral("打印后打开钱箱"), this);
    DrawerBox->setObjectName(QStringLiteral("DrawerBox"));
    TestWidthBox = new QComboBox(this);
    TestWidthBox->setObjectName(QStringLiteral("TestWidthBox"));
    TestWidthBox->addItems({QStringLiteral("58"), QStringLiteral("76")});
    SaveButton = tabButton(QStringLiteral("保存"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    TestButton = tabButton(QStringLiteral("打印测试页"), this);
    TestButton->setObjectName(QStringLiteral("TestButton"));
    DrawerTestButton = tabButton(QStringLiteral("测试钱箱"), this);
    DrawerTestButton->setObjectName(QStringLiteral("DrawerTestButton"));
    HintLabel = new QLabel(QStringLiteral("自动：无驱动的队列打印 ESC/POS 点阵，其他打印 PDF。\n"
                                          "每行点数：58 毫米多为 384，80 毫米多为 576。"),
                           this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    HintLabel->setWordWrap(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 8);
    grid->setVerticalSpacing(7);
    grid->addWidget(new QLabel(QStringLiteral("打印队列："), this), 0, 0);
    grid->addWidget(QueueBox, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("打印方式："), this), 1, 0);
    grid->addWidget(ModeBox, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("58 毫米："), this), 2, 0);
    grid->addWidget(Dots58Box, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("76 毫米："), this), 2, 2, Qt::AlignRight);
    grid->addWidget(Dots76Box, 2, 3);
    grid->addWidget(CutBox, 3, 1);
    grid->addWidget(DrawerBox, 3, 2, 1, 2);
    grid->addWidget(HintLabel, 4, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addSpacing(16);
    buttons->addWidget(new QLabel(QStringLiteral("测试页："), this));
    buttons->addWidget(TestWidthBox);
    buttons->addWidget(TestButton);
    buttons->addSpacing(16);
    buttons->addWidget(DrawerTestButton);
    buttons->addStretch();
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    connectHandler(SaveButton, &QAbstractButton::clicked, this, &PrinterTab::SaveButtonClick);
    connectHandler(TestButton, &QAbstractButton::clicked, this, &PrinterTab::TestButtonClick);
    connectHandler(DrawerTestButton, &QAbstractButton::clicked, this,
                   &PrinterTab::DrawerTestButtonClick);

    // These defaults show until the first load, which runs when the tab is first shown.
    const Printer::Settings defaults;
    Dots58Box->setValue(defaults.dots58);
    Dots76Box->setValue(defaults.dots76);
    CutBox->setChecked(defaults.cut);
    DrawerBox->setChecked(defaults.drawer);
}

void PrinterTab::setEditable(bool editable) {
    editable_ = editable;
    // Every control, the test buttons included, follows the permission. editable_ starts true
    // until the window applies the login's permission.
    for (QWidget *w : std::initializer_list<QWidget *>{QueueBox, ModeBox, Dots58Box, Dots76Box,
                                                       CutBox, DrawerBox, TestWidthBox, SaveButton,
                                                       TestButton, DrawerTestButton})
        w->setEnabled(editable);
}

void PrinterTab::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Read whenever looked at (not at start-up: asking the print system for its queues
    // would make every start wait for it).
    runHandler(this, [this] { load(); });
}

void PrinterTab::fillQueues(const QString &chosen) {
    QString systemDefault;
    const QStringList names = PrintQueue::queues(&systemDefault);
    QueueBox->clear();
    // The first entry carries an empty queue name, which stands for the system's default printer.
    // The default's own name is added to its caption when the print system reports one.
    QueueBox->addItem(systemDefault.isEmpty()
                          ? QStringLiteral("系统默认打印机")
                          : QStringLiteral("系统默认打印机（%1）").arg(systemDefault),
                      QString());
    for (const QString &name : names)
        QueueBox->addItem(name, name);
    // A queue saved earlier that the print system does not list now stays chosen.
    if (!chosen.isEmpty() && QueueBox->findData(chosen) < 0)
        QueueBox->addItem(QStringLiteral("%1（未找到）").arg(chosen), chosen);
    // When findData gives −1, the choice falls back to entry 0, the system default.
    QueueBox->setCurrentIndex(std::max(0, QueueBox->findData(chosen)));
}

void PrinterTab::showSettings(const Printer::Settings &s) {
    // The mode is shown by index but read back by text (modeFromText), so modeTexts must list the
    // modes in the enum's order.
    ModeBox->setCurrentIndex(int(s.mode));
    Dots58Box->setValue(s.dots58);
    Dots76Box->setValue(s.dots76);
    CutBox->setChecked(s.cut);
    DrawerBox->setChecked(s.drawer);
}

void PrinterTab::load() {
    Connection connection;
    const Printer::Settings s = Printer::load(connection);
    fillQueues(s.queue);
    showSettings(s);
    // The baseline is read from the controls, not from s. If a spin box clamped a stored value,
    // the baseline holds what is really shown, and an untouched field does not count as changed.
    shownAtLoad_ = shown();
    // The test page is laid out as the form the till prints now.
    try {
        Query till(connection);
        till.setSql(sqlText(Sql::Settings));
        till.open();
        // Only a trimmed "76" picks the 76 mm form. Any other text, an empty field, or a
        // StoreError while reading picks 58.
        TestWidthBox->setCurrentIndex(
            till.fieldText(Columns::paperWidth).trimmed() == QLatin1String("76") ? 1 : 0);
    } catch (const StoreError &) {
        TestWidthBox->setCurrentIndex(0);
    }
}

Printer::Settings PrinterTab::shown() const {
    Printer::Settings s;
    // An empty queue name means the system default.
    s.queue = QueueBox->currentData().toString();
    s.mode = Printer::modeFromText(ModeBox->currentText());
    s.dots58 = Dots58Box->value();
    s.dots76 = Dots76Box->value();
    s.cut = CutBox->isChecked();
    s.drawer = DrawerBox->isChecked();
    return s;
}

void PrinterTab::SaveButtonClick() {
    if (!editable_) {
        Messages::show(this, QStringLiteral("您没有权限设置打印机！"), Messages::Icon::None);
        return;
    }
    const Printer::Settings s = shown();
    // Both widths are checked before anything is written: 384 passes, and 380 leaves 4 over 8 and
    // is refused.
    for (const int dots : {s.dots58, s.dots76}) {
        if (dots % Printer::dotsStep != 0) {
            Messages::show(this, QStringLiteral("每行点数必须是 8 的倍数！"),
                           Messages::Icon::Warning);
            return;
        }
    }
    // Only a queue known to be raw blocks the driver mode. If the print system can't tell (no
    // value), the driver mode is allowed.
    if (s.mode == Printer::Mode::Driver && PrintQueue::rawQueue(s.queue).value_or(false)) {
        Messages::show(this,
                       QStringLiteral("打印队列“%1”没有驱动，打印机收到的是原样的数据，"
                                      "不能选“驱动”方式！请选“自动”或“ESC/POS 点阵”。")
                           .arg(QueueBox->currentText()),
                       Messages::Icon::Warning);
        return;
    }
    // Only what was changed here is written, over what is stored now; a field that
    // another till changed since it was shown here is not overwritten.
    Connection connection;
    // The stored settings are read and written inside one transaction.
    Transaction transaction(connection);
    const Printer::Settings stored = Printer::load(connection);
    Printer::Settings merged = stored;
    bool conflict = false;
    // A field unchanged since load keeps the stored value. A changed field is a conflict when the
    // stored value also moved. Example: cut was off at load, the user turns it on, and another
    // till turned it on meanwhile, so it is a conflict. If the other till changed only drawer,
    // merged keeps that drawer and takes this cut.
    const auto take = [&](auto field) {
        if (s.*field == shownAtLoad_.*field)
            return;
        conflict = conflict || stored.*field != shownAtLoad_.*field;
        merged.*field = s.*field;
    };
    take(&Printer::Settings::queue);
    take(&Printer::Settings::mode);
    take(&Printer::Settings::dots58);
    take(&Printer::Settings::dots76);
    take(&Printer::Settings::cut);
    take(&Printer::Settings::drawer);
    if (conflict) {
        // The transaction ends without writing, and load then shows the other till's settings and
        // resets the baseline.
        transaction.commit(); // nothing written
        Messages::show(this,
                       QStringLiteral("另一台收银机在此期间修改了打印机设置，本次没有保存！"
                                      "现在显示的是新的设置，请确认后重新修改。"),
                       Messages::Icon::Warning);
        load();
        return;
    }
    // Nothing is written when the merge equals what is stored, for example when every change
    // matched another till's.
    if (merged != stored)
        Printer::save(connection, merged);
    transaction.commit();
    // Another till's changes to the other fields are shown now as well.
    if (merged.queue != s.queue)
        fillQueues(merged.queue);
    showSettings(merged);
    // The merged settings become the new baseline for the next save.
    shownAtLoad_ = shown();
    Messages::show(this, QStringLiteral("打印机设置保存成功！"), Messages::Icon::Information);
}

bool PrinterTab::mayTest() {
    if (!editable_) {
        Messages::show(this, QStringLiteral("您没有权限设置打印机！"), Messages::Icon::None);
        return false;
    }
    // Printed with the saved settings, as the receipts are.
    if (shown() != Printer::load()) {
        Messages::show(this, QStringLiteral("请先保存打印机设置，再打印测试页！"),
                       Messages::Icon::Warning);
        return false;
    }
    return true;
}

void PrinterTab::DrawerTestButtonClick() {
    if (!mayTest())
        return;
    TestPage::openDrawer();
    Messages::show(this, QStringLiteral("已向钱箱发出打开信号！"), Messages::Icon::Information);
}

void PrinterTab::TestButtonClick() {
    if (!mayTest())
        return;
    // The second entry, 76, lays the page out as the 76 mm form; otherwise it uses 58 mm.
    TestPage::print(TestWidthBox->currentIndex() == 1 ? ReceiptWidth::Mm76 : ReceiptWidth::Mm58);
    Messages::show(this, QStringLiteral("测试页已发送到打印机！"), Messages::Icon::Information);
}
