#include "PrintQueue.h"

#include "PrintError.h"
#include "PrinterStatus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cups/cups.h>
#include <memory>

namespace {

struct DestFree {
    void operator()(cups_dest_t *d) const { cupsFreeDests(1, d); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct Options {
    int count = 0;
    cups_option_t *list = nullptr;
    Options() = default;
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    ~Options() { cupsFreeOptions(count, list); }
    void add(const char *name, const QByteArray &value) {
        count = cupsAddOption(name, value.constData(), count, &list);
    }
};

QString lastError() {
    return QString::fromUtf8(cupsLastErrorString());
}

QByteArray queueName(const QString &printer) {
    return printer.section(QLatin1Char('/'), 0, 0).toUtf8();
}

QByteArray instanceName(const QString &printer) {
    return printer.section(QLatin1Char('/'), 1).toUtf8();
}

QString option(const Dest &d, const char *name) {
    return QString::fromUtf8(cupsGetOption(name, d->num_options, d->options));
}

bool paused(const Dest &d) {
    return option(d, "printer-state") == QLatin1String("5"); // IPP_PSTATE_STOPPED
}

// What the print system calls a queue made with "-m raw": it has no driver.
bool rawQueue(const Dest &d) {
    return option(d, "printer-make-and-model") == QLatin1String("Local Raw Printer");
}

Dest namedDest(const QString &printer) {
    const QByteArray name = queueName(printer);
    const QByteArray instance = instanceName(printer);
    return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                 instance.isEmpty() ? nullptr : instance.constData()));
}

std::function<void()> &hook() {
    static std::function<void()> h;
    return h;
}

std::function<void(const PrintQueue::Job &)> &handoverFunction() {
    static std::function<void(const PrintQueue::Job &)> h;
    return h;
}

QString refusal(const QString &printer) {
    return QStringLiteral("打印失败：打印机“%1”拒绝了打印任务（%2）").arg(printer, lastError());
}

QString failure(const QString &printer, const QString &cause) {
    return QStringLiteral("打印失败：打印机“%1”%2").arg(printer, cause);
}

const QString unreachable =
    QStringLiteral("没有连接或没有开机，请检查打印机的电源和网线（或数据线）");
const QString pausedText = QStringLiteral("已暂停");

// No answer from the print system. A server address on a folder that does not exist
// is no print system at all; any other that does not answer is a stopped service.
QString noAnswer() {
    const QString server = QString::fromUtf8(cupsServer());
    if (server.startsWith(QLatin1Char('/')) && !QFileInfo(server).absoluteDir().exists())
        return QStringLiteral("打印失败：没有可用的打印机");
    return QStringLiteral("打印失败：打印服务没有运行，请启动打印服务（CUPS）后再打印");
}

struct HttpClose {
    void operator()(http_t *h) const { httpClose(h); }
};

// Whether the print service is gone: the last request found no service, or a new
// connection to it is refused.
bool serviceGone() {
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return true;
    const std::unique_ptr<http_t, HttpClose> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 3000, nullptr));
    return !http;
}

struct IppFree {
    void operator()(ipp_t *p) const { ippDelete(p); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

QStringList keywords(ipp_t *response, const char *name) {
    QStringList list;
    ipp_attribute_t *a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    for (int i = 0; a && i < ippGetCount(a); ++i)
        list << QString::fromUtf8(ippGetString(a, i, nullptr));
    return list;
}

// One state: the job's or its printer's, as the print system tells it now.
struct State {
    bool answered = false;
    int state = 0;
    QStringList reasons;
    QString message;
};

State ask(ipp_op_t operation, const char *uriName, const QByteArray &uri,
          std::initializer_list<const char *> attributes) {
    ipp_t *request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(attributes.size()), nullptr, attributes.begin());
    const Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    State s;
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return s;
    s.answered = true;
    const bool job = operation == IPP_OP_GET_JOB_ATTRIBUTES;
    s.state = ippGetInteger(
        ippFindAttribute(response.get(), job ? "job-state" : "printer-state", IPP_TAG_ENUM), 0);
    s.reasons = keywords(response.get(), job ? "job-state-reasons" : "printer-state-reasons");
    s.message = QString::fromUtf8(ippGetString(
        ippFindAttribute(response.get(),
                         job ? "job-printer-state-message" : "printer-state-message", IPP_TAG_TEXT),
        0, nullptr));
    return s;
}

State jobState(int job) {
    return ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri",
               QByteArray("ipp://localhost/jobs/") + QByteArray::number(job),
               {"job-state", "job-state-reasons", "job-printer-state-message"});
}

