#pragma once

#include "ui_YhtjUnit.h"

#include "Database.h"

#include <QDialog>

// 添加新用户: appends a user (cashier) through its own connection.
class TYhtjForm : public QDialog, private Ui::TYhtjForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TYhtjForm::CheckBox1;
    using Ui::TYhtjForm::ComboBox1;
    using Ui::TYhtjForm::Edit1;
    using Ui::TYhtjForm::Edit2;
    using Ui::TYhtjForm::SpeedButton1;

    explicit TYhtjForm(QWidget *parent = nullptr);

    // Opens the dialog modally with empty name and password.
    int execEmpty();

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1}; // username

private:
    void SpeedButton1Click(); // 添加
    void SpeedButton2Click(); // 关闭
};
