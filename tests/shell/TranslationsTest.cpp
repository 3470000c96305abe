// Qt's own parts of the program speak Chinese once start-up has loaded Qt's
// translations: the export's save dialog, the standard buttons, the context menu of
// the edit boxes.
#include "Export.h"
#include "Startup.h"
#include "TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <memory>

namespace {

// In a directory of its own, with HOME there: the file dialog keeps its settings
// (QtProject.conf) in the test's folder, not in the user's.
class QtTranslations : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        translator_ = installQtTranslations();
        ASSERT_NE(translator_, nullptr)
            << "qtbase_zh_CN.qm not found (Debian qt6-translations-l10n)";
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
        StoreTest::TearDown();
    }

private:
    QTranslator *translator_ = nullptr;
};

QStringList buttonTexts(QWidget *dialog) {
    QStringList texts;
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text();
    return texts;
}

TEST_F(QtTranslations, TheExportSaveDialogSpeaksChinese) {
    QString title;
    QStringList buttons;
    QStringList labels;
    bool readOnly = false;
    // The dialog is modal: it is read and cancelled from inside its own loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            title = dialog->windowTitle();
            // The dialog cannot rename or delete a file (data.mdb, its journal).
            const auto *files = dialog->findChild<QFileSystemModel *>();
            readOnly = dialog->testOption(QFileDialog::ReadOnly) && files && files->isReadOnly();
            buttons = buttonTexts(dialog);
            for (QLabel *l : dialog->findChildren<QLabel *>())
                if (l->isVisible() && !l->text().isEmpty())
                    labels << l->text();
            dialog->reject();
        }
    });
    poll.start(20);
    EXPECT_TRUE(ExportDialog::chooseFile(nullptr).isEmpty());
    poll.stop();
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(buttons.contains(QStringLiteral("保存(&S)"))) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("文件名称(&N)：")))
        << labels.join('|').toStdString();
}

TEST_F(QtTranslations, StandardButtonsAndTheEditMenuSpeakChinese) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(items.contains(QStringLiteral("粘贴(&P)"))) << items.join('|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("全选"))) << items.join('|').toStdString();
}

} // namespace
