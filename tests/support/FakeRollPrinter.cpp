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
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // a free port of its own
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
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

void FakeRollPrinter::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        QByteArray job;
        char buffer[65536];
        for (;;) {
            pollfd c{connection, POLLIN, 0};
            const int ready = ::poll(&c, 1, 50);
            if (ready == 0) {
                if (stop_)
                    break;
                continue;
            }
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break; // the sender finished (or went away)
            job.append(buffer, n);
        }
        ::close(connection);
        if (!job.isEmpty()) {
            const std::lock_guard lock(mutex_);
            jobs_.append(job);
        }
    }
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
