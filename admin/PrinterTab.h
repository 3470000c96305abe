#pragma once

#include "PrinterSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QToolButton;

// 打印机: the fourth tab of the settings window. The receipt printer's queue (the
// system's default or a named one), its language (自动, 驱动, ESC/POS 点阵), dots per
// line for each form, cut and cash drawer, saved in data.mdb (Printer::save), and a
// test page printed through the same path as the receipts. An administrator edits
// it; an ordinary user sees it only. 驱动 is refused for a queue without a driver: the
// printer would get the PDF's bytes as they are.
class PrinterTab : public QWidget {
    Q_OBJECT
public:
    explicit PrinterTab(QWidget *parent = nullptr);

    // Editable (administrator) or shown only (ordinary user).
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }

    // Reads the saved settings and the print system's queues into the controls; done
    // each time the tab is shown, so that it shows what is stored now (another till's
    // changes, queues added meanwhile) and no edit left unsaved.
    void load();
    // The settings as the controls show them.
    Printer::Settings shown() const;

    QComboBox *QueueBox = nullptr;
    QComboBox *ModeBox = nullptr;
    QSpinBox *Dots58Box = nullptr;
    QSpinBox *Dots76Box = nullptr;
    QCheckBox *CutBox = nullptr;
    QCheckBox *DrawerBox = nullptr;
    QComboBox *TestWidthBox = nullptr; // the form the test page is laid out as: 58 or 76
    QToolButton *SaveButton = nullptr;
    QToolButton *TestButton = nullptr;
    QToolButton *DrawerTestButton = nullptr; // 测试钱箱: the drawer pulse alone
    QLabel *HintLabel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SaveButtonClick();
    void TestButtonClick();
    void DrawerTestButtonClick();
    // Whether the test buttons may print now: an administrator, on saved settings.
    bool mayTest();
    void fillQueues(const QString &chosen);
    void showSettings(const Printer::Settings &s);

    bool editable_ = true;
    // The settings as they were shown: 保存 writes only what was changed since, and
    // refuses when another till changed the same meanwhile.
    Printer::Settings shownAtLoad_;
};
