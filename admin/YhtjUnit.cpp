/*
 * Adds users to the username table through the dialog's own connection and users query, both
 * opened once in the constructor. execEmpty clears the name and password before showing the dialog
 * modally. 添加, or Enter in the name, password or permission box, appends one row with the password
 * hashed, then makes the till and the settings window read the users again. Unless CheckBox1 is
 * ticked, the dialog closes after each addition.
 */
#include "YhtjUnit.h"

#include "AdminForms.h"
#include "AdminRules.h"
#include "Columns.h"
#include "FormLook.h"
#include "Forms.h"
#include "Handlers.h"
#include "KeyFilters.h"
#include "Messages.h"
#include "Password.h"
#include "SqlTexts.h"
#include "TillWindow.h"
#include "WindowSetup.h"
#include "XtUnit.h"

TYhtjForm::TYhtjForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupFixedWindow(this, 264, 246);
    useSongFont(this);
    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TYhtjForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TYhtjForm::SpeedButton2Click);
    // Enter in any box adds, as the 添加 button does.
    for (QWidget *box : std::initializer_list<QWidget *>{Edit1, Edit2, ComboBox1})
        connectHandler(new KeyPressWatcher(box, {Qt::Key_Return, Qt::Key_Enter}),
                       &KeyPressWatcher::pressed, this, &TYhtjForm::SpeedButton1Click);

    // Errors while the window is created end the start-up: not caught here.
    ADOConnection1.open();
    ADOQuery1.setSql(sqlText(Sql::Users));
    ADOQuery1.open();
}

int TYhtjForm::execEmpty() {
    Edit1->clear();
    Edit2->clear();
    return exec();
}

void TYhtjForm::SpeedButton1Click() {
    // Only the name is checked; an empty password is hashed and stored like any other.
    if (Edit1->text().isEmpty()) {
        Messages::show(this, QStringLiteral("用户名不能为空！"), Messages::Icon::None);
        return;
    }
    {
        const PendingWrite pending(ADOQuery1);
        ADOQuery1.append();
        ADOQuery1.setField(Columns::userName, Edit1->text());
        // The password is kept only as its salted hash.
        ADOQuery1.setField(Columns::password, hashPassword(Edit2->text()));
        ADOQuery1.setField(Columns::permission, ComboBox1->currentText());
        ADOQuery1.post();
    }
    Edit1->clear();
    Edit2->clear();
    Messages::show(this, QStringLiteral("添加用户成功！"), Messages::Icon::None);
    Edit1->setFocus(); // ready for the next one

    // The settings window reads users through its own connection, so it is made to reconnect, and
    // the till's cashier list is refilled, both showing the new user.
    forms().till->refillCashierList();
    adminForms().xt->reconnectData();

    // With CheckBox1 ticked the dialog stays open for the next user; otherwise it closes as
    // accepted.
    if (!CheckBox1->isChecked())
        accept();
}

void TYhtjForm::SpeedButton2Click() {
    reject();
}
