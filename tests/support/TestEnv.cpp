/*
 * Fixtures that give each test its own temporary directory as working directory, HOME, config home
 * and data directory, with an optional fresh data.mdb. Message boxes go to a recorder that answers
 * from a queue. The SQL helpers either open their own keyed connection to data.mdb for each call
 * or use the program's own Connection. FormsTest adds the program's windows on top of this, and
 * each TearDown undoes its SetUp in reverse order.
 */
#include "TestEnv.h"

#include "Create.h"
#include "Database.h"
#include "MainUnit.h"
#include "RecordsForms.h"
#include "Schema.h"
#include "Startup.h"
#include "XsmxUnit.h"
#include "sqlite/SqliteEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <sqlite3.h>

void StoreTest::SetUp() {
    // An ASSERT here stops SetUp, and the test body is then skipped.
    ASSERT_TRUE(tmp_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(tmp_.path());
    // The program's home and settings land inside the temporary directory, where a Desktop folder
    // is also made.
    qputenv("HOME", tmp_.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", tmp_.filePath(QStringLiteral("home/.config")).toUtf8());
    QDir().mkpath(tmp_.filePath(QStringLiteral("home/Desktop")));
    // Drops any handle kept from an earlier test before the data directory moves.
    Store::releaseSharedHandle();
    Store::setDataDirectory(tmp_.path());
    // A test sets createDatabaseFile to false before SetUp to start with no file.
    if (createDatabaseFile)
        createDatabase(tmp_.filePath(QStringLiteral("data.mdb")));
    // With answers {false}, the first box is answered false and every later one true.
    Messages::setAnswerer([this](const Messages::Box &box) {
        boxes.push_back(box);
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    });
}

void StoreTest::TearDown() {
    // Cleared first, because the answerer captures this fixture, which is about to go.
    Messages::setAnswerer({});
    Store::releaseSharedHandle();
    QDir::setCurrent(previousDir_);
}

QStringList StoreTest::boxTexts() const {
    QStringList texts;
    for (const Messages::Box &b : boxes)
        texts << b.text;
    return texts;
}

bool StoreTest::errorShown() const {
    for (const Messages::Box &b : boxes) {
        if (b.isError)
            return true;
    }
    return false;
}

void enterLine(TMainForm *main, const QString &name, const QString &price,
               const QString &quantity) {
    main->ComboBox1->setEditText(name);
    main->Edit3->setText(price);
    main->Edit4->setText(quantity);
    QTest::keyClick(main->Edit4, Qt::Key_End);
    QTest::mouseClick(main->SpeedButton2, Qt::LeftButton);
}

namespace {
// Opens an existing file only, since there is no create flag, and keys it before any statement.
// The 5000 ms busy timeout waits while the program holds a lock.
sqlite3 *openKeyed(const QString &file) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const char *key = Schema::databaseKey();
    sqlite3_key(db, key, int(std::strlen(key)));
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void exec(sqlite3 *db, const QString &statement) {
    char *error = nullptr;
    const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << statement.toStdString();
    sqlite3_free(error);
}

// NULL becomes "<null>" so it differs from an empty string; if the prepare fails, s stays null and
// the list comes back empty.
QStringList rows(sqlite3 *db, const QString &query, int index) {
    sqlite3_stmt *s = nullptr;
    QStringList out;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        if (sqlite3_column_type(s, index) == SQLITE_NULL)
            out << QStringLiteral("<null>");
        else
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, index)));
    }
    sqlite3_finalize(s);
    return out;
}
} // namespace

void StoreTest::sql(const QString &statement) {
    // Opened and closed per call, so no connection stays open between test steps.
    sqlite3 *db = openKeyed(path(QStringLiteral("data.mdb")));
    exec(db, statement);
    sqlite3_close_v2(db);
}

QStringList StoreTest::column(const QString &query, int index) {
    sqlite3 *db = openKeyed(path(QStringLiteral("data.mdb")));
    const QStringList out = rows(db, query, index);
    sqlite3_close_v2(db);
    return out;
}

void StoreTest::damageAnIndexPage() {
    // Adds 400 rows whose names end in random hex, so the name index spxx_name holds many distinct
    // keys.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 400) INSERT INTO spxx SELECT '货物' || i || "
                       "substr(hex(randomblob(16)), 1, 24), i FROM n"));
    // value(0) is empty when nothing came back, which gives 0 and fails the ASSERT below.
    const int pageSize = column(QStringLiteral("PRAGMA page_size")).value(0).toInt();
    const int root =
        column(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'spxx_name'"))
            .value(0)
            .toInt();
    ASSERT_GT(pageSize, 0);
    ASSERT_GT(root, 1);
    QFile f(path(QStringLiteral("data.mdb")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite pages are numbered from 1, so root page 5 with 4096-byte pages puts the write at 4 ×
    // 4096 + 64 = 16448.
    ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize + 64));
    ASSERT_EQ(f.write(QByteArray(256, '\x5a')), 256);
}

void StoreTest::tillSql(const QString &statement) {
    // Scoped, so the program's handle is given back when the call returns.
    Connection connection;
    exec(Sqlite::database(connection), statement);
}

QStringList StoreTest::tillColumn(const QString &query, int index) {
    Connection connection;
    return rows(Sqlite::database(connection), query, index);
}

void FormsTest::SetUp() {
    StoreTest::SetUp();
    createForms();
}

void FormsTest::TearDown() {
    // Reverse of SetUp: the windows go before the shared handle is released.
    destroyForms();
    StoreTest::TearDown();
}

bool FormsTest::whileModal(const std::function<void()> &trigger,
                           const std::function<void(QWidget *)> &inside) {
    bool came = false;
    // A zero timer fires once an event loop runs, which is the modal loop inside trigger when a
    // window comes up.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        came = true;
        inside(modal);
        // Closing ends the modal loop, so trigger returns.
        if (modal->isVisible())
            modal->close();
    });
    trigger();
    // The timer has fired by now when a window came up; when none did, let it run
    // (and find nothing) before the next test step.
    QCoreApplication::processEvents();
    return came;
}

bool FormsTest::ctrlPInDetail(const std::optional<QString> &number) {
    TXsmxForm *detail = recordsForms().xsmx;
    return whileModal([&] { detail->execFor(number); },
                      [&](QWidget *modal) {
                          // Activated and waited for, so the key press reaches the grid of the
                          // detail window.
                          EXPECT_EQ(modal, detail);
                          detail->activateWindow();
                          EXPECT_TRUE(QTest::qWaitForWindowActive(detail));
                          QTest::keyClick(detail->DBGridEh1, Qt::Key_P, Qt::ControlModifier);
                      });
}
