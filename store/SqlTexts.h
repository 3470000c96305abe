#pragma once

#include <QString>

// The SQL texts the windows open their queries with. Each text lives here once; a
// window names it (sqlText(Sql::Goods)) instead of writing it out.
enum class Sql {
    Goods,          // the goods and their prices
    CurrentSale,    // the lines of the sale being entered
    PrintContent,   // shop name and remarks printed on every receipt
    Receipts,       // the printed receipts, in table order
    ReceiptsByTime, // the printed receipts, oldest first
    ReceiptNumbers, // the distinct receipt numbers of the printed receipts
    Lines,          // the lines of the printed receipts
    NoLines,        // the lines' columns, without a row
    Settings,       // the settings row (switches, width, copies)
    Users,          // the users with their permissions
    Printer,        // the receipt printer's settings row
};

QString sqlText(Sql which);
