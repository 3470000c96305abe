#pragma once

#include "Clock.h"
#include "Database.h"
#include "ReceiptNumbers.h"
#include "Recording.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One line of the current sale as the entry line holds it.
struct SaleEntry {
    QString number; // 单号: the receipt number the till shows
    QString time;   // 时间: the till's clock
    QString name;   // 品名
    SaleLine line;  // 单价, 数量, 金额, 折后
};

// What the goods-table update of a line did to spxx.
struct GoodsWrite {
    QString found;         // 品名 of the goods of exactly that name; empty when none
    bool appended = false; // none was found: a goods row was appended
    // The goods table's mark right before and right after the update, both taken
    // with the write lock held: equal `before` and a mark taken earlier mean that
    // nobody changed the goods in between, and the update is the only change.
    TableStamp before, after;
};

// The receipt number of the list's current row (a query on xstj); none when the list
// is closed or empty, or the row carries no number (NULL).
std::optional<QString> currentReceiptNumber(Query &list);

// The writes of the sales: the lines of the current sale with the goods' prices they
// teach, the recording of a printed sale with the reservation of the next receipt
// number, and the deletion of a recorded receipt. What writes more than one row does
// it in one transaction (in the caller's when one is open): whole or not at all.
//
// The ledger writes through the queries it is given, which read through its
// connection: the till's own (the current sale its grid shows, the goods query, the
// receipts and their lines), the statistics window's list. Whoever listens to one of
// them (a grid, its sums) hears of every row written, changed or removed; after a
// rollback the query reads its rows again.
class SalesLedger {
public:
    explicit SalesLedger(Connection &connection) : connection_(connection) {}

    // Adds the line of `entry` at the end of the current sale (`sale`, an open query on
    // xsxx; the new line becomes its current row), after the goods-table update on
    // `goods`: the first goods whose name is exactly the line's (letter case counts)
    // takes its price, else a goods row of that name and price is appended; a goods
    // whose name merely contains it is not touched. `goods` is left on the goods of
    // that name. Before anything is written, a line or a total of the sale that the
    // totals cannot hold is refused (checkLineFits()). Throws ConversionError or
    // StoreError; nothing is written then.
    GoodsWrite addLine(Query &sale, Query &goods, const SaleEntry &entry);
    // The same, writing the line over the current row of `sale` (on an empty sale it
    // becomes the first line).
    GoodsWrite changeLine(Query &sale, Query &goods, const SaleEntry &entry);
    // Removes the current line of `sale`; the next one becomes current.
    void removeLine(Query &sale);
    // Removes every line of `sale` (what a run that ended before printing left).
    void dropSale(Query &sale);

    // With the Transaction held that the recording will commit (see Transaction):
    // everything recordSale() will write is checked before the receipt is printed
    // (checkBeforePrinting()).
    void checkBeforePrinting(Query &sale, const ReceiptRecord &receipt);
    // With that Transaction held, before the receipt is printed: the number the receipt
    // is printed and recorded with, `shown` (the till's box) or, when a recorded receipt
    // or another till has it or the box is empty, the next free one, reserved in the
    // transaction (claimReceiptNumber(): a real write, found failing before the paper).
    QString claimNumber(const QString &shown, const QDateTime &now = Clock::now());
    // Records the printed sale: the receipt row through `receipts` (xstj), one line
    // row per line of `sale` in its order through `lines` (xsmx, opened when closed),
    // the variant it was printed in (dyys), and the emptying of `sale`. After a
    // failure nothing is recorded and the sale is still there.
    void recordSale(Query &sale, Query &receipts, Query &lines, const ReceiptRecord &receipt);
    // Reserves the number of the till's next receipt (reserveReceiptNumber()), and
    // gives it back when the till ends.
    QString reserveNextNumber(const QDateTime &now = Clock::now());
    void releaseNumber();

    // Deletes the current receipt of `list` (a query on xstj) and its lines in xsmx,
    // the lines whose number is exactly the receipt's, with its printed variant
    // (dyys), unless another receipt row still carries that number (the lines and the
    // variant are then theirs too and stay). After a failure nothing is deleted.
    void deleteReceipt(Query &list);

private:
    GoodsWrite updateGoods(Query &goods, const SaleEntry &entry);
    static void writeLine(Query &sale, const SaleEntry &entry);

    Connection &connection_;
};
