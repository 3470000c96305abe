// F1 shows the page of the manual about the window at hand, read out of the compiled
// help file in the program's own viewer, and there is only ever one viewer.
#include "ContextHelp.h"
#include "AdminForms.h"
#include "Dy58Unit.h"
#include "Dy76Unit.h"
#include "MainUnit.h"
#include "QxsmUnit.h"
#include "ReceiptForms.h"
#include "RecordsForms.h"
#include "RjUnit.h"
#include "ShellForms.h"
#include "SptjUnit.h"
#include "SpxgUnit.h"
#include "TestEnv.h"
#include "XscxUnit.h"
#include "XsmxUnit.h"
#include "XstjUnit.h"
#include "XtUnit.h"
#include "YhtjUnit.h"
#include "YhxgUnit.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

namespace {

class ContextHelpTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(RECEIPT_HELP_FILE), path(QStringLiteral("使用帮助.chm"))))
            << RECEIPT_HELP_FILE;
    }
    void TearDown() override {
        delete ContextHelp::viewer();
        FormsTest::TearDown();
    }

    static QTextBrowser *browser() {
        return ContextHelp::viewer() ? ContextHelp::viewer()->findChild<QTextBrowser *>() : nullptr;
    }

    // Whether the page shown has an anchor of that name.
    static bool hasAnchor(const QString &name) {
        for (QTextBlock b = browser()->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorNames().contains(name))
                    return true;
            }
        }
        return false;
    }

    // The viewers the program has made.
    static int viewers() {
        int count = 0;
        for (QWidget *w : QApplication::allWidgets())
            count += w->objectName() == QLatin1String("HelpViewer");
        return count;
    }
};

// Each window of the program opens the page of the manual about it (the page's title
// and, for a part of a page, its anchor), never the first page.
TEST_F(ContextHelpTest, EachWindowShowsItsPageOfTheManual) {
    const QString sale = QStringLiteral("销售：用鼠标和用键盘");
    const QString records = QStringLiteral("销售记录、查询与导出");
    const QString settings = QStringLiteral("系统设置：收银员、商品、打印内容");
    const QString login = QStringLiteral("登录与权限");
    const QString print = QStringLiteral("打印小票与设置小票机");
    const struct {
        QWidget *window;
        QString title;
        const char *anchor;
    } cases[] = {
        {shellForms().main, sale, ""},
        {recordsForms().xstj, records, ""},
        {recordsForms().xscx, records, ""},
        {recordsForms().xsmx, records, "detail"},
        {recordsForms().rj, records, "closing"},
        {adminForms().xt, settings, ""},
        {adminForms().yhtj, settings, "users"},
        {adminForms().yhxg, settings, "users"},
        {adminForms().sptj, settings, "goods"},
        {adminForms().spxg, settings, "goods"},
        {adminForms().qxsm, login, "permissions"},
        {receiptForms().dy58, print, ""},
        {receiptForms().dy76, print, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window->metaObject()->className());
        ContextHelp::show(c.window, dir());
        EXPECT_EQ(ContextHelp::shownTitle(), c.title);
        const QString anchor = QString::fromLatin1(c.anchor);
        EXPECT_EQ(ContextHelp::shownPage().fragment(), anchor);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(hasAnchor(anchor)) << c.anchor;
        }
    }
    // A box shown over a window belongs to that window.
    QMessageBox box(recordsForms().rj);
    ContextHelp::show(&box, dir());
    EXPECT_EQ(ContextHelp::shownPage().fragment(), "closing");
    EXPECT_EQ(viewers(), 1);
}

// F1 opens the viewer on the page of the window it was pressed in; F1 again, in a
// modal window, brings the same viewer in front of that window (where it takes input)
// with that window's page; F1 in the viewer leaves it on the page the reader went to.
TEST_F(ContextHelpTest, F1OpensOneViewerAndBringsItForward) {
    TMainForm *main = shellForms().main;
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_F1);
    QWidget *first = ContextHelp::viewer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(ContextHelp::shownTitle(), QStringLiteral("销售：用鼠标和用键盘"));

    ASSERT_TRUE(whileModal([] { recordsForms().xstj->execOldestFirst(); },
                           [&](QWidget *modal) {
                               QTest::keyClick(modal, Qt::Key_F1);
                               EXPECT_EQ(ContextHelp::viewer(), first);
                               EXPECT_EQ(viewers(), 1);
                               EXPECT_TRUE(first->isVisible());
                               EXPECT_EQ(first->parentWidget(), modal);
                               EXPECT_EQ(ContextHelp::shownTitle(),
                                         QStringLiteral("销售记录、查询与导出"));

                               // The reader goes to another page; F1 in the viewer
                               // keeps it there (which window is active is up to the
                               // X server: see HelpViewerX11Test).
                               browser()->setSource(QUrl(QStringLiteral("help:/keys.html")));
                               ContextHelp::show(first, dir());
                               EXPECT_EQ(ContextHelp::shownTitle(), QStringLiteral("快捷键一览"));
                           }));
    EXPECT_EQ(viewers(), 1);
}

TEST_F(ContextHelpTest, AMissingHelpFileIsSaidInTheViewer) {
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("使用帮助.chm"))));
    ContextHelp::show(shellForms().main, dir());
    EXPECT_TRUE(browser()->toPlainText().contains(QStringLiteral("找不到帮助文件")))
        << browser()->toPlainText().toStdString();
    // Once the file is there, the next F1 shows the page.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(RECEIPT_HELP_FILE), path(QStringLiteral("使用帮助.chm"))));
    ContextHelp::show(shellForms().main, dir());
    EXPECT_EQ(ContextHelp::shownTitle(), QStringLiteral("销售：用鼠标和用键盘"));
}

} // namespace
