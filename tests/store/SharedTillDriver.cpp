// A till of one user on a shared data folder, without windows: opens DIR/data.mdb,
// records a receipt NUMBER and makes the daily copy for DAY (yyyy-MM-dd), as the
// program does at start-up. Run as another user by the shared folder's tests.
//
//   shared_till DIR DAY NUMBER
//
// Prints the copy's outcome (made, existed, busy, failed) and its message. Exit
// status: 0 recorded and the copy made or there, 1 a store error (message on stderr),
// 2 usage, 3 the copy failed.
#include "Backup.h"
#include "Database.h"
#include "QueryText.h"
#include "StoreError.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: shared_till DIR DAY NUMBER\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QDate day = QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate);
    QDir::setCurrent(dir);
    Store::setDataDirectory(dir);
    try {
        Connection c;
        Transaction t(c);
        Query q(c);
        q.setSql(QueryText::table(QStringLiteral("xstj")));
        q.open();
        q.append();
        q.setField(QStringLiteral("单号"), QString::fromLatin1(argv[3]));
        q.setField(QStringLiteral("收银员"), QStringLiteral("张三"));
        q.post();
        t.commit();
    } catch (const StoreError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const Backup::Result r = Backup::makeDaily(dir, day);
    const char *outcome = "failed";
    switch (r.outcome) {
    case Backup::Outcome::Made:
        outcome = "made";
        break;
    case Backup::Outcome::Existed:
        outcome = "existed";
        break;
    case Backup::Outcome::Busy:
        outcome = "busy";
        break;
    default:
        break;
    }
    std::printf("%s %s\n", outcome, r.message.toUtf8().constData());
    return r.outcome == Backup::Outcome::Failed ? 3 : 0;
}
