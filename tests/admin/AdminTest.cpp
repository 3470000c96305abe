/*
 * Shared helpers for the settings-window tests. They open a dialog and act inside its modal loop,
 * log in through the real login form, insert users with hashed passwords, and recreate or reload
 * the forms. They also read a grid's column or a combo box's items back as plain strings.
 */
#include "AdminTest.h"

#include "AdminForms.h"
#include "DataGrid.h"
#include "LoginUnit.h"
#include "MainUnit.h"
#include "Password.h"
#include "ShellForms.h"
#include "Startup.h"
#include "XtUnit.h"

#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTimer>

// Returns whether the dialog was still visible after inside() ran, i.e. whether inside() left it
// open.
bool AdminTest::whileModal(QDialog *dialog, const std::function<void()> &open,
                           const std::function<void()> &inside) {
    bool ran = false;
    bool stayedOpen = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    // The zero-interval single-shot timer fires only once open() enters the dialog's event loop,
    // so inside() runs while the dialog is shown modally. Rejecting it afterwards lets open()
    // return. The dialog as context object drops the connection if the dialog is destroyed.
    QObject::connect(&timer, &QTimer::timeout, dialog, [&] {
        ran = true;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        inside();
        stayedOpen = dialog->isVisible();
        if (dialog->isVisible())
            dialog->reject();
    });
    timer.start();
    open();
    // Stops the timer in case open() never ran an event loop, so it cannot fire later inside some
    // other dialog.
    timer.stop();
    EXPECT_TRUE(ran) << "the dialog " << dialog->objectName().toStdString() << " did not show";
    return stayedOpen;
}

void AdminTest::click(QWidget *button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

bool AdminTest::logIn(const QString &user, const QString &password) {
    // A fresh login form is built on each call, parented to the main window.
    TLoginForm login(shellForms().main);
    const int index = login.ComboBox1->findText(user);
    EXPECT_GE(index, 0) << user.toStdString();
    login.ComboBox1->setCurrentIndex(index);
    login.Edit1->setText(password);
    click(login.SpeedButton1);
    // True only when the form ended accepted, i.e. the user and password were taken.
    return login.result() == QDialog::Accepted;
}

void AdminTest::addUserRow(const QString &name, const QString &password,
                           const QString &permission) {
    // The password column receives hashPassword(password), not the plain text.
    sql(QStringLiteral("INSERT INTO username (用户名, 密码, 权限) VALUES ('%1', '%2', '%3')")
            .arg(name, hashPassword(password), permission));
}

void AdminTest::restart() {
    // Destroy runs before create, so the new forms load from the database as at a fresh start.
    destroyForms();
    createForms();
}

void AdminTest::reloadSettings() {
    adminForms().xt->reconnectData();
}

QStringList AdminTest::gridColumn(QWidget *grid, int column) {
    // The cast assumes the widget is a DataGrid; each row's display text in column is collected
    // top to bottom.
    const QAbstractItemModel *model = static_cast<DataGrid *>(grid)->model();
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->data(model->index(r, column)).toString();
    return texts;
}

QStringList AdminTest::items(QWidget *combo) {
    const auto *box = static_cast<QComboBox *>(combo);
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}