State printerState(const QString &printer) {
    return ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri",
               QByteArray("ipp://localhost/printers/") + queueName(printer),
               {"printer-state", "printer-state-reasons", "printer-state-message"});
}

bool hasReason(const QStringList &reasons, const char *prefix) {
    for (const QString &r : reasons) {
        if (r.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// The cause a printer's state reasons name, empty when they name none that stops a job.
// A reason ending in "-report" is only a remark, except that the printer is offline.
QString causeOfReasons(const QStringList &reasons) {
    PrinterStatus::Status status;
    status.paperOut = hasReason(reasons, "media-empty") || hasReason(reasons, "media-needed");
    status.coverOpen = hasReason(reasons, "cover-open") || hasReason(reasons, "door-open");
    if (status.paperOut || status.coverOpen)
        return PrinterStatus::fault(status);
    if (hasReason(reasons, "offline") || hasReason(reasons, "shutdown") ||
        hasReason(reasons, "timed-out"))
        return unreachable;
    if (hasReason(reasons, "paused"))
        return pausedText;
    return {};
}

// Jobs of this program's user on the queue that the print system has not finished.
int unfinishedJobs(const QString &printer) {
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queueName(printer).constData(), 1,
                                   CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return std::max(count, 0);
}

void cancel(const QString &printer, int job) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queueName(printer).constData(), job, 0);
}

// Follows a job until the print system reports it completed: then the printer has all
// of it. Anything else (the printer gone or stopped, the job held for a retry or not
// done in time) cancels it, so that it does not come out later on its own, and is a
// PrintError naming the cause.
void watch(const QString &printer, int job, qsizetype bytes) {
    const int limit = PrintQueue::jobLimitMs(bytes);
    QElapsedTimer elapsed;
    elapsed.start();
    bool started = false;
    const auto fail = [&](const QString &cause) {
        cancel(printer, job);
        throw PrintError(failure(printer, cause));
    };
    for (;;) {
        const State j = jobState(job);
        if (!j.answered) {
            // The print system went away after it took the job: it keeps the job and
            // prints it once it runs again, which nobody can tell now.
            if (serviceGone())
                throw PrintError(QStringLiteral(
                    "打印失败：打印服务停止了，小票可能没有打出，也可能在打印服务再次运行后打出"));
            throw PrintError(refusal(printer));
        }
        if (j.state == IPP_JSTATE_COMPLETED)
            return;
        const State p = printerState(printer);
        const QString cause = causeOfReasons(p.reasons);
        if (j.state == IPP_JSTATE_CANCELED || j.state == IPP_JSTATE_ABORTED)
            throw PrintError(failure(
                printer,
                cause.isEmpty() ? QStringLiteral("没有打完小票（%1）").arg(j.message) : cause));
        if (p.state == IPP_PSTATE_STOPPED)
            fail(cause.isEmpty() ? QStringLiteral("出错停止了（%1）").arg(p.message) : cause);
        if (!cause.isEmpty())
            fail(cause);
        if (j.state == IPP_JSTATE_PROCESSING)
            started = true;
        // Held for a later try: the connection failed or broke off half way.
        if (j.state == IPP_JSTATE_HELD || j.state == IPP_JSTATE_STOPPED ||
            (started && j.state == IPP_JSTATE_PENDING))
            fail(QStringLiteral(
                "没有收完小票：打印中连接断开了，请检查打印机和网线（或数据线）后再打印"));
        if (elapsed.elapsed() > limit)
            fail(QStringLiteral("在 %1 秒内没有收完小票：打印机没有连接、没有开机、缺纸或卡纸，"
                                "请检查打印机后再打印")
                     .arg(limit / 1000.0, 0, 'f', 1));
        QThread::msleep(40);
    }
}

} // namespace

