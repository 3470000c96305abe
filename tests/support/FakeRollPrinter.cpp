#include "FakeRollPrinter.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeRollPrinter::FakeRollPrinter() {
    if (!listen())
        return;
    thread_ = std::thread([this] { serve(); });
}

// Listens on 127.0.0.1, on the port it had before (or a free one the first time).
bool FakeRollPrinter::listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return false;
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A printer's small buffer: the sender can get no further ahead of what it reads
    // than the kernel's buffers on both sides hold (not the megabytes of loopback).
    const int buffer = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_); // 0 the first time: a free port of its own
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

FakeRollPrinter::~FakeRollPrinter() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

QString FakeRollPrinter::uri() const {
    return QStringLiteral("socket://127.0.0.1:%1").arg(port_);
}

void FakeRollPrinter::setFault(Fault fault, qsizetype hangUpAfter) {
    hangUpAfter_ = hangUpAfter;
    fault_ = fault;
    // Switching off or on takes effect at the top of the serving loop: waited for.
    const int turn = turns_;
    const QDeadlineTimer deadline(1000);
    while (turns_ - turn < 2 && !deadline.hasExpired() && thread_.joinable())
        QThread::msleep(5);
}

void FakeRollPrinter::serve() {
    while (!stop_) {
        ++turns_;
        // Switched off: the port is closed, a connection is refused by the host.
        const bool off = fault_ == Fault::NotListening;
        if (off && listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        } else if (!off && listener_ < 0 && !listen()) {
            QThread::msleep(50);
            continue;
        }
        if (listener_ < 0) {
            QThread::msleep(20);
            continue;
        }
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serveConnection(connection);
        ::close(connection);
    }
}

namespace {

// The status byte answering DLE EOT n under a fault: bit 1 and bit 4 always set.
char statusByte(char n, FakeRollPrinter::Fault fault) {
    using F = FakeRollPrinter::Fault;
    const bool paper = fault == F::PaperOut;
    const bool cover = fault == F::CoverOpen;
    switch (n) {
    case 1: // printer: bit 3 offline
        return char(0x12 | (paper || cover ? 0x08 : 0));
    case 2: // offline cause: bit 2 cover open, bit 5 stopped at paper end
        return char(0x12 | (cover ? 0x04 : 0) | (paper ? 0x20 : 0));
    case 4: // roll sensor: bits 5 and 6 paper end
        return char(0x12 | (paper ? 0x60 : 0));
    default:
        return char(0x12);
    }
}

} // namespace

void FakeRollPrinter::serveConnection(int connection) {
    if (fault_ == Fault::Refuses)
        return;
    // What the connection is for, from its first two bytes, left to be read.
    char first[2] = {};
    for (;;) {
        pollfd c{connection, POLLIN, 0};
        if (::poll(&c, 1, 50) == 0) {
            if (stop_)
                return;
            continue;
        }
        const ssize_t n = ::recv(connection, first, sizeof first, MSG_PEEK);
        if (n <= 0)
            return;
        if (n == 2 || first[0] != 0x10)
            break;
        QThread::msleep(5);
    }
    const bool status = first[0] == 0x10 && first[1] == 0x04;
    if (status)
        ++statusQueries_;
    else if (fault_ == Fault::Stalls) {
        // Reads nothing while stalled; what waited is lost once it is mended, as on a
        // printer switched off and on again.
        while (fault_ == Fault::Stalls && !stop_)
            QThread::msleep(20);
        return;
    }
    QByteArray job;
    char buffer[65536];
    for (;;) {
        pollfd c{connection, POLLIN, 0};
        if (::poll(&c, 1, 50) == 0) {
            if (stop_)
                break;
            continue;
        }
        qsizetype room = sizeof buffer;
        if (fault_ == Fault::HangsUp && !status)
            room = std::min(room, hangUpAfter_ - job.size());
        const ssize_t n = ::read(connection, buffer, size_t(std::max<qsizetype>(room, 1)));
        if (n <= 0)
            break; // the sender finished (or went away)
        job.append(buffer, n);
        if (status) {
            // Each DLE EOT n answered; the bytes are no job.
            while (job.size() >= 3 && job.startsWith("\x10\x04")) {
                const char answer = statusByte(job.at(2), fault_);
                if (answersStatus_)
                    ::send(connection, &answer, 1, MSG_NOSIGNAL);
                job.remove(0, 3);
            }
            continue;
        }
        if (fault_ == Fault::HangsUp && job.size() >= hangUpAfter_) {
            const std::lock_guard lock(mutex_);
            broken_.append(job);
            return;
        }
    }
    if (status || job.isEmpty() || fault_ == Fault::PaperOut || fault_ == Fault::CoverOpen)
        return;
    const std::lock_guard lock(mutex_);
    jobs_.append(job);
}

QList<QByteArray> FakeRollPrinter::brokenJobs() const {
    const std::lock_guard lock(mutex_);
    return broken_;
}

int FakeRollPrinter::drawerPulses() const {
    const std::lock_guard lock(mutex_);
    int pulses = 0;
    for (const QList<QByteArray> *list : {&jobs_, &broken_}) {
        for (const QByteArray &job : *list)
            pulses += int(job.count(QByteArray("\x1bp\x00\x19\xfa", 5)));
    }
    return pulses;
}

QList<QByteArray> FakeRollPrinter::jobs() const {
    const std::lock_guard lock(mutex_);
    return jobs_;
}

bool FakeRollPrinter::waitForJobs(int count, int ms) const {
    const QDeadlineTimer deadline(ms);
    while (jobs().size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void FakeRollPrinter::clear() {
    const std::lock_guard lock(mutex_);
    jobs_.clear();
    broken_.clear();
}

QString runTool(const QString &program, const QStringList &arguments, int *exitCode) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        if (exitCode)
            *exitCode = -1;
        return QStringLiteral("<timeout>");
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QString RawQueue::unavailable() {
    if (::geteuid() != 0)
        return QStringLiteral("making print queues needs root");
    if (!runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")})
             .contains(QLatin1String("is running")))
        return QStringLiteral("no print system running (scripts/start-cups)");
    return {};
}

RawQueue::RawQueue(const QString &name, const QString &uri) : name_(name) {
    error_ = unavailable();
    if (!error_.isEmpty())
        return;
    int code = 0;
    // CUPS 2.4 still makes raw queues; it warns that they are deprecated.
    const QString out =
        runTool(QStringLiteral("lpadmin"),
                {QStringLiteral("-p"), name_, QStringLiteral("-E"), QStringLiteral("-v"), uri,
                 QStringLiteral("-m"), QStringLiteral("raw")},
                &code);
    if (code != 0)
        error_ = QStringLiteral("lpadmin failed: %1").arg(out);
}

RawQueue::~RawQueue() {
    if (!ok())
        return;
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), name_});
    runTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name_});
}

void RawQueue::pause() const {
    runTool(QStringLiteral("cupsdisable"), {name_});
}

void RawQueue::resume() const {
    runTool(QStringLiteral("cupsenable"), {name_});
}

void RawQueue::reject() const {
    runTool(QStringLiteral("cupsreject"), {name_});
}

void RawQueue::accept() const {
    runTool(QStringLiteral("cupsaccept"), {name_});
}

QString RawQueue::pendingJobs() const {
    return pendingJobsOf(name_);
}

bool RawQueue::waitForIdle(int ms) const {
    return waitForQueueIdle(name_, ms);
}

QString pendingJobsOf(const QString &queue) {
    return runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).trimmed();
}

bool waitForQueueIdle(const QString &queue, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!pendingJobsOf(queue).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}
