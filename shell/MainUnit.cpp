#include "MainUnit.h"

#include "AdminForms.h"
#include "AppInfo.h"
#include "Clock.h"
#include "Columns.h"
#include "ContextHelp.h"
#include "Conventions.h"
#include "DataGrid.h"
#include "Fonts.h"
#include "Handlers.h"
#include "HotKeys.h"
#include "KeyFilters.h"
#include "ListFill.h"
#include "Messages.h"
#include "RecordsForms.h"
#include "SqlTexts.h"
#include "TitleBar.h"
#include "WindowSetup.h"
#include "XstjUnit.h"
#include "XtUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

TMainForm::TMainForm(QWidget *parent) : QWidget(parent) {
    setupUi(this);
    setWindowTitle(QString::fromUtf8(AppInfo::title));
    fitToControls();
    fitToScreen();
    quantityLabel_ = Label13->geometry();
    setWindowFlag(Qt::FramelessWindowHint, true);
    new TitleBar(this, TitleBar::Menu | TitleBar::Minimize | TitleBar::Close, 59);
    centreOnScreen(this);

    const int widths[] = {260, 200, 0};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (widths[i] > 0)
            panel->setFixedWidth(widths[i]);
        StatusBar1->addWidget(panel, widths[i] > 0 ? 0 : 1);
        statusPanels_[size_t(i)] = panel;
    }
    StatusBar1->setSizeGripEnabled(false);
    setStatusPanel(2, QStringLiteral("快捷键：帮助F1键、打印小票F5键"));
    setBoxColour(Edit2, false); // the clock runs: written by it, not typed

    // 数量 shows a quantity of four digits and two decimals whole, 金额 and 折后 an amount
    // of nine; the totals under them (Label13..15) begin where these columns begin.
    DBGridEh1->setColumns({{QStringLiteral("序号"), QString(), 42},
                           {QStringLiteral("品名"), Columns::goodsName, 176},
                           {QStringLiteral("单价"), Columns::price, 75, GridColumn::Number},
                           {QStringLiteral("数量"), Columns::quantity, 62, GridColumn::Number},
                           {QStringLiteral("金额"), Columns::amount, 150, GridColumn::Number},
                           {QStringLiteral("折后"), Columns::discounted, 150, GridColumn::Number}});
    DBGridEh1->setDataFont(pixelFont(QStringLiteral("宋体"), 16));
    DBGridEh1->setQuery(&ADOQuery2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    connectHandler(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connectHandler(CheckBox1, &QCheckBox::toggled, this, &TMainForm::CheckBox1Click);
    connectHandler(CheckBox2, &QCheckBox::toggled, this, &TMainForm::CheckBox2Click);
    connectHandler(CheckBox3, &QCheckBox::toggled, this, &TMainForm::CheckBox3Click);
    connectHandler(ComboBox5, &QComboBox::editTextChanged, this, &TMainForm::ComboBox5Change);
    connectHandler(ComboBox3, &QComboBox::editTextChanged, this, &TMainForm::ComboBox3Change);
    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TMainForm::SpeedButton1Click);
    connectHandler(SpeedButton7, &QAbstractButton::clicked, this, &TMainForm::SpeedButton7Click);
    // The entry line: number keys only, amounts on every key release, price on a choice.
    new NumberKeyFilter(Edit3);
    new NumberKeyFilter(Edit4);
    new NumberKeyFilter(ComboBox2, [this] { return ComboBox1->currentText(); });
    new NumberKeyFilter(ComboBox4);
    connectHandler(ComboBox1, &TypeAheadComboBox::chosen, this, &TMainForm::ComboBox1Click);
    connectHandler(new KeyReleaseWatcher(Edit3), &KeyReleaseWatcher::released, this,
                   &TMainForm::Edit3KeyUp);
    connectHandler(new KeyReleaseWatcher(Edit4), &KeyReleaseWatcher::released, this,
                   &TMainForm::Edit4KeyUp);
    connectHandler(ComboBox2, &TypeAheadComboBox::chosen, this, &TMainForm::ComboBox2Click);
    connectHandler(ComboBox2, &TypeAheadComboBox::keyReleased, this, &TMainForm::ComboBox2KeyUp);
    connectHandler(ComboBox4, &TypeAheadComboBox::changed, this, &TMainForm::ComboBox4Change);
    connectHandler(ComboBox4, &TypeAheadComboBox::keyReleased, this, &TMainForm::ComboBox4KeyUp);
    // Width and copies keep what is typed, keystroke by keystroke, without completion.
    ComboBox5->setCompleter(nullptr);
    ComboBox3->setCompleter(nullptr);

    ComboBox4->installEventFilter(this);
    // The entry boxes in the face of the others; the paid box keeps its bold.
    ComboBox1->setFont(pixelFont(QStringLiteral("宋体"), 15));
    ComboBox2->setFont(pixelFont(QStringLiteral("宋体"), 15));
    ComboBox4->setFont(pixelFont(QStringLiteral("宋体"), 15, true));

    connectHandler(DBGridEh1, &QTableView::clicked, this, &TMainForm::DBGridEh1CellClick);
    connectHandler(SpeedButton9, &QAbstractButton::clicked, this, &TMainForm::SpeedButton9Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TMainForm::SpeedButton2Click);
    connectHandler(SpeedButton3, &QAbstractButton::clicked, this, &TMainForm::SpeedButton3Click);
    connectHandler(SpeedButton4, &QAbstractButton::clicked, this, &TMainForm::SpeedButton4Click);
    connectHandler(SpeedButton5, &QAbstractButton::clicked, this, &TMainForm::SpeedButton5Click);
    connectHandler(SpeedButton6, &QAbstractButton::clicked, this, &TMainForm::SpeedButton6Click);
    // After the number key filters: the keys of selling are seen before them.
    setupSellingKeys();

    // F1 and F5 for the whole desktop while the program runs; F5 prints as the button does.
    auto *hotKeys = new HotKeys(this);
    connectHandler(hotKeys, &HotKeys::f1Pressed, this, &TMainForm::HelpKeyPressed);
    connectHandler(hotKeys, &HotKeys::f5Pressed, this, &TMainForm::SpeedButton6Click);

    // Errors while the window is created end the start-up: not caught here.
    FormCreate();
    Timer1->start();
}

