#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What a thermal roll printer on the network says of itself. An ESC/POS printer answers
// DLE EOT n (0x10 0x04 n) with one status byte at once, also while a job waits, on the
// same port it prints from (socket://host:9100). The program asks it on a connection of
// its own before a receipt goes to the print system, and closes it again before the
// print system connects: many such printers take one connection at a time.
namespace PrinterStatus {

// The printer's word on the faults that stop a receipt.
struct Status {
    bool offline = false;   // DLE EOT 1, bit 3
    bool coverOpen = false; // DLE EOT 2, bit 2
    bool paperOut = false;  // DLE EOT 2 bit 5 (stopped at paper end) or DLE EOT 4 bits 5-6
    bool paperLow = false;  // DLE EOT 4, bits 2-3: the roll nearly used up (prints on)
    bool error = false;     // DLE EOT 2, bit 6: another fault (a jammed cutter, overheating)
    bool operator==(const Status &) const = default;
};

// The status of the answers to DLE EOT 1, 2 and 4 (a missing answer: nothing said).
// An answer is a status byte only when its fixed bits are right (bit 1 and bit 4 set,
// bits 0 and 7 clear); anything else is no answer.
Status decode(std::optional<char> printer, std::optional<char> offlineCause,
              std::optional<char> paper);

// What is wrong with a printer whose status stops printing, as it follows the printer's
// name in a message ("缺纸，请装上纸卷后再打印"); empty when nothing stops it.
QString fault(const Status &status);

// The host and port of a queue's device address when it is a network roll printer
// ("socket://host:port", the port 9100 when it has none); false for any other.
bool networkPrinter(const QString &deviceUri, QString *host, quint16 *port);

// The outcome of asking.
struct Answer {
    bool reached = false;  // a connection was made
    bool answered = false; // the printer answered DLE EOT 1
    bool hungUp = false;   // it closed the connection instead of answering
    Status status;
};

// Connects to the printer (at most `connectMs`), asks DLE EOT 1, 2 and 4 (each answer
// waited for at most `answerMs`; without an answer to the first nothing more is asked)
// and closes the connection.
Answer ask(const QString &host, quint16 port, int connectMs = 1500, int answerMs = 400);

} // namespace PrinterStatus
