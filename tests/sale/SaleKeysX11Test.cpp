// A sale typed with xdotool on a bare X server (run under xvfb-run, no window
// manager): the keys go where the X server sends them, so the window must hold the
// keyboard itself after the login and after a message box closes.
#include "MainUnit.h"
#include "Messages.h"
#include "Report.h"
#include "ShellForms.h"
#include "Startup.h"
#include "TestEnv.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

void xdotool(const QStringList &arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

class SaleKeysX11 : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        Report::setPrintSink([this](Report::BandedReport &) { ++printed; });
        sql("INSERT INTO spxx VALUES ('QQ糖', 3), ('Biscuit', 5.5)");
        destroyForms();
        createForms();
        main = shellForms().main;
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        // Real message boxes, answered by keys like any other.
        Messages::setAnswerer({});
    }
    void TearDown() override {
        Report::setPrintSink({});
        FormsTest::TearDown();
    }

    // Keys as the keyboard sends them, then time for the program to take them.
    void keys(const QStringList &names) {
        for (const QString &name : names) {
            xdotool({QStringLiteral("key"), name});
            QTest::qWait(50);
        }
    }

    TMainForm *main = nullptr;
    int printed = 0;
};

TEST_F(SaleKeysX11, ASaleByKeysAfterTheLoginAndAMessageBox) {
    main->showLoggedIn(QStringLiteral("admin"), QStringLiteral("管理员"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // Enter in the goods name of an empty sale: the box says so, Enter closes it, and
    // the keys after it still reach the goods name.
    bool boxCame = false;
    QTimer::singleShot(300, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxCame = box->text() == QStringLiteral("品名不能为空！");
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
    });
    keys({QStringLiteral("Return")});
    QTest::qWait(500);
    EXPECT_TRUE(boxCame);

    keys({"q", "Return", "b", "Tab", "Tab", "3", "Tab", "8", "period", "5", "Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->ADOQuery2.recordCount() == 2; }, 5000))
        << main->ADOQuery2.recordCount();
    EXPECT_EQ(tillColumn("SELECT 品名 || ' ' || 数量 || ' ' || 折后 FROM xsxx"),
              (QStringList{"QQ糖 1.0 3.0", "Biscuit 3.0 14.025"}));

    keys({"Return", "5", "0"});
    EXPECT_EQ(main->ComboBox4->currentText(), "50");
    EXPECT_EQ(main->Edit6->text(), "32.98");
    keys({"Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed == 1; }, 5000));
    EXPECT_EQ(column("SELECT 折后 FROM xstj"), QStringList{"17.02"});

    keys({"b"});
    EXPECT_EQ(main->ComboBox1->currentText(), "Biscuit");
}

} // namespace
