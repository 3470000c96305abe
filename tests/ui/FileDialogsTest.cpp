#include "FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers the next file dialog from inside its loop: what it was, then `answer`.
struct Seen {
    bool qtsOwn = false, readOnly = false;
    QString folder;
};
Seen answerDialog(const QString &answer, const std::function<QString()> &open, QString *result) {
    Seen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            seen.qtsOwn = dialog->testOption(QFileDialog::DontUseNativeDialog);
            seen.readOnly = dialog->testOption(QFileDialog::ReadOnly);
            seen.folder = dialog->directory().absolutePath();
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name box: selectFile() leaves the box alone while it
                // has the focus, which a busy machine may give it first.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(answer);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        }
    });
    poll.start(20);
    *result = open();
    poll.stop();
    return seen;
}

// In a home of its own: the documents folder first, then the last folder chosen.
TEST(FileDialogs, QtsOwnDialogsOpenInTheDocumentsFolderAndThenWhereTheLastChoiceWas) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const QString shop = home.filePath(QStringLiteral("店"));
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(shop));
    FileDialogs::forgetLastFolder();

    QString chosen;
    Seen seen = answerDialog(
        QDir(shop).filePath(QStringLiteral("销售.xls")),
        [] { return FileDialogs::saveFileName(nullptr); }, &chosen);
    EXPECT_TRUE(seen.qtsOwn);
    EXPECT_TRUE(seen.readOnly);
    EXPECT_EQ(seen.folder, documents);
    EXPECT_EQ(chosen, QDir(shop).filePath(QStringLiteral("销售.xls")));

    // The next one, of either kind, opens where the last choice was; a cancel keeps it.
    seen = answerDialog(
        QString(), [] { return FileDialogs::existingDirectory(nullptr, QStringLiteral("备份")); },
        &chosen);
    EXPECT_TRUE(seen.qtsOwn);
    EXPECT_EQ(seen.folder, shop);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(FileDialogs::startFolder(), shop);

    // Nothing chosen yet: a preferred folder that exists (the USB sticks'), else the
    // documents, else the home folder.
    FileDialogs::forgetLastFolder();
    EXPECT_EQ(FileDialogs::startFolder(shop), shop);
    EXPECT_EQ(FileDialogs::startFolder(home.filePath("no-such")), documents);
    ASSERT_TRUE(QDir(documents).removeRecursively());
    EXPECT_EQ(FileDialogs::startFolder(), QDir::homePath());

    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
