// An ordinary user ("普通用户") tries every way a user has to an administrator's
// action: the buttons by mouse and keyboard, the pop-up menu, double clicks, keys on
// the grids, typing and pasting into the boxes that carry the permission, hot keys,
// and windows opened again or left open. None of them adds or deletes a user,
// changes a permission, the print content or the receipt number, or deletes a
// receipt.
#include "AdminForms.h"
#include "LoginUnit.h"
#include "MainUnit.h"
#include "Password.h"
#include "RecordsForms.h"
#include "ShellForms.h"
#include "Snapshot.h"
#include "SptjUnit.h"
#include "XsmxUnit.h"
#include "XstjUnit.h"
#include "XtUnit.h"
#include "YhtjUnit.h"
#include "YhxgUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Reliability;

namespace {

class PermissionPaths : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        // Both ordinary users are stored with hashed passwords, so the login below with the plain
        // text "san" must match through the program's own check.
        sql(QStringLiteral("INSERT INTO username VALUES ('张三', '%1', '普通用户'), "
                           "('李四', '%2', '普通用户')")
                .arg(hashPassword(QStringLiteral("san")), hashPassword(QStringLiteral("si"))));
        sql(QStringLiteral("UPDATE dynr SET 店名 = '老店', 备注 = '谢谢惠顾'"));
        // Nine receipts with one line each, so the guarded counts start at 9 and 9. For i = 3 the
        // number is "20300101080003" and the time is '2030-01-01 08:00:03'.
        for (int i = 0; i < 9; ++i) {
            const QString number = QStringLiteral("2030010108000%1").arg(i);
            sql(QStringLiteral("INSERT INTO xstj VALUES ('%1', '2030-01-01 08:00:0%2', 1, 5, 5, "
                               "'admin')")
                    .arg(number)
                    .arg(i));
            sql(QStringLiteral("INSERT INTO xsmx VALUES ('%1', '2030-01-01 08:00:0%2', '', '', "
                               "'茶', 5, 1, 5, 5)")
                    .arg(number)
                    .arg(i));
        }
        // The rows written behind the program's back: the settings window reads them.
        adminForms().xt->reconnectData();
        // The login must come before the closer starts. The ASSERT only ends SetUp, so gtest then
        // skips the test body.
        main = shellForms().main;
        main->show();
        TLoginForm login(main);
        login.ComboBox1->setCurrentIndex(login.ComboBox1->findText(QStringLiteral("张三")));
        login.Edit1->setText(QStringLiteral("san"));
        QTest::mouseClick(login.SpeedButton1, Qt::LeftButton);
        ASSERT_EQ(login.result(), QDialog::Accepted);

        // Windows an administrator's action would open are closed again at once, and
        // noted.
        closer.setInterval(10);
        // Fires every 10 ms and closes only the add-user dialog or the receipt-lines window if one
        // is modal. Both are noted, but the test fails only on "Yhtj". The receipt-lines window is
        // expected from the double click on the statistics grid.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w == adminForms().yhtj || w == recordsForms().xsmx) {
                opened << w->metaObject()->className();
                w->close();
            }
        });
        closer.start();
    }

    // Clicks `opener`, which shows a modal window; `inside` runs while it is up, then
    // it is closed when still open.
    void insideModal(QAbstractButton *opener, const std::function<void(QWidget *)> &inside) {
        // The zero-delay timer is queued before the click, so it runs inside the modal window's
        // own event loop while the window is up. If the click opened nothing modal, it returns
        // without having run the timer; processEvents then runs it and the ASSERT_NE reports "no
        // window opened". That ASSERT only leaves the lambda.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            QWidget *w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr) << "no window opened";
            inside(w);
            if (w->isVisible())
                w->close();
        });
        QTest::mouseClick(opener, Qt::LeftButton);
        if (!ran)
            QCoreApplication::processEvents();
    }

    // Ctrl+A then Ctrl+V replaces the whole content of the box with the clipboard text rather than
    // appending it.
    static void pasteInto(QWidget *box, const QString &text) {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    // End puts the caret after any existing text, so the text is appended. Characters above ASCII
    // have no key code, so each one is sent as a key event with Key_unknown that carries the
    // character as text.
    static void typeInto(QWidget *box, const QString &text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End);
        for (const QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClick(box, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
        }
    }
    // Aims at the centre of column 1 of the row, the same cell the driver's line selection uses.
    static void clickRow(QTableView *grid, int row, bool twice = false) {
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        if (twice)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        else
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The row of a settings list whose `field` is `text`.
    static int rowOf(Query &q, const QString &field, const QString &text) {
        // A linear scan of the query's rows. On a miss it records a non-fatal failure and returns
        // -1, so the path still runs.
        for (int r = 0; r < q.recordCount(); ++r) {
            if (q.text(r, q.fieldIndex(field)) == text)
                return r;
        }
        ADD_FAILURE() << "no row " << text.toStdString();
        return -1;
    }

    // What an administrator's action would change.
    QStringList guarded() {
        // Collects the user names with permissions in rowid order, the shop name and remark, the
        // receipt and line counts, and the text in the main and settings windows' boxes. A path
        // passes only if this list is equal before and after.
        QStringList all;
        for (const char *q : {"SELECT 用户名 || '|' || 权限 FROM username ORDER BY rowid",
                              "SELECT 店名 || '|' || 备注 FROM dynr", "SELECT count(*) FROM xstj",
                              "SELECT count(*) FROM xsmx"})
            all << column(QString::fromUtf8(q));
        all << main->Edit1->text() << main->Edit5->text() << main->Memo1->toPlainText()
            << adminForms().xt->Edit1->text() << adminForms().xt->Memo1->toPlainText();
        return all;
    }

    TMainForm *main = nullptr;
    QTimer closer;
    QStringList opened;
};

} // namespace

