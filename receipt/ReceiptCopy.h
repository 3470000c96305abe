#pragma once

#include "Clock.h"
#include "Database.h"
#include "ReceiptLayout.h"

#include <QDateTime>
#include <QString>
#include <memory>

// A copy of a recorded receipt (重打小票), printed again from the records: the receipt
// row of its number (xstj) gives the cashier, the time and the totals, its lines
// (xsmx) the lines in their recorded order and the customer and phone, and the print
// content as it is now the shop name and the remarks. Paid and change were never
// recorded and print empty. A line "重打 yyyy-mm-dd hh:mm:ss" under the shop name (the
// time of the copy) tells it from the receipt the customer got.
//
// Nothing is written: no record, no receipt number, no cash drawer.
class ReceiptCopy {
public:
    // Reads the receipt and lays the copy out as the variant of that width. Throws
    // PrintError when no receipt has the number (the first receipt row of the number
    // counts when several have it), StoreError when the records cannot be read.
    ReceiptCopy(const QString &number, ReceiptWidth width, ReceiptVariant variant,
                const QDateTime &printedAt = Clock::now());
    ~ReceiptCopy();
    ReceiptCopy(const ReceiptCopy &) = delete;
    ReceiptCopy &operator=(const ReceiptCopy &) = delete;

    ReceiptReport &report() { return *report_; }

    // One print job of one copy on the receipt printer, as a receipt prints
    // (Report::BandedReport::print()). Throws PrintError.
    void print();

    // The text of the copy line for a copy made at that time.
    static QString copyLineText(const QDateTime &printedAt);

private:
    Connection connection_;
    Query receipt_{connection_}; // xstj: the receipt row
    Query lines_{connection_};   // xsmx: its lines
    Query content_{connection_}; // dynr: shop name and remarks
    std::unique_ptr<ReceiptReport> report_;
};
