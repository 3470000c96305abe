/*
 * Changes one user's password and permission in the row where the settings window's users query
 * stands, with no connection of its own. execFor fills the boxes: the name shown read-only in
 * Edit1, the old permission kept in Edit4, and the list set to it and enabled only when allowed.
 * 修改 first checks the old password against the stored hash, and only then writes the new hash and
 * the permission that permissionToStore picks from the list and Edit4.
 */
#include "YhxgUnit.h"

#include "AdminForms.h"
#include "AdminRules.h"
#include "Columns.h"
#include "FormLook.h"
#include "Handlers.h"
#include "Messages.h"
#include "Password.h"
#include "WindowSetup.h"
#include "XtUnit.h"

TYhxgForm::TYhxgForm(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    setupSizeableWindow(this, 262, 274);
    useSongFont(this);
    setEditable(Edit1, false); // the name is shown, never changed
    connectHandler(SpeedButton1, &QAbstractButton::clicked, this, &TYhxgForm::SpeedButton1Click);
    connectHandler(SpeedButton2, &QAbstractButton::clicked, this, &TYhxgForm::SpeedButton2Click);
}

int TYhxgForm::execFor(const QString &user, const QString &permission, bool mayChangePermission) {
    Edit2->clear();
    Edit3->clear();
    Edit1->setText(user);
    Edit4->setText(permission);
    ComboBox1->setCurrentIndex(permissionEntry(permission));
    ComboBox1->setEnabled(mayChangePermission);
    return exec();
}

void TYhxgForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    runHandler(this, [this] { FormShow(); });
}

void TYhxgForm::FormShow() {
    Edit2->setFocus();
}

void TYhxgForm::SpeedButton1Click() {
    // The row is read from the settings window at the moment of the click; its stored hash is what
    // the typed old password is checked against.
    Query &users = adminForms().xt->currentUserRow();
    if (!verifyPassword(Edit2->text(), users.fieldText(Columns::password))) {
        Messages::show(this, QStringLiteral("旧密码输入错误！"), Messages::Icon::Error);
        // A wrong old password writes nothing; both password boxes are cleared so they are typed
        // again.
        Edit2->clear();
        Edit3->clear();
        return;
    }
    {
        const PendingWrite pending(users);
        users.edit();
        users.setField(Columns::password, hashPassword(Edit3->text()));
        users.setField(
            Columns::permission,
            permissionToStore(ComboBox1->isEnabled(), ComboBox1->currentText(), Edit4->text()));
        users.post();
    }
    Messages::show(this, QStringLiteral("修改用户信息成功！"), Messages::Icon::None);
    accept();
}

void TYhxgForm::SpeedButton2Click() {
    reject();
}