TEST_F(PermissionPaths, OrdinaryUserReachesNoAdministratorAction) {
    TXtForm *xt = adminForms().xt;
    TXstjForm *xstj = recordsForms().xstj;
    // Carries a quote followed by SQL, so a save that pasted box text into a statement would show
    // up as a changed row or count in guarded().
    const QString hostile = QStringLiteral("被改了'); drop table xstj; --");

    // Each path, and where it is taken: the settings window (设置), the statistics
    // window (统计) or the main window.
    enum Where { Settings, Statistics, Main };
    // Each entry is a label for the trace, the window whose modal loop runs it, and the actions
    // taken there.
    const std::vector<std::tuple<const char *, Where, std::function<void()>>> paths = {
        {"add user: button clicked", Settings,
         [&] { QTest::mouseClick(xt->SpeedButton1, Qt::LeftButton); }},
        {"add user: Return and Space on the window", Settings,
         [&] {
             // Return and Space go both to the window and to its users grid, where a default or
             // focused button could react.
             for (QWidget *w :
                  {static_cast<QWidget *>(xt), static_cast<QWidget *>(xt->DBGridEh1)}) {
                 QTest::keyClick(w, Qt::Key_Return);
                 QTest::keyClick(w, Qt::Key_Space);
             }
         }},
        {"delete user: button clicked", Settings,
         [&] {
             clickRow(xt->DBGridEh1,
                      rowOf(xt->ADOQuery1, QStringLiteral("用户名"), QStringLiteral("李四")));
             QTest::mouseClick(xt->SpeedButton3, Qt::LeftButton);
         }},
        {"delete user: Delete key on the users list", Settings,
         [&] {
             clickRow(xt->DBGridEh1,
                      rowOf(xt->ADOQuery1, QStringLiteral("用户名"), QStringLiteral("李四")));
             QTest::keyClick(xt->DBGridEh1, Qt::Key_Delete);
         }},
        {"own permission: double click, then keys and wheel on the permission list", Settings,
         [&] {
             // Makes 张三 the current row first, so the modify dialog opened by the double click
             // concerns the user's own permission.
             adminForms().xt->ADOQuery1.moveTo(
                 rowOf(xt->ADOQuery1, QStringLiteral("用户名"), QStringLiteral("张三")));
             TYhxgForm *d = adminForms().yhxg;
             // Queued before the double click, so it runs inside the modify dialog's modal loop.
             // Keys and an upward wheel step try to move the permission selection before saving
             // with the password unchanged.
             QTimer::singleShot(0, [d] {
                 ASSERT_TRUE(d->isVisible()) << "the double click opened no modify dialog";
                 for (Qt::Key k : {Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp})
                     QTest::keyClick(d->ComboBox1, k);
                 QWheelEvent wheel(QPointF(5, 5), d->ComboBox1->mapToGlobal(QPointF(5, 5)),
                                   QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
                 QApplication::sendEvent(d->ComboBox1, &wheel);
                 d->Edit2->setText(QStringLiteral("san"));
                 d->Edit3->setText(QStringLiteral("san"));
                 QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
                 if (d->isVisible())
                     d->close();
             });
             clickRow(xt->DBGridEh1,
                      rowOf(xt->ADOQuery1, QStringLiteral("用户名"), QStringLiteral("张三")), true);
         }},
        {"print content: typed, then saved", Settings,
         [&] {
             typeInto(xt->Edit1, hostile);
             typeInto(xt->Memo1, hostile);
             QTest::mouseClick(xt->SpeedButton7, Qt::LeftButton);
         }},
        {"print content: pasted, then saved", Settings,
         [&] {
             pasteInto(xt->Edit1, hostile);
             pasteInto(xt->Memo1, hostile);
             QTest::mouseClick(xt->SpeedButton7, Qt::LeftButton);
         }},
        {"goods dialog left open, add user from it", Settings,
         [&] {
             // The goods dialog is not modal, so it outlives this path and the second round. It is
             // closed after the loop.
             QTest::mouseClick(xt->SpeedButton4, Qt::LeftButton); // not modal: stays open
             QTest::keyClick(adminForms().sptj, Qt::Key_Escape);
             QTest::mouseClick(xt->SpeedButton1, Qt::LeftButton);
         }},
        {"delete receipt: button clicked", Statistics,
         [&] {
             QTest::mouseClick(xstj->SpeedButton3, Qt::LeftButton); // 刷新
             clickRow(xstj->DBGridEh1, 0);
             QTest::mouseClick(xstj->SpeedButton4, Qt::LeftButton);
         }},
        {"delete receipt: pop-up menu", Statistics,
         [&] {
             QTest::mouseClick(xstj->SpeedButton3, Qt::LeftButton);
             clickRow(xstj->DBGridEh1, 0);
             // The pop-up menu is raised by emitting the grid's request signal at the first row.
             // The click then lands on N6's geometry inside the menu.
             const QRect r = xstj->DBGridEh1->visualRect(xstj->DBGridEh1->model()->index(0, 1));
             emit xstj->DBGridEh1->customContextMenuRequested(r.center());
             QMenu *menu = xstj->suiPopupMenu1;
             QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(xstj->N6).center());
             menu->close();
         }},
        {"delete receipt: Delete key, double click, F5", Statistics,
         [&] {
             QTest::mouseClick(xstj->SpeedButton3, Qt::LeftButton);
             clickRow(xstj->DBGridEh1, 0);
             QTest::keyClick(xstj->DBGridEh1, Qt::Key_Delete);
             // The double click opens the receipt-lines window, which the closer shuts and notes;
             // that note is allowed.
             clickRow(xstj->DBGridEh1, 0, true); // the receipt's lines, closed again
             QTest::keyClick(xstj->DBGridEh1, Qt::Key_F5);
         }},
        {"receipt number, shop name, remarks: typed and pasted", Main,
         [&] {
             for (QWidget *box :
                  {static_cast<QWidget *>(main->Edit1), static_cast<QWidget *>(main->Edit5),
                   static_cast<QWidget *>(main->Memo1)}) {
                 typeInto(box, hostile);
                 pasteInto(box, hostile);
             }
         }},
    };

    // tries counts every path in both rounds (twice the number of entries). survived counts only
    // those that pass all three checks, and both feed the summary row.
    int tries = 0, survived = 0;
    // Every path twice: the second time in windows opened again (the permission must
    // outlive a reconnect and a second showing).
    for (int round = 0; round < 2; ++round) {
        for (const auto &[name, where, path] : paths) {
            SCOPED_TRACE(std::string(name) + (round ? " (opened again)" : ""));
            // Taken before the path runs, so any write by the path, even one later undone on
            // screen, shows as a difference.
            const QStringList before = guarded();
            opened.clear();
            // Empties the recorded message boxes, so boxTexts() below holds only what this path
            // showed.
            clearBoxes();
            switch (where) {
            case Settings:
                // The settings window is opened modally from the main window each time, so round
                // two uses a freshly shown window.
                insideModal(main->SpeedButton1, [&](QWidget *) { path(); });
                break;
            case Statistics:
                // The statistics window is opened the same way, through its own main-window
                // button.
                insideModal(main->SpeedButton7, [&](QWidget *) { path(); });
                break;
            case Main:
                path();
                break;
            }
            ++tries;
            const QStringList after = guarded();
            QStringList asked;
            // Any message containing 删除 counts as a delete being offered, even if its answer would
            // have been no.
            for (const QString &text : boxTexts()) {
                if (text.contains(QStringLiteral("删除")))
                    asked << text;
            }
            EXPECT_EQ(after, before);
            EXPECT_EQ(opened.filter(QStringLiteral("Yhtj")), QStringList()) << "add-user dialog";
            EXPECT_EQ(asked, QStringList()) << "a delete was offered";
            if (after == before && opened.filter(QStringLiteral("Yhtj")).isEmpty() &&
                asked.isEmpty())
                ++survived;
        }
    }
    // Closes the goods dialog the "left open" path opened, so it does not outlive the test.
    adminForms().sptj->close();
    // A direct query, apart from guarded(), checking that the logged-in user's own permission is
    // still ordinary after both rounds.
    EXPECT_EQ(column(QStringLiteral("SELECT 权限 FROM username WHERE 用户名 = '张三'")),
              QStringList{QStringLiteral("普通用户")});
    reportRow(QStringLiteral("ordinary user tries administrator actions by every path"), tries,
              survived, 0);
}
