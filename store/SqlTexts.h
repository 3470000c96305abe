#pragma once

#include "QueryText.h"

// The SQL texts the windows open their queries with. Each text lives here once; a
// window names it (q.setSql(sqlText(Sql::Goods))) instead of writing it out. The text
// carries what kind of read it is (QueryText), and converts to the QString it is.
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

QueryText sqlText(Sql which);