TMainForm::~TMainForm() = default;

void TMainForm::setStatusPanel(int panel, const QString &text) {
    statusPanels_[size_t(panel)]->setText(text);
}

QString TMainForm::statusPanel(int panel) const {
    return statusPanels_[size_t(panel)]->text();
}

void TMainForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        runHandler(this, [this] { FormShow(); });
    }
}

void TMainForm::closeEvent(QCloseEvent *event) {
    bool keep = false;
    runHandler(this, [&] {
        const int lines = ADOQuery2.isOpen() ? ADOQuery2.recordCount() : 0;
        keep = lines > 0 &&
               !Messages::show(this,
                               QStringLiteral("当前小票还有 %1 行没有打印，关闭后这些行不保留。"
                                              "确定要关闭吗？")
                                   .arg(lines),
                               Messages::Icon::Warning, Messages::Buttons::OkCancel);
    });
    if (keep) {
        event->ignore();
        return;
    }
    runHandler(this, [this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TMainForm::FormCreate() {
    ADOConnection1.open();
    for (const auto &[query, sql] : baseQueries())
        query->setSql(sqlText(sql));
    for (Query *q : {&ADOQuery1, &ADOQuery2, &ADOQuery3, &ADOQuery4, &ADOQuery6, &ADOQuery7})
        q->open();

    // The switches as the settings row keeps them; a change runs its handler.
    CheckBox2->setChecked(ADOQuery6.fieldText(Columns::showCustomer) == QLatin1String("1"));
    CheckBox3->setChecked(ADOQuery6.fieldText(Columns::showPhone) == QLatin1String("1"));

    showPrintContent(ADOQuery3.fieldText(Columns::shopName), ADOQuery3.fieldText(Columns::remarks));

    refillGoodsList();
    refillCashierList();
    Timer1Timer();
    // Lines left by a run that ended before printing are the current sale: its totals
    // are shown, printed and recorded with it.
    if (!ADOQuery2.isEmpty())
        totalsRefresh();
}

void TMainForm::FormShow() {
    Edit1->setText(SalesLedger(ADOConnection1).reserveNextNumber());
    {
        const QSignalBlocker b5(ComboBox5);
        const QSignalBlocker b3(ComboBox3);
        ComboBox5->setEditText(ADOQuery6.fieldText(Columns::paperWidth));
        ComboBox3->setEditText(ADOQuery6.fieldText(Columns::copies));
    }
    ComboBox1->setFocus();
}

void TMainForm::FormClose() {
    Timer1->stop();
    // The number this till reserved is free again for the others.
    SalesLedger(ADOConnection1).releaseNumber();
}

void TMainForm::HelpKeyPressed() {
    // The page of the manual for the window F1 was pressed in.
    ContextHelp::show(ContextHelp::windowAtHand(this), Store::dataDirectory());
}

void TMainForm::Timer1Timer() {
    Edit2->setText(timeText());
}

void TMainForm::fitToControls() {
    // The form's panel ends above the lower edge of its last controls (the copies box
    // and the print button, under the status bar): the panel and the window grow
    // until every control shows whole, each at its place.
    int bottom = Panel1->height();
    for (QWidget *child : Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden() && child != Image1)
            bottom = std::max(bottom, child->geometry().bottom() + 1 + 4);
    }
    Panel1->resize(Panel1->width(), bottom);
    Image1->resize(Image1->width(), bottom);
    StatusBar1->move(StatusBar1->x(), Panel1->geometry().bottom() + 1);
    setFixedSize(width(), StatusBar1->geometry().bottom() + 1);
}

void TMainForm::fitToScreen() {
    // On a screen lower than the window (a netbook's 600 lines) the sale grid gives up
    // rows, down to a few, and what lies under it moves up: the window then fits the
    // screen with its title bar in sight.
    const QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return;
    constexpr int fewestGridRows = 100; // the titles and four rows
    const int excess = height() - shownOn->availableGeometry().height();
    const int shrink = std::min(excess, DBGridEh1->height() - fewestGridRows);
    if (shrink <= 0)
        return;
    const int gridBottom = DBGridEh1->geometry().bottom();
    for (QWidget *child : Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->y() > gridBottom)
            child->move(child->x(), child->y() - shrink);
    }
    DBGridEh1->resize(DBGridEh1->width(), DBGridEh1->height() - shrink);
    Panel1->resize(Panel1->width(), Panel1->height() - shrink);
    Image1->resize(Image1->width(), Image1->height() - shrink);
    StatusBar1->move(StatusBar1->x(), StatusBar1->y() - shrink);
    setFixedSize(width(), height() - shrink);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ComboBox4 && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the caret.
        QTimer::singleShot(0, ComboBox4, [this] {
            if (ComboBox4->hasFocus() && ComboBox4->lineEdit())
                ComboBox4->lineEdit()->selectAll();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::writeSettings(std::initializer_list<std::pair<QString, const char *>> values) {
    ADOQuery6.edit();
    for (const auto &[column, value] : values)
        ADOQuery6.setField(column, QString::fromUtf8(value));
    ADOQuery6.post();
}

void TMainForm::CheckBox1Click() {
    if (CheckBox1->isChecked()) {
        Timer1->stop();
        setBoxColour(Edit2, true);
    } else {
        Timer1->start();
        setBoxColour(Edit2, false);
    }
}

void TMainForm::CheckBox2Click() {
    if (CheckBox2->isChecked()) {
        Edit9->setEnabled(true);
        setBoxColour(Edit9, true);
        writeSettings({{Columns::showCustomer, "1"}});
    } else {
        Edit9->setEnabled(false);
        Edit10->setEnabled(false);
        setBoxColour(Edit9, false);
        setBoxColour(Edit10, false);
        CheckBox3->setChecked(false);
        writeSettings({{Columns::showCustomer, "0"}, {Columns::showPhone, "0"}});
    }
}

void TMainForm::CheckBox3Click() {
    if (CheckBox3->isChecked()) {
        Edit9->setEnabled(true);
        Edit10->setEnabled(true);
        setBoxColour(Edit9, true);
        setBoxColour(Edit10, true);
        CheckBox2->setChecked(true);
        writeSettings({{Columns::showCustomer, "1"}, {Columns::showPhone, "1"}});
    } else {
        Edit10->setEnabled(false);
        setBoxColour(Edit10, false);
        writeSettings({{Columns::showPhone, "0"}});
    }
}

void TMainForm::ComboBox5Change() {
    ADOQuery6.edit();
    ADOQuery6.setField(Columns::paperWidth, ComboBox5->currentText());
    ADOQuery6.post();
}

void TMainForm::ComboBox3Change() {
    ADOQuery6.edit();
    ADOQuery6.setField(Columns::copies, ComboBox3->currentText());
    ADOQuery6.post();
}

void TMainForm::SpeedButton1Click() {
    adminForms().xt->execOnUsersTab();
}

void TMainForm::SpeedButton7Click() {
    recordsForms().xstj->execOldestFirst();
}

std::array<std::pair<Query *, Sql>, 7> TMainForm::baseQueries() {
    return {{{&ADOQuery1, Sql::Goods},
             {&ADOQuery2, Sql::CurrentSale},
             {&ADOQuery3, Sql::PrintContent},
             {&ADOQuery4, Sql::Receipts},
             {&ADOQuery5, Sql::Lines},
             {&ADOQuery6, Sql::Settings},
             {&ADOQuery7, Sql::Users}}};
}

void TMainForm::refillCashierList() {
    // The logged-in cashier stays in the box while the list still holds the name: a
    // receipt is never recorded without its cashier.
    const QString cashier = ComboBox6->currentText();
    listFill(ComboBox6, ADOQuery7, Tables::users, Columns::userName);
    if (!cashier.isEmpty() && ComboBox6->findText(cashier, Qt::MatchExactly) >= 0)
        ComboBox6->setEditText(cashier);
}

void TMainForm::showPrintContent(const QString &shopName, const QString &remarks) {
    Edit5->setText(shopName);
    Memo1->setPlainText(remarks);
}

void TMainForm::applyPermission(bool admin) {
    setEditable(Edit1, admin);
    setEditable(Edit5, false);
    setEditable(Memo1, false);
}

void TMainForm::dropLeftoverSale() {
    SalesLedger(ADOConnection1).dropSale(ADOQuery2);
}

void TMainForm::showLoggedIn(const QString &cashier, const QString &permission) {
    ComboBox6->setEditText(cashier);
    setStatusPanel(0, QStringLiteral("  网站：") + QString::fromUtf8(AppInfo::webAddress));
    setStatusPanel(1, QStringLiteral("  用户权限：") + permission);
    // The cashier types the first goods at once: the goods name has the focus, and the
    // window takes the keyboard back from the closed login also where no window
    // manager hands it over.
    ComboBox1->setFocus();
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !QApplication::activeWindow())
            activateWindow();
    });
}
