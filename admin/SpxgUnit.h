#pragma once

#include "ui_SpxgUnit.h"

#include <QDialog>

// 修改商品信息: changes the name and price of the goods selected in the settings
// window, through the settings window's goods query.
class TSpxgForm : public QDialog, private Ui::TSpxgForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TSpxgForm::Edit1;
    using Ui::TSpxgForm::Edit2;
    using Ui::TSpxgForm::SpeedButton1;
    using Ui::TSpxgForm::SpeedButton2;

    explicit TSpxgForm(QWidget *parent = nullptr);

    // Opens the dialog modally with the goods' name and price.
    int execFor(const QString &name, const QString &priceText);

private:
    void SpeedButton1Click(); // 修改
    void SpeedButton2Click(); // 关闭
};
