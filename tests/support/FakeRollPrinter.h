#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// A network receipt printer for the tests: a TCP listener on 127.0.0.1 (a port of its
// own) that takes each connection as one job and keeps its bytes, as the print
// system's socket backend (socket://host:port, "port 9100") sends them, and closes a
// connection once the sender has finished. A connection that starts with DLE EOT
// (0x10 0x04 n) asks for the printer's status: each DLE EOT n gets its status byte, as
// an ESC/POS printer answers, and nothing of it is a job. Runs on a thread of its own,
// so jobs arrive also while the test waits inside the program.
//
// The faults a shop's printer has can be made, one at a time, and mended (Fault::None).
class FakeRollPrinter {
public:
    enum class Fault {
        None,
        NotListening, // switched off or unplugged: connections are refused by the host
        Refuses,      // takes a connection and closes it at once without reading
        HangsUp,      // closes a job's connection after hangUpAfter bytes
        Stalls,       // takes a job's connection and reads nothing (answers status)
        PaperOut,     // answers DLE EOT with paper end; a job's bytes are not printed
        CoverOpen,    // answers DLE EOT with the cover open; a job's bytes are not printed
    };

    FakeRollPrinter();
    ~FakeRollPrinter();
    FakeRollPrinter(const FakeRollPrinter &) = delete;
    FakeRollPrinter &operator=(const FakeRollPrinter &) = delete;

    bool listening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString uri() const;

    // The jobs received whole so far, oldest first.
    QList<QByteArray> jobs() const;
    // Waits until `count` jobs have arrived (at most `ms`); true when they did.
    bool waitForJobs(int count, int ms = 30000) const;
    void clear();

    void setFault(Fault fault, qsizetype hangUpAfter = 8192);
    // false: DLE EOT gets no answer (a printer that does not speak of its state).
    void setAnswersStatus(bool answers) { answersStatus_ = answers; }
    // Connections that asked for the status, and jobs broken off by HangsUp (what
    // arrived of them), oldest first.
    int statusQueries() const { return statusQueries_; }
    QList<QByteArray> brokenJobs() const;
    // Drawer pulses (ESC p) in everything the printer got, whole or broken off.
    int drawerPulses() const;

private:
    void serve();
    void serveConnection(int connection);
    bool listen();

    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<qsizetype> hangUpAfter_{8192};
    std::atomic<bool> answersStatus_{true};
    std::atomic<int> statusQueries_{0};
    std::atomic<int> turns_{0}; // rounds of the serving loop
    QList<QByteArray> broken_;
    mutable std::mutex mutex_;
    QList<QByteArray> jobs_;
    std::thread thread_;
};

// A raw queue of the print system ("lpadmin -p NAME -E -v URI -m raw") for as long as
// the object lives; removed with its jobs at the end. Needs a running print system and
// the right to add queues (root); `error()` says why not otherwise.
class RawQueue {
public:
    RawQueue(const QString &name, const QString &uri);
    ~RawQueue();
    RawQueue(const RawQueue &) = delete;
    RawQueue &operator=(const RawQueue &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString name() const { return name_; }

    void pause() const;  // cupsdisable: the queue's state "stopped"
    void resume() const; // cupsenable
    void reject() const; // cupsreject
    void accept() const; // cupsaccept
    // Jobs of the queue not yet done (lpstat -o): a job left there prints later by itself.
    QString pendingJobs() const;
    // Waits until the queue has no job left (at most `ms`).
    bool waitForIdle(int ms = 30000) const;

    // Why raw queues cannot be made here (empty when they can): not root, or no print
    // system running.
    static QString unavailable();

private:
    QString name_;
    QString error_;
};

// Runs a program, returns its output and error text (and "<timeout>" when it hangs).
QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr);

// Jobs of a print queue not yet done (lpstat -o): a job left there prints later by itself.
QString pendingJobsOf(const QString &queue);
// Waits until a print queue has no job left (at most `ms`); true when it has none. A job
// stays listed until its backend has finished, so after this a printed file is whole.
bool waitForQueueIdle(const QString &queue, int ms = 30000);
