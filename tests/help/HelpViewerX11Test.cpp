// F1 on a real X server (run under xvfb-run): the key is grabbed for the whole
// desktop, pressed with xdotool as a user presses it; the program's help viewer
// shows the page of the manual about the active window, and a second F1 brings the
// same viewer forward instead of opening another.
#include "ContextHelp.h"
#include "MainUnit.h"
#include "ShellForms.h"
#include "TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTextBrowser>

namespace {

class HelpViewer : public FormsTest {
protected:
    void TearDown() override {
        delete ContextHelp::viewer();
        FormsTest::TearDown();
    }

    static void pressF1() {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QStringLiteral("F1")}),
                  0);
    }

    // Waits until the viewer shows the page of that title.
    static bool showsPage(const QString &title) {
        return QTest::qWaitFor(
            [&] {
                return ContextHelp::viewer() && ContextHelp::viewer()->isVisible() &&
                       ContextHelp::shownTitle() == title;
            },
            10000);
    }
};

TEST_F(HelpViewer, F1ShowsThePageOfTheActiveWindowInOneViewer) {
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(RECEIPT_HELP_FILE), path(QStringLiteral("使用帮助.chm"))))
        << RECEIPT_HELP_FILE;
    TMainForm *main = shellForms().main;
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }, 5000));

    pressF1();
    const QString sale = QStringLiteral("销售：用鼠标和用键盘");
    ASSERT_TRUE(showsPage(sale)) << ContextHelp::shownTitle().toStdString();
    QWidget *viewer = ContextHelp::viewer();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));

    // In the viewer the reader goes to another page; F1 there keeps it.
    viewer->findChild<QTextBrowser *>()->setSource(QUrl(QStringLiteral("help:/keys.html")));
    pressF1();
    QTest::qWait(300);
    EXPECT_EQ(ContextHelp::shownTitle(), QStringLiteral("快捷键一览"));

    // Back in the main window, F1 brings the same viewer forward with its page.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }, 5000));
    pressF1();
    EXPECT_TRUE(showsPage(sale)) << ContextHelp::shownTitle().toStdString();
    EXPECT_EQ(ContextHelp::viewer(), viewer);
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer));
    int viewers = 0;
    for (QWidget *w : QApplication::allWidgets())
        viewers += w->objectName() == QLatin1String("HelpViewer");
    EXPECT_EQ(viewers, 1);
}

} // namespace
