#pragma once

#include "Messages.h"

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

class QWidget;
class TMainForm;

// Every test runs in a temporary directory of its own, holding a fresh data.mdb,
// with the message boxes answered and recorded instead of shown.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The directory of the test (the data directory).
    QString dir() const { return tmp_.path(); }
    QString path(const QString &name) const { return tmp_.filePath(name); }

    // Recorded boxes, oldest first; answers are taken from the front of `answers`
    // (OK when empty).
    std::vector<Messages::Box> boxes;
    std::deque<bool> answers;
    // Texts of the recorded boxes, and forgetting them.
    QStringList boxTexts() const;
    // Whether one of the recorded boxes is an error box.
    bool errorShown() const;
    void clearBoxes() { boxes.clear(); }

    // Runs an SQL statement on data.mdb with its own keyed connection (fixtures).
    void sql(const QString &statement);
    // One column (the first by default) of every row of a query, as text.
    QStringList column(const QString &query, int index = 0);

    // The same on the program's own database handle: the only way to see the current
    // sale (xsxx), which each running program keeps in its own memory.
    void tillSql(const QString &statement);
    QStringList tillColumn(const QString &query, int index = 0);

    // Fills the goods with a few hundred rows and writes garbage over a page of the
    // index of their names in data.mdb: a file whose index is damaged (the page no longer
    // decrypts) while everything the program reads at open is sound.
    void damageAnIndexPage();

    bool createDatabaseFile = true;

private:
    QTemporaryDir tmp_;
    QString previousDir_;
};

// StoreTest plus every window of the program created as at start-up.
class FormsTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `trigger`, which shows a modal window; `inside` runs while it is up and gets
    // it. The window is closed afterwards if `inside` left it open. Returns whether a
    // modal window came up.
    bool whileModal(const std::function<void()> &trigger,
                    const std::function<void(QWidget *)> &inside);
    // Opens the detail window on a receipt (as a double click on the statistics list
    // does) and presses Ctrl+P in it. Returns whether the window came up.
    bool ctrlPInDetail(const std::optional<QString> &number);
};

// Enters one line of goods in the main window as the cashier does: name, price and
// quantity, End in the quantity box (its key release recomputes the line), then 添加.
void enterLine(TMainForm *main, const QString &name, const QString &price, const QString &quantity);

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
