#pragma once

#include "Database.h"
#include "ui_LoginUnit.h"

#include <QDialog>

// The login window: created for the login only, freed after it.
class TLoginForm : public QDialog, private Ui::TLoginForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TLoginForm::ComboBox1;
    using Ui::TLoginForm::Edit1;
    using Ui::TLoginForm::Edit2;
    using Ui::TLoginForm::SpeedButton1;
    using Ui::TLoginForm::SpeedButton2;

    explicit TLoginForm(QWidget *parent = nullptr);
    ~TLoginForm() override;

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1};

protected:
    void showEvent(QShowEvent *event) override;
    // Escape does not leave the login (and with it the program); 关闭 does.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
};

// Creates the login window, shows it modally and tells whether the login succeeded.
bool runLogin();
