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
// The copy shows of the customer what the receipt showed: the variant recorded with
// it (dyys). The lines keep the customer and phone typed for the sale also when the
// receipt showed neither (a phone left in the box by an earlier customer), so a
// receipt recorded without its variant shows the customer, the phone, only where the
// lines hold one and the main window's switch asks for it.
//
// Nothing is written: no record, no receipt number, no cash drawer.
class ReceiptCopy {
public:
    // The main window's switches: the customer, the phone on the receipt.
    struct Switches {
        bool customer = false;
        bool phone = false;
    };

    // Reads the receipt and lays the copy out on that width, in the variant recorded
    // with it, else as `switches` and its lines allow (see above). Throws PrintError
    // when no receipt has the number (the first receipt row of the number counts when
    // several have it, and the first variant row), StoreError when the records cannot
    // be read.
    ReceiptCopy(const QString &number, ReceiptWidth width, Switches switches,
                const QDateTime &printedAt = Clock::now());
    // The same with the switches that print that variant.
    ReceiptCopy(const QString &number, ReceiptWidth width, ReceiptVariant switches,
                const QDateTime &printedAt = Clock::now());
    ~ReceiptCopy();
    ReceiptCopy(const ReceiptCopy &) = delete;
    ReceiptCopy &operator=(const ReceiptCopy &) = delete;

    ReceiptReport &report() { return *report_; }
    // The variant the copy is laid out in.
    ReceiptVariant variant() const { return variant_; }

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
    Query shown_{connection_};   // dyys: the variant it was printed in
    ReceiptVariant variant_ = ReceiptVariant::Plain;
    std::unique_ptr<ReceiptReport> report_;
};
