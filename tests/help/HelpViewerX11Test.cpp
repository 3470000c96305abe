// F1 opens the help file with the desktop's handler for its type, on a real X
// server (run under xvfb-run): the key goes to the program's main window, the
// program hands the file in the data directory to xdg-open, which finds the CHM
// viewer registered for CHM files (xchm.desktop of Debian's xchm) and starts it on
// the file. The viewer is stood in for by a script of the same name first on PATH
// that records what it was asked to open.
#include "MainUnit.h"
#include "ShellForms.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

class HelpViewer : public FormsTest {};

TEST_F(HelpViewer, F1OpensTheHelpFileInTheRegisteredChmViewer) {
    ASSERT_FALSE(
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QStringLiteral("xchm.desktop"))
            .isEmpty())
        << "the CHM viewer xchm is not installed (scripts/install-deps)";
    const QString help = path(QStringLiteral("使用帮助.chm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RECEIPT_HELP_FILE), help)) << RECEIPT_HELP_FILE;

    // The stand-in viewer.
    const QString bin = path(QStringLiteral("bin"));
    const QString record = path(QStringLiteral("viewer-arguments"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile viewer(bin + QStringLiteral("/xchm"));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"" +
                 record.toUtf8() + "\"\n");
    viewer.close();
    viewer.setPermissions(viewer.permissions() | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);

    shellForms().main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shellForms().main));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F1")}),
        0);
    // xdg-open runs apart from the program; it takes a moment.
    const bool opened = QTest::qWaitFor([&] { return QFile::exists(record); }, 20000);
    qputenv("PATH", oldPath);
    ASSERT_TRUE(opened) << "the viewer was not started";
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()).trimmed(), help);
}

} // namespace
