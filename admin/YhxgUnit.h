#pragma once

#include "ui_YhxgUnit.h"

#include <QDialog>

// 修改用户信息: changes the password and permission of the user selected in the
// settings window, through the settings window's users query.
class TYhxgForm : public QDialog, private Ui::TYhxgForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TYhxgForm::ComboBox1;
    using Ui::TYhxgForm::Edit1;
    using Ui::TYhxgForm::Edit2;
    using Ui::TYhxgForm::Edit3;
    using Ui::TYhxgForm::Edit4;
    using Ui::TYhxgForm::SpeedButton1;

    explicit TYhxgForm(QWidget *parent = nullptr);

    // Opens the dialog modally for a user: old and new password empty, the permission
    // chosen in the list and changeable only when `mayChangePermission`.
    int execFor(const QString &user, const QString &permission, bool mayChangePermission);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void SpeedButton1Click(); // 修改
    void SpeedButton2Click(); // 关闭
};
