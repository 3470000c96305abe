// Makes the daily copy of the data.mdb in DIR for DAY (yyyy-MM-dd), or with FOLDER a
// copy on request into FOLDER made at noon of DAY, and kills itself (SIGKILL, no
// clean-up, as when the power goes) once the copy has reached FRACTION of the pages: 0
// at the first step, 1 with every page copied but before the check.
//
//   backup_driver DIR DAY FRACTION [FOLDER]
//
// Exit status: 0 when the copy ended before the kill (it should not), 2 usage.
#include "Backup.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fputs("usage: backup_driver DIR DAY FRACTION [FOLDER]\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QDate day = QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate);
    const double fraction = QByteArray(argv[3]).toDouble();
    const auto killAt = [fraction](std::int64_t done, std::int64_t total) {
        if (double(done) >= fraction * double(total))
            std::raise(SIGKILL);
        return true;
    };
    const Backup::Result r = argc == 5 ? Backup::makeCopy(dir, QString::fromLocal8Bit(argv[4]),
                                                          QDateTime(day, QTime(12, 0)), killAt)
                                       : Backup::makeDaily(dir, day, killAt);
    std::fprintf(stderr, "backup_driver: ended with outcome %d: %s\n", int(r.outcome),
                 r.message.toUtf8().constData());
    return 0;
}
