// 备份 in the settings window: an administrator copies the data into a chosen folder
// and is told where it went or why it failed; an ordinary user cannot.
#include "BackupTab.h"
#include "AdminForms.h"
#include "AdminTest.h"
#include "Backup.h"
#include "Clock.h"
#include "XtUnit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Pins the clock to 2026-03-15 17:05:09 so copy names are predictable, and replaces the folder
// chooser with one that counts its calls and returns chosen; an empty chosen acts as a cancelled
// dialog.
class BackupTabTest : public AdminTest {
protected:
    void SetUp() override {
        AdminTest::SetUp();
        Clock::setSource([] { return QDateTime(QDate(2026, 3, 15), QTime(17, 5, 9)); });
        BackupTab::setChooser([this](QWidget *) {
            ++choices;
            return chosen;
        });
        tab = adminForms().xt->TabSheet5;
    }
    void TearDown() override {
        // Both hooks are reset to empty functions before the base teardown, so no later test sees
        // this fixture's clock or chooser.
        BackupTab::setChooser({});
        Clock::setSource({});
        AdminTest::TearDown();
    }
    // Clicks 立即备份 and waits for the copy to end (when one started).
    void copyNow() {
        // The spy is made before the click so a finish signalled during the click is still caught.
        QSignalSpy finished(&tab->job(), &BackupJob::finished);
        click(tab->CopyButton);
        if (tab->job().isRunning()) {
            EXPECT_FALSE(tab->CopyButton->isEnabled());
            EXPECT_TRUE(tab->StopButton->isEnabled());
            // The copy gets up to 30 seconds before the test fails.
            ASSERT_TRUE(finished.wait(30000));
        }
        // Checked whether or not a copy started: after the click the stop button is always off.
        EXPECT_FALSE(tab->StopButton->isEnabled());
    }

    BackupTab *tab = nullptr;
    QString chosen;
    int choices = 0;
};

TEST_F(BackupTabTest, IsTheLastTabAndOnlyAnAdministratorMayCopy) {
    QTabWidget *tabs = adminForms().xt->PageControl1;
    EXPECT_EQ(tabs->indexOf(tab), tabs->count() - 1);
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("备份"));

    addUserRow(QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("普通用户"));
    restart();
    // restart recreates the forms, so the tab pointer from SetUp no longer points at the live tab.
    tab = adminForms().xt->TabSheet5;
    EXPECT_FALSE(tab->CopyButton->isEnabled()); // before anybody logged in
    ASSERT_TRUE(logIn(QStringLiteral("clerk"), QStringLiteral("pw")));
    EXPECT_FALSE(tab->CopyButton->isEnabled());
    // Clicked anyway (the button enabled by hand): refused, nothing chosen.
    tab->CopyButton->setEnabled(true);
    click(tab->CopyButton);
    EXPECT_EQ(choices, 0);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("您没有权限备份数据！")});

    // The built-in admin logs in with an empty password.
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QString()));
    EXPECT_TRUE(tab->CopyButton->isEnabled());
    EXPECT_FALSE(tab->StopButton->isEnabled());
}

TEST_F(BackupTabTest, AnAdministratorsCopyGoesIntoTheChosenFolder) {
    sql(QStringLiteral("INSERT INTO xstj (单号, 收银员) VALUES ('20260315080000', '张三')"));
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QString()));
    chosen = path(QStringLiteral("U盘"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    copyNow();
    // The name comes from the pinned clock: 2026-03-15 17:05:09 gives data-20260315-170509.mdb.
    const QString file = QDir(chosen).filePath(QStringLiteral("data-20260315-170509.mdb"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.at(0).icon, Messages::Icon::Information);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("数据已备份到：\n") + file);
    EXPECT_EQ(tab->ProgressBar->value(), 100);
    EXPECT_TRUE(tab->StatusLabel->text().contains(file));
    EXPECT_TRUE(tab->CopyButton->isEnabled());

    // The copy is data.mdb as it was: opened with the key it lists the receipt.
    Store::setDataDirectory(chosen);
    QFile::rename(file, QDir(chosen).filePath(QStringLiteral("data.mdb")));
    // The shared handle is released so the new Connection opens data.mdb from the chosen folder,
    // not the original data.
    Store::releaseSharedHandle();
    Connection copy;
    EXPECT_EQ(copy.readValue(QStringLiteral("SELECT 收银员 FROM xstj")), QStringLiteral("张三"));
}

TEST_F(BackupTabTest, AFolderThatCannotBeWrittenIsTheErrorBox) {
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QString()));
    // The chosen path is an ordinary file, so no copy can be written into it as a folder.
    chosen = path(QStringLiteral("a-file"));
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    copyNow();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.at(0).isError);
    EXPECT_TRUE(boxes.at(0).text.contains(QStringLiteral("不能写入")))
        << boxes.at(0).text.toStdString();
    EXPECT_EQ(tab->ProgressBar->value(), 0);
    EXPECT_TRUE(tab->CopyButton->isEnabled());

    // Cancelled dialog: nothing happens.
    clearBoxes();
    chosen.clear();
    copyNow();
    // Two chooser calls, one for each copyNow in this test; the second returned an empty path and
    // nothing followed.
    EXPECT_EQ(choices, 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(BackupTabTest, ShowsTheNewestDailyCopy) {
    tab->load();
    EXPECT_EQ(tab->NewestLabel->text(), QStringLiteral("最近一次自动备份：还没有"));
    // Two daily copies on consecutive dates; the label must name the later one, 2026-03-15.
    ASSERT_EQ(Backup::makeDaily(dir(), QDate(2026, 3, 14)).outcome, Backup::Outcome::Made);
    ASSERT_EQ(Backup::makeDaily(dir(), QDate(2026, 3, 15)).outcome, Backup::Outcome::Made);
    tab->load();
    EXPECT_EQ(tab->NewestLabel->text(),
              QStringLiteral("最近一次自动备份：data-20260315.mdb（2026-03-15）"));
    // The folder label ends with /备份, the folder the daily copies go to.
    EXPECT_TRUE(tab->FolderLabel->text().endsWith(QStringLiteral("/备份")));
}

} // namespace
