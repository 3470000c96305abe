#pragma once

#include "Database.h"

#include <QString>

// Checks of the current sale before a line is written and before the receipt is
// printed: what would fail when the sale is recorded is found before the
// paper comes out. None of them writes anything.

// The numbers of one line of the current sale, as the entry line holds them (单价,
// 数量, 金额, 折后).
struct SaleLine {
    QString price;
    QString quantity;
    QString amount;
    QString discounted;
};

// Before adding a line (replacedRow < 0) or changing line `replacedRow` (0-based) of
// the current sale held by `lines` (an open query on xsxx): throws ConversionError,
// with a message for the cashier, when a number of the line is no number or one the
// totals cannot hold (see FixedSum), or when a total of the sale (数量, 金额, 折后) with
// the line would leave that range. Empty texts are no number and are skipped (as an
// empty field stays empty in the store).
void checkLineFits(Query &lines, const SaleLine &line, int replacedRow = -1);

// The sale's totals as the labels show them; throws ConversionError as above when a
// line or a total of the current sale does not fit (also lines written before the
// check existed).
void checkSaleFits(Query &lines);

// The receipt row of a sale as the print action records it in xstj, the customer
// fields each of its line rows in xsmx gets, and what the printed receipt showed of
// them (its row in dyys).
struct ReceiptRecord {
    QString number;     // 单号
    QString time;       // 时间
    QString quantity;   // 数量 (the total label)
    QString amount;     // 金额
    QString discounted; // 折后
    QString cashier;    // 收银员
    QString customer;   // 客户 of every line row
    QString phone;      // 电话 of every line row
    // The variant printed: the receipt showed the customer, the phone. The lines keep
    // both whatever was printed; a copy of the receipt shows only these.
    bool showedCustomer = false;
    bool showedPhone = false;
};

// Before printing, with a Transaction open on `connection` (its BEGIN IMMEDIATE holds
// the write lock until it commits, after the records are written): the file is in
// place and the one opened, there is room on the disk for the records, every text of
// the receipt row and of each line row (the lines of `lines`, an open query on xsxx)
// fits its column, every number is one the store takes, and every line and total fits
// the totals' range. Throws StoreError or ConversionError with the message for the
// cashier; nothing is read from the user or written.
void checkBeforePrinting(Connection &connection, Query &lines, const ReceiptRecord &receipt);

// Throws StoreError ("磁盘已满……") when the file system of data.mdb has less room than
// the records of a sale of `lines` lines take with their journal.
void requireRoomForRecords(int lines);
