#include "LoginUnit.h"

#include "AppInfo.h"
#include "Columns.h"
#include "Conventions.h"
#include "DesktopShortcut.h"
#include "Handlers.h"
#include "ListFill.h"
#include "MainUnit.h"
#include "Messages.h"
#include "Password.h"
#include "Permissions.h"
#include "ShellForms.h"
#include "WindowSetup.h"

#include <QKeyEvent>

TLoginForm::TLoginForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    // The title bar offers the window menu only: no close button.
    setupFixedWindow(this, 346, 265, TitleBar::Menu);
    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TLoginForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TLoginForm::SpeedButton2Click);
    // Enter in the password box logs in, as 确定 does.
    connectHandler(Edit1, &QLineEdit::returnPressed, this, &TLoginForm::SpeedButton1Click);
    FormCreate();
}

TLoginForm::~TLoginForm() = default;

void TLoginForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    runHandler(this, [this] { FormShow(); });
}

void TLoginForm::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLoginForm::FormCreate() {
    writeDesktopShortcut();

    // Lines of a sale left from the previous run are dropped, logged in or not.
    shellForms().main->dropLeftoverSale();

    ADOConnection1.open();
    listFill(ComboBox1, ADOQuery1, Tables::users, Columns::userName);
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
}

void TLoginForm::FormShow() {
    Edit1->setFocus();
}

void TLoginForm::SpeedButton1Click() {
    // The user whose name is exactly the chosen one (the first such row).
    exactLookup(ADOQuery1, Tables::users, Columns::userName, ComboBox1->currentText());
    Edit2->setText(ADOQuery1.fieldText(Columns::password));
    Edit3->setText(ADOQuery1.fieldText(Columns::permission));

    if (!verifyPassword(Edit1->text(), Edit2->text())) {
        Messages::show(this, QStringLiteral("登录软件密码错误！"), Messages::Icon::Error);
        Edit1->clear();
        return;
    }
    Edit2->clear(); // the stored hash is not kept in a control longer than needed
    setResult(QDialog::Accepted);
    shellForms().main->showLoggedIn(ComboBox1->currentText(), Edit3->text());
    applyPermission(Edit3->text());
    accept();
}

void TLoginForm::SpeedButton2Click() {
    reject();
}

bool runLogin() {
    TLoginForm login(shellForms().main);
    return login.exec() == QDialog::Accepted;
}
