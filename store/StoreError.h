#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

// Any failure of the data layer: opening data.mdb, a statement, a write, a value
// that does not fit its column. what() is the UTF-8 message for the error box; kind()
// says what went wrong, for code that acts on it.
class StoreError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        Other,
        Missing,    // the database (data.mdb) is not where it was
        Locked,     // another program held it longer than Store::busyTimeoutMs
        Damaged,    // it does not read as a database of this program
        DiskFull,   // no room left for a write
        ReadOnly,   // it, or its folder, cannot be written
        Replaced,   // replaced or overwritten while the program ran: no longer written
        Constraint, // a write broke a rule of the database (a key taken twice, a trigger)
        BadValue,   // a value that does not fit its column
        CannotOpen, // the database, or its journal beside it, cannot be opened
        Disk,       // a read or a write of the disk failed
        Settled,    // an earlier commit found done after all: what the lists hold is stale
    };

    explicit StoreError(const QString &message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString()), kind_(kind) {}
    QString message() const { return QString::fromUtf8(what()); }
    Kind kind() const { return kind_; }

    // An error of `kind` as the cashier reads it: what it means and what to do, in
    // Chinese, with the engine's own message `own` after it. A kind without such a
    // text (Other, and the kinds whose messages are made where they happen) gives `own`
    // alone.
    static StoreError of(Kind kind, const QString &own);

private:
    Kind kind_;
};
