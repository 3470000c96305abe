#include "Recording.h"

#include "Numbers.h"

#include <QFile>
#include <array>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString kQuantity = QStringLiteral("数量");
const QString kAmount = QStringLiteral("金额");
const QString kDiscounted = QStringLiteral("折后");

// The three totals of a sale, checked at every line.
struct Totals {
    FixedSum quantity, amount, discounted;

    void add(const QString &q, const QString &a, const QString &d) {
        addText(quantity, kQuantity, q);
        addText(amount, kAmount, a);
        addText(discounted, kDiscounted, d);
    }
    static void addText(FixedSum &sum, const QString &field, const QString &text) {
        if (text.isEmpty())
            return;
        sum.addChecked(readForTotals(field, text), field);
    }
};

// The stored numbers of a line of the sale, as text ("" for an empty field).
std::array<QString, 3> storedNumbers(Query &lines, int row) {
    static const QString names[3] = {kQuantity, kAmount, kDiscounted};
    std::array<QString, 3> out;
    for (int i = 0; i < 3; ++i) {
        const int field = lines.fieldIndex(names[i]);
        if (field >= 0)
            out[size_t(i)] = lines.text(row, field);
    }
    return out;
}

} // namespace

void checkLineFits(Query &lines, const SaleLine &line, int replacedRow) {
    // The line's own numbers first: the message names the one typed.
    if (!line.price.isEmpty())
        readForTotals(QStringLiteral("单价"), line.price);
    Totals totals;
    totals.add(line.quantity, line.amount, line.discounted);
    const int rows = lines.recordCount();
    for (int r = 0; r < rows; ++r) {
        if (r == replacedRow)
            continue;
        const auto n = storedNumbers(lines, r);
        totals.add(n[0], n[1], n[2]);
    }
}

void checkSaleFits(Query &lines) {
    Totals totals;
    const int price = lines.fieldIndex(QStringLiteral("单价"));
    const int rows = lines.recordCount();
    for (int r = 0; r < rows; ++r) {
        if (price >= 0 && !lines.text(r, price).isEmpty())
            readForTotals(QStringLiteral("单价"), lines.text(r, price));
        const auto n = storedNumbers(lines, r);
        totals.add(n[0], n[1], n[2]);
    }
}

void requireRoomForRecords(int lines) {
    struct statvfs fs {};
    const QByteArray dir = QFile::encodeName(Store::dataDirectory());
    if (::statvfs(dir.constData(), &fs) != 0)
        return; // nothing known: the write itself will tell
    const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const unsigned long long room = blocks * fs.f_frsize;
    // A sale writes a few pages of 1 KiB to data.mdb and as many to the journal; a
    // generous margin covers a page split, the indexes and a growing journal.
    const unsigned long long needed = 256ULL * 1024 + 4ULL * 1024 * (unsigned long long)lines;
    if (room < needed)
        throw StoreError(QStringLiteral("磁盘已满（只剩 %1 KB），销售记录写不进去，没有打印。"
                                        "请腾出磁盘空间后再试：database or disk is full")
                             .arg(room / 1024));
}

void checkBeforePrinting(Connection &connection, Query &lines, const ReceiptRecord &receipt) {
    if (!connection.inTransaction())
        throw StoreError(
            QStringLiteral("checkBeforePrinting() needs the write lock: open a Transaction first"));
    connection.checkFile();
    const int rows = lines.recordCount();
    requireRoomForRecords(rows);

    const QString receipts = QStringLiteral("xstj");
    checkFieldValue(receipts, QStringLiteral("单号"), receipt.number);
    checkFieldValue(receipts, QStringLiteral("时间"), receipt.time);
    checkFieldValue(receipts, kQuantity, receipt.quantity);
    checkFieldValue(receipts, kAmount, receipt.amount);
    checkFieldValue(receipts, kDiscounted, receipt.discounted);
    checkFieldValue(receipts, QStringLiteral("收银员"), receipt.cashier);
    // The totals as recorded: each one a number the totals hold.
    Totals().add(receipt.quantity, receipt.amount, receipt.discounted);

    const QString lineRows = QStringLiteral("xsmx");
    checkFieldValue(lineRows, QStringLiteral("客户"), receipt.customer);
    checkFieldValue(lineRows, QStringLiteral("电话"), receipt.phone);
    const QStringList copied = {QStringLiteral("品名"), QStringLiteral("单价"), kQuantity, kAmount,
                                kDiscounted};
    for (const QString &name : copied) {
        const int field = lines.fieldIndex(name);
        if (field < 0)
            continue;
        for (int r = 0; r < rows; ++r)
            checkFieldValue(lineRows, name, lines.text(r, field));
    }
    checkSaleFits(lines);
}
