#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A queue of the print system (CUPS) that receipts go to. Qt hands its jobs to the
// print system without looking at the answer, so a stopped print service or a paused
// queue lost the receipt while the sale was recorded as printed. Jobs go through
// here instead, and every refusal is a PrintError.
namespace PrintQueue {

// A queue that takes and prints jobs now.
struct Destination {
    QString printer; // "queue" or "queue/instance", as lpstat names it
    // A queue without a driver ("lpadmin … -m raw"): the printer gets the job's bytes
    // as they are, so it must be sent in the printer's own language.
    bool raw = false;
    QString deviceUri; // where the print system sends the jobs ("socket://host:9100", …)
};

// The queue of that name, or the system's default queue when the name is empty
// (PRINTER, LPDEST, the user's and the system's default, as lp would choose), once it
// is known to take and print jobs now. Throws PrintError when there is no such queue
// (no default printer) or the print system does not answer, and when the queue
// refuses jobs or is paused, when its state says the printer is offline, and when a job
// of this program's user is still unfinished there (the receipt would wait behind it).
// A print service that does not answer is named as such ("打印服务没有运行…").
Destination ready(const QString &queue = QString());

// Whether the queue of that name (the system's default when empty) has no driver: true
// for a raw queue, false for one with a driver, nothing when the print system does not
// know the queue or does not answer.
std::optional<bool> rawQueue(const QString &queue);

// The queues the print system knows, by name ("queue" or "queue/instance"), and the
// name of the system's default among them (empty when there is none). An empty list
// when the print system does not answer.
QStringList queues(QString *defaultQueue = nullptr);

// How long a job may take from the moment the print system has it until it reports it
// completed: a base for the print system to start the job and connect to the printer,
// and the time the bytes need on a slow roll printer (50 mm of paper a second, 384
// bytes a millimetre on a 58 mm line, 576 on an 80 mm one: about 19 KB a second; 16 KB
// are counted). A receipt of 40 KB: 7.5 s. Measured on the test printer through the
// print system: a job of a receipt completes in 0.1-0.5 s.
constexpr int jobLimitBaseMs = 5000;
constexpr int jobLimitBytesPerSecond = 16 * 1024;
int jobLimitMs(qsizetype bytes);

// Sends a PDF document as one job of one copy, on paper of the given media
// ("Custom.58x108mm" or a name the printer knows). The document goes to the print
// system from memory: no file with the customer's receipt is left anywhere. The job is
// followed until the print system reports it completed, that is, the printer has all
// of it. Throws PrintError when the print system refuses it, and when the job does not
// complete: the queue paused, the printer unreachable, out of paper or its cover open
// (as the print system reports it), the connection broken off half way, or not done
// within jobLimitMs(). The job is then cancelled, so that it does not come out later on
// its own.
void submit(const QString &printer, const QByteArray &pdf, const QString &title,
            const QString &media);

// Sends bytes in the printer's own language as one job, unfiltered
// (application/vnd.cups-raw): for a raw queue, or any queue when the program speaks
// the printer's language itself. A network printer (socket://) is first asked for its
// own state (PrinterStatus): one that cannot be reached, is out of paper or has its
// cover open gets no job. Then the same as submit().
void submitRaw(const QString &printer, const QByteArray &data, const QString &title);

// Tests only: runs after a receipt is rendered and before it is sent, the moment a
// print system may go away in the middle of printing. Empty: nothing.
void setBeforeSubmit(std::function<void()> hook);
void beforeSubmit();

// Benchmarks and tests: the print system replaced by a function that takes every job
// as the print system would get it. ready() then asks no print system: it answers with
// the queue asked for (or "handover") as a queue with a driver. Empty: the print system.
struct Job {
    QString printer;
    QByteArray format; // "application/pdf" or "application/vnd.cups-raw"
    QByteArray data;
    QString title;
};
void setHandover(std::function<void(const Job &)> handover);

} // namespace PrintQueue