namespace PrintQueue {

Destination ready(const QString &queue) {
    if (handoverFunction())
        return {queue.isEmpty() ? QStringLiteral("handover") : queue, false, QString()};
    // The default: PRINTER, LPDEST, the user's and the system's default, as lp would
    // choose.
    const Dest d = queue.isEmpty() ? Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr))
                                   : namedDest(queue);
    if (!d) {
        if (serviceGone()) // asked before anything else: no service is no printer either
            throw PrintError(noAnswer());
        if (queue.isEmpty() || cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            throw PrintError(QStringLiteral("打印失败：没有可用的打印机"));
        throw PrintError(QStringLiteral("打印失败：没有打印机“%1”").arg(queue));
    }
    QString printer = QString::fromUtf8(d->name);
    if (d->instance)
        printer += QLatin1Char('/') + QString::fromUtf8(d->instance);
    if (option(d, "printer-is-accepting-jobs") == QLatin1String("false"))
        throw PrintError(QStringLiteral("打印失败：打印机“%1”不接受打印任务").arg(printer));
    if (paused(d))
        throw PrintError(failure(printer, pausedText));
    const QStringList reasons = option(d, "printer-state-reasons").split(QLatin1Char(','));
    if (hasReason(reasons, "offline"))
        throw PrintError(failure(printer, unreachable));
    // A job of this program still waiting there: the receipt would queue behind it and
    // come out whenever that one does.
    if (unfinishedJobs(printer) > 0)
        throw PrintError(failure(
            printer, QStringLiteral("还有没有打完的打印任务，请先检查打印机或取消那个任务")));
    return {printer, rawQueue(d), option(d, "device-uri")};
}

std::optional<bool> rawQueue(const QString &queue) {
    if (handoverFunction())
        return false;
    const Dest d = queue.isEmpty() ? Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr))
                                   : namedDest(queue);
    if (!d)
        return std::nullopt;
    return ::rawQueue(d);
}

QStringList queues(QString *defaultQueue) {
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    if (defaultQueue)
        defaultQueue->clear();
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        names << name;
        if (dests[i].is_default && defaultQueue)
            *defaultQueue = name;
    }
    cupsFreeDests(count, dests);
    return names;
}

int jobLimitMs(qsizetype bytes) {
    return int(jobLimitBaseMs + bytes * 1000 / jobLimitBytesPerSecond);
}

namespace {

// A network roll printer is asked for its own state before its job: paper out or the
// cover open stop the sale before anything is sent; no connection at all means that it
// is switched off or not plugged in. A printer that does not answer is left to the
// watch of the job.
void askPrinter(const QString &printer) {
    const Dest d = namedDest(printer);
    QString host;
    quint16 port = 0;
    if (!d || !PrinterStatus::networkPrinter(option(d, "device-uri"), &host, &port))
        return;
    const PrinterStatus::Answer answer = PrinterStatus::ask(host, port);
    if (!answer.reached)
        throw PrintError(failure(printer, unreachable));
    // Taken and closed at once: the printer serves another computer or is not ready.
    if (answer.hungUp)
        throw PrintError(
            failure(printer, QStringLiteral("拒绝了连接（可能正被另一台电脑使用或没有准备好），"
                                            "请检查打印机，必要时关掉再打开")));
    const QString fault = PrinterStatus::fault(answer.status);
    if (!fault.isEmpty())
        throw PrintError(failure(printer, fault));
}

// One job of one document, streamed to the print system. A job whose document did not
// arrive whole is cancelled, so that nothing waits in the queue.
void submitDocument(const QString &printer, const QByteArray &data, const char *format,
                    const QString &title, const QString &media) {
    if (handoverFunction()) {
        handoverFunction()({printer, QByteArray(format), data, title});
        return;
    }
    const QByteArray name = queueName(printer);
    const QByteArray titleText = title.toUtf8();
    Options options;
    if (!media.isEmpty())
        options.add("media", media.toUtf8());
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), titleText.constData(),
                                  options.count, options.list);
    if (job == 0)
        throw PrintError(refusal(printer));
    const bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job,
                                        titleText.constData(), format, 1) == HTTP_STATUS_CONTINUE &&
                      cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(),
                                           size_t(data.size())) == HTTP_STATUS_CONTINUE;
    // The document is finished also after a failed write: the request must end before
    // the job can be cancelled on the same connection.
    const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) == IPP_STATUS_OK;
    if (!sent || !finished) {
        const QString message = refusal(printer);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw PrintError(message);
    }
    watch(printer, job, data.size());
}

} // namespace

void submit(const QString &printer, const QByteArray &pdf, const QString &title,
            const QString &media) {
    submitDocument(printer, pdf, "application/pdf", title, media);
}

void submitRaw(const QString &printer, const QByteArray &data, const QString &title) {
    if (!handoverFunction())
        askPrinter(printer);
    submitDocument(printer, data, CUPS_FORMAT_RAW, title, QString());
}

void setBeforeSubmit(std::function<void()> h) {
    hook() = std::move(h);
}

void beforeSubmit() {
    if (hook())
        hook()();
}

void setHandover(std::function<void(const Job &)> handover) {
    handoverFunction() = std::move(handover);
}

} // namespace PrintQueue
