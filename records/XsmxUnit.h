#pragma once

#include "ui_XsmxUnit.h"

#include "Database.h"

#include <QDialog>
#include <optional>

class QMenu;

// 销售明细: the lines of one receipt with their sums.
class TXsmxForm : public QDialog, private Ui::TXsmxForm {
    Q_OBJECT
public:
    // The form's controls that are reached from outside the window, by their names.
    using Ui::TXsmxForm::DBGridEh1;
    using Ui::TXsmxForm::N1;

    explicit TXsmxForm(QWidget *parent = nullptr);

    // The statistics window's double click: the lines whose receipt number equals
    // `number` (none without a number), read afresh, the window opened modally.
    int execFor(const std::optional<QString> &number);

    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1}; // xsmx: the lines shown
    // The grid's pop-up menu: N1 重打小票 (also Ctrl+P in the window).
    QMenu *PopupMenu1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void FormShow();
    void N1Click(); // 重打小票: a copy of the opened receipt

private:
    std::optional<QString> opened_;
};
