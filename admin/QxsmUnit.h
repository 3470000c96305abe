#pragma once

#include "ui_QxsmUnit.h"

#include <QDialog>

// 权限说明: what an ordinary user may not do.
class TQxsmForm : public QDialog, private Ui::TQxsmForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TQxsmForm::Label1;
    using Ui::TQxsmForm::Label2;
    using Ui::TQxsmForm::Label3;
    using Ui::TQxsmForm::Label4;
    using Ui::TQxsmForm::Label5;
    using Ui::TQxsmForm::SpeedButton1;

    explicit TQxsmForm(QWidget *parent = nullptr);

private:
    void SpeedButton1Click();
};
