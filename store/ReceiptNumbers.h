#pragma once

#include "Clock.h"
#include "Database.h"

#include <QDateTime>
#include <QString>

// Receipt numbers that no two tills make alike. A number the program makes
// is reserved in data.mdb when it is made: no recorded receipt (xstj 单号) and no
// other running till's reservation has it. A number typed by an administrator is
// printed as typed unless a recorded receipt or another till has it (see
// claimReceiptNumber()).

// Reserves the receipt number of this till's next sale: the 14-digit
// "yyyyMMddhhmmss" of `now`, or of the first second after it that is free. The till's
// previous reservation is given back, and reservations more than a day old (of tills
// that ended without giving theirs back) are dropped. Writes in a transaction of its
// own, or in the one open on `connection` (then it is kept only when that one commits).
// Throws StoreError (file replaced, locked, disk full, ...).
QString reserveReceiptNumber(Connection &connection, const QDateTime &now = Clock::now());

// Makes sure of the number a receipt is printed and recorded with, inside the print's
// transaction (open on `connection`) and before the paper: `shown` (the number the
// till's box shows, typed by an administrator or reserved) when no recorded receipt and
// no other till's reservation has it, else (also for an empty box) the number of `now`
// or of the first second after it that is free. That number is reserved for this till
// in the same transaction: a real write to data.mdb, so a file that can no longer be
// written (a file system turned read-only, a full disk) is found before printing.
// Throws StoreError; a read-only file system or a folder that cannot be written says so.
QString claimReceiptNumber(Connection &connection, const QString &shown,
                           const QDateTime &now = Clock::now());

// Gives back this till's reservation (at the end of the program). The number of a
// recorded receipt needs no giving back: xstj holds it.
void releaseReceiptNumbers(Connection &connection);

namespace ReceiptNumbers {
// The id of this running till in the reservations (random, one per process).
QString tillId();
// Reservations older than this are dropped as left by a till that ended.
constexpr qint64 staleSeconds = 24 * 60 * 60;
} // namespace ReceiptNumbers
