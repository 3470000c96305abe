#include "PrintQueue.h"

#include "PrintError.h"

#include <QFile>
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

// Paused while the job went in: it would wait there and print some time later, after
// the cashier printed the sale again. The job is cancelled.
void cancelWhenPaused(const QString &printer, int job) {
    const Dest now = namedDest(printer);
    // No answer: the print system went away after it took the job. It keeps the job
    // and prints it once it runs again, so the receipt counts as printed.
    if (now && paused(now)) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queueName(printer).constData(), job, 0);
        throw PrintError(QStringLiteral("打印失败：打印机“%1”已暂停").arg(printer));
    }
}

} // namespace

namespace PrintQueue {

Destination ready(const QString &queue) {
    if (handoverFunction())
        return {queue.isEmpty() ? QStringLiteral("handover") : queue, false};
    // The default: PRINTER, LPDEST, the user's and the system's default, as lp would
    // choose.
    const Dest d = queue.isEmpty() ? Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr))
                                   : namedDest(queue);
    if (!d) {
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
        throw PrintError(QStringLiteral("打印失败：打印机“%1”已暂停").arg(printer));
    return {printer, rawQueue(d)};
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

namespace {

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
    cancelWhenPaused(printer, job);
}

} // namespace

void submit(const QString &printer, const QByteArray &pdf, const QString &title,
            const QString &media) {
    submitDocument(printer, pdf, "application/pdf", title, media);
}

void submitRaw(const QString &printer, const QByteArray &data, const QString &title) {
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
