// The sales' writes: a line with the goods' price it teaches, a printed sale recorded
// whole or not at all, a receipt deleted with the lines that are its alone.
#include "Ledger.h"
#include "Columns.h"
#include "Database.h"
#include "Schema.h"
#include "SqlTexts.h"
#include "TestEnv.h"

#include <QFile>
#include <functional>

namespace {

const QString kNumber = QStringLiteral("20350304050607");
const QString kTime = QStringLiteral("2035-03-04 05:06:07");

class Ledger : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        for (const auto &[query, sql] :
             {std::pair{&sale, Sql::CurrentSale}, std::pair{&goods, Sql::Goods},
              std::pair{&receipts, Sql::Receipts}, std::pair{&lines, Sql::Lines}}) {
            query->setSql(sqlText(sql));
            query->open();
        }
    }

    // A line as the entry line holds it, entered a few seconds before the sale is
    // printed (the records take the receipt's number and time, not the line's).
    static SaleEntry entry(const QString &name, const QString &price, const QString &quantity,
                           const QString &amount, const QString &discounted) {
        return {QStringLiteral("20350304050600"),
                QStringLiteral("2035-03-04 05:06:00"),
                name,
                {price, quantity, amount, discounted}};
    }
    static ReceiptRecord receipt() {
        return {kNumber,
                kTime,
                QStringLiteral("6"),
                QStringLiteral("16"),
                QStringLiteral("14.5"),
                QStringLiteral("张三"),
                QStringLiteral("李四"),
                QStringLiteral("13800000000")};
    }
    // The current sale of two lines, entered through the ledger.
    void enterSale() {
        tillSql(QStringLiteral("DELETE FROM xsxx"));
        sale.reopen();
        ledger.addLine(sale, goods,
                       entry(QStringLiteral("茶"), QStringLiteral("5"), QStringLiteral("2"),
                             QStringLiteral("10"), QStringLiteral("8.5")));
        ledger.addLine(sale, goods,
                       entry(QStringLiteral("糖"), QStringLiteral("1.5"), QStringLiteral("4"),
                             QStringLiteral("6"), QStringLiteral("6")));
    }

    // Every row of a table as the windows read it: the columns' texts joined by "|".
    QStringList rows(Sql table, const QStringList &columns) {
        Query q(connection);
        q.setSql(sqlText(table));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList texts;
            for (const QString &c : columns)
                texts << q.fieldText(c);
            out << texts.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList saleRows() {
        return rows(Sql::CurrentSale, {Columns::number, Columns::goodsName, Columns::price,
                                       Columns::quantity, Columns::amount, Columns::discounted});
    }
    QStringList goodsRows() { return rows(Sql::Goods, {Columns::goodsName, Columns::price}); }
    QStringList receiptRows() {
        return column(QStringLiteral("SELECT 单号 FROM xstj ORDER BY rowid"));
    }
    QStringList lineNames() {
        return column(QStringLiteral("SELECT 品名 FROM xsmx ORDER BY rowid"));
    }
    // The printed variants: 单号|客户|电话.
    QStringList variantRows() {
        return column(QStringLiteral("SELECT 单号 || '|' || CAST(客户 AS INTEGER) || '|' || "
                                     "CAST(电话 AS INTEGER) FROM dyys ORDER BY rowid"));
    }

    static QString failure(const std::function<void()> &write) {
        try {
            write();
        } catch (const ConversionError &e) {
            return e.message();
        } catch (const StoreError &e) {
            return e.message();
        }
        return {};
    }

    // A data.mdb-wal beside the file from the moment `query` emits `signal`: the
    // file guard refuses the commit of the write in progress.
    template <typename Signal> void logAppearsAt(Query &query, Signal signal) {
        QObject::connect(&query, signal, &query, [this] {
            QFile log(path(QStringLiteral("data.mdb-wal")));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            log.write(QByteArray(4096, 'x'));
        });
    }
    void removeLog() {
        QFile::remove(path(QStringLiteral("data.mdb-wal")));
        QFile::remove(path(QStringLiteral("data.mdb-shm")));
    }

    Connection connection;
    SalesLedger ledger{connection};
    Query sale{connection};
    Query goods{connection};
    Query receipts{connection};
    Query lines{connection};
};

TEST_F(Ledger, ARecordedSaleHasItsReceiptRowAndEveryLineAndTheSaleIsEmptied) {
    enterSale();
    {
        Transaction printing(connection);
        ledger.checkBeforePrinting(sale, receipt());
        // ... the receipt prints ...
        ledger.recordSale(sale, receipts, lines, receipt());
        printing.commit();
    }
    EXPECT_EQ(rows(Sql::Receipts, {Columns::number, Columns::time, Columns::quantity,
                                   Columns::amount, Columns::discounted, Columns::cashier}),
              QStringList{"20350304050607|2035-03-04 05:06:07|6|16|14.5|张三"});
    EXPECT_EQ(rows(Sql::Lines, {Columns::number, Columns::time, Columns::customer, Columns::phone,
                                Columns::goodsName, Columns::price, Columns::quantity,
                                Columns::amount, Columns::discounted}),
              (QStringList{"20350304050607|2035-03-04 05:06:07|李四|13800000000|茶|5|2|10|8.5",
                           "20350304050607|2035-03-04 05:06:07|李四|13800000000|糖|1.5|4|6|6"}));
    EXPECT_EQ(tillColumn(QStringLiteral("SELECT count(*) FROM xsxx")), QStringList{"0"});
    // The queries the till's grids show heard of it.
    EXPECT_EQ(sale.recordCount(), 0);
    EXPECT_EQ(receipts.recordCount(), 1);
    EXPECT_EQ(lines.recordCount(), 2);
    // The next number is one no receipt has.
    EXPECT_EQ(ledger.reserveNextNumber(QDateTime(QDate(2035, 3, 4), QTime(5, 6, 7))),
              "20350304050608");
}

// The receipt's row in dyys says what the paper showed, whatever the lines keep.
TEST_F(Ledger, TheVariantPrintedIsRecordedWithTheReceipt) {
    const struct {
        bool customer, phone;
        const char *row;
    } cases[] = {
        {false, false, "|0|0"},
        {true, false, "|1|0"},
        {true, true, "|1|1"},
    };
    QStringList expected;
    int serial = 0;
    for (const auto &k : cases) {
        enterSale();
        ReceiptRecord r = receipt();
        r.number = kNumber + QString::number(++serial);
        r.showedCustomer = k.customer;
        r.showedPhone = k.phone;
        {
            Transaction printing(connection);
            ledger.checkBeforePrinting(sale, r);
            ledger.recordSale(sale, receipts, lines, r);
            printing.commit();
        }
        expected << r.number + QString::fromUtf8(k.row);
        EXPECT_EQ(variantRows(), expected);
        // The lines keep the customer and phone typed for the sale either way.
        EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT 客户 || 电话 FROM xsmx WHERE 单号 = '%1'")
                             .arg(r.number)),
                  QStringList{"李四13800000000"});
    }
}

// Whatever fails once the first record is written, nothing is recorded, the sale is
// still there and the queries show it again.
TEST_F(Ledger, AFailurePartWayRecordsNothingAndKeepsTheSale) {
    struct Case {
        const char *what;
        std::function<void(ReceiptRecord &)> prepare;
        QString message;
    } cases[] = {
        {"a customer too long for the lines",
         [](ReceiptRecord &r) { r.customer = QString(300, u'李'); },
         QStringLiteral("“客户”最多只能保存 255 个字符，输入的内容有 300 个字符")},
        {"the second line's name too long for the records",
         [this](ReceiptRecord &) {
             tillSql(QStringLiteral("UPDATE xsxx SET 品名 = '%1' WHERE 品名 = '糖'")
                         .arg(QString(256, u'糖')));
         },
         QStringLiteral("“品名”最多只能保存 255 个字符，输入的内容有 256 个字符")},
        {"the second line's quantity no number",
         [this](ReceiptRecord &) {
             tillSql(QStringLiteral("UPDATE xsxx SET 数量 = 'abc' WHERE 品名 = '糖'"));
         },
         QStringLiteral("'abc' is not a valid floating point value for field '数量'")},
        // Last: the file takes no writes after it until the program starts again.
        {"the file guard at the commit, after the last write",
         [this](ReceiptRecord &) { logAppearsAt(sale, &Query::rowRemoved); }, QString()},
    };
    for (const Case &k : cases) {
        enterSale();
        ReceiptRecord r = receipt();
        k.prepare(r);
        sale.reopen();
        const QStringList before = saleRows();
        ASSERT_EQ(before.size(), 2) << k.what;

        const QString message = failure([&] { ledger.recordSale(sale, receipts, lines, r); });
        removeLog();
        if (k.message.isEmpty())
            EXPECT_TRUE(message.contains(QStringLiteral("旁边出现了 data.mdb-wal")))
                << k.what << ": " << message.toStdString();
        else
            EXPECT_EQ(message, k.message) << k.what;
        EXPECT_EQ(receiptRows(), QStringList()) << k.what;
        EXPECT_EQ(lineNames(), QStringList()) << k.what;
        EXPECT_EQ(variantRows(), QStringList()) << k.what;
        EXPECT_EQ(saleRows(), before) << k.what;
        EXPECT_EQ(sale.recordCount(), 2) << k.what;
        EXPECT_EQ(receipts.recordCount(), 0) << k.what;
        EXPECT_EQ(lines.recordCount(), 0) << k.what;
    }
}

// The goods-table update of a line, added or changed: the first goods whose name is
// exactly the line's takes its price, else the name is appended; nothing else moves.
TEST_F(Ledger, TheGoodsUpdateTouchesOnlyTheFirstGoodsOfExactlyThatName) {
    // A name that contains another before it: found by "contains", 红茶 would be first.
    const QString table = QStringLiteral("INSERT INTO spxx VALUES ('红茶', 2), ('茶', 1), "
                                         "('茶', 3), ('Tea', 4), ('50%折', 5)");
    struct Case {
        const char *name;
        QStringList goods; // afterwards, "品名|单价" in table order
        bool appended;
    } cases[] = {
        {"茶", {"红茶|2", "茶|9", "茶|3", "Tea|4", "50%折|5"}, false},
        {"红", {"红茶|2", "茶|1", "茶|3", "Tea|4", "50%折|5", "红|9"}, true},
        {"tea", {"红茶|2", "茶|1", "茶|3", "Tea|4", "50%折|5", "tea|9"}, true},
        {"茶 ", {"红茶|2", "茶|1", "茶|3", "Tea|4", "50%折|5", "茶 |9"}, true},
        {"50%折", {"红茶|2", "茶|1", "茶|3", "Tea|4", "50%折|9"}, false},
        {"%", {"红茶|2", "茶|1", "茶|3", "Tea|4", "50%折|5", "%|9"}, true},
    };
    for (const bool change : {false, true}) {
        for (const Case &k : cases) {
            const QString name = QString::fromUtf8(k.name);
            sql(QStringLiteral("DELETE FROM spxx"));
            sql(table);
            tillSql(QStringLiteral("DELETE FROM xsxx"));
            // A line to change: the first of the sale, current.
            tillSql(QStringLiteral("INSERT INTO xsxx (品名, 单价) VALUES ('旧', 1)"));
            sale.reopen();
            sale.first();
            const TableStamp mark = connection.tableStamp(Tables::goods);
            const SaleEntry line = entry(name, QStringLiteral("9"), QStringLiteral("2"),
                                         QStringLiteral("18"), QStringLiteral("18"));
            const GoodsWrite update =
                change ? ledger.changeLine(sale, goods, line) : ledger.addLine(sale, goods, line);
            const std::string what = std::string(change ? "change " : "add ") + k.name;

            EXPECT_EQ(goodsRows(), k.goods) << what;
            EXPECT_EQ(update.appended, k.appended) << what;
            EXPECT_EQ(update.found, k.appended ? QString() : name) << what;
            EXPECT_EQ(update.before, mark) << what;
            EXPECT_NE(update.after, mark) << what;
            // The goods query is left on that goods, the sale on the line written.
            EXPECT_EQ(goods.fieldText(Columns::goodsName), name) << what;
            EXPECT_EQ(goods.fieldText(Columns::price), "9") << what;
            const QString written = QStringLiteral("20350304050600|%1|9|2|18|18").arg(name);
            const QStringList sold =
                change ? QStringList{written} : QStringList{QStringLiteral("|旧|1|||"), written};
            EXPECT_EQ(saleRows(), sold) << what;
            EXPECT_EQ(sale.fieldText(Columns::goodsName), name) << what;
        }
    }
}

// A line refused before or after the goods' price is written leaves the goods and the
// sale as they were.
TEST_F(Ledger, ARefusedLineLeavesTheGoodsAndTheSale) {
    enterSale();
    const QStringList goodsBefore = goodsRows();
    const QStringList saleBefore = saleRows();
    struct Case {
        const char *what;
        SaleEntry line;
        QString message;
    } cases[] = {
        {"an amount the totals cannot hold",
         entry(QStringLiteral("茶"), QStringLiteral("7"), QStringLiteral("1"),
               QStringLiteral("1E16"), QStringLiteral("7")),
         QStringLiteral("“金额”为 1E16，超出了合计能计算的范围（正负 922337203685477 以内），不能"
                        "记入")},
        {"a receipt number too long, after the price of 茶 is written",
         {QString(51, u'1'),
          kTime,
          QStringLiteral("茶"),
          {QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("7")}},
         QStringLiteral("“单号”最多只能保存 50 个字符，输入的内容有 51 个字符")},
    };
    for (const Case &k : cases) {
        for (const bool change : {false, true}) {
            sale.first();
            EXPECT_EQ(failure([&] {
                          change ? ledger.changeLine(sale, goods, k.line)
                                 : ledger.addLine(sale, goods, k.line);
                      }),
                      k.message)
                << k.what;
            EXPECT_EQ(goodsRows(), goodsBefore) << k.what;
            EXPECT_EQ(saleRows(), saleBefore) << k.what;
            EXPECT_EQ(sale.recordCount(), 2) << k.what;
        }
    }
}

// Deleting a receipt deletes the lines and the printed variant whose number is exactly
// its own, unless another receipt row still carries that number; after a failure
// nothing is deleted.
TEST_F(Ledger, DeletingAReceiptTakesItsOwnLinesOnly) {
    struct Case {
        const char *what;
        int row; // the list's row deleted
        QStringList receipts, lines;
        QStringList variants; // the numbers of the printed variants left
        bool refused = false;
    } cases[] = {
        {"its own number", 0, {"2035", "B", "B", "<null>"}, {"b1", "c1", "n1"}, {"2035", "B"}},
        {"a number others contain",
         1,
         {"2035030405060", "B", "B", "<null>"},
         {"a1", "a2", "b1", "n1"},
         {"2035030405060", "B"}},
        {"a number another row carries",
         2,
         {"2035030405060", "2035", "B", "<null>"},
         {"a1", "a2", "b1", "c1", "n1"},
         {"2035030405060", "2035", "B"}},
        {"no number",
         4,
         {"2035030405060", "2035", "B", "B"},
         {"a1", "a2", "b1", "c1", "n1"},
         {"2035030405060", "2035", "B"}},
        {"refused at the commit",
         0,
         {"2035030405060", "2035", "B", "B", "<null>"},
         {"a1", "a2", "b1", "c1", "n1"},
         {"2035030405060", "2035", "B"},
         true},
    };
    for (const Case &k : cases) {
        sql(QStringLiteral("DELETE FROM xstj; DELETE FROM xsmx; "
                           "INSERT INTO xstj (单号, 数量) VALUES ('2035030405060', 2), "
                           "('2035', 1), ('B', 1), ('B', 1), (NULL, 1); "
                           "INSERT INTO xsmx (单号, 品名) VALUES ('2035030405060', 'a1'), "
                           "('2035030405060', 'a2'), ('B', 'b1'), ('2035', 'c1'), "
                           "(NULL, 'n1'); DELETE FROM dyys; "
                           "INSERT INTO dyys (单号, 客户, 电话) VALUES ('2035030405060', 1, 1), "
                           "('2035', 0, 0), ('B', 1, 0)"));
        Query list(connection); // as the statistics window reads it
        list.setWindowed(true);
        list.setSql(sqlText(Sql::Receipts));
        list.open();
        list.moveTo(k.row);
        if (k.refused)
            logAppearsAt(list, &Query::rowRemoved);
        const QString message = failure([&] { ledger.deleteReceipt(list); });
        removeLog();
        EXPECT_EQ(message.isEmpty(), !k.refused) << k.what << ": " << message.toStdString();
        EXPECT_EQ(receiptRows(), k.receipts) << k.what;
        EXPECT_EQ(lineNames(), k.lines) << k.what;
        EXPECT_EQ(column(QStringLiteral("SELECT 单号 FROM dyys ORDER BY rowid")), k.variants)
            << k.what;
        EXPECT_EQ(list.recordCount(), k.receipts.size()) << k.what;
    }
}

// Every name the windows use for a column is a column of its table.
TEST_F(Ledger, TheWindowsNamesAreColumnsOfTheirTables) {
    namespace C = Columns;
    const std::pair<QString, QStringList> tables[] = {
        {Tables::goods, {C::goodsName, C::price}},
        {Tables::currentSale,
         {C::number, C::time, C::goodsName, C::price, C::quantity, C::amount, C::discounted}},
        {Tables::printContent, {C::shopName, C::remarks}},
        {Tables::receipts, {C::number, C::time, C::quantity, C::amount, C::discounted, C::cashier}},
        {Tables::receiptLines,
         {C::number, C::time, C::customer, C::phone, C::goodsName, C::price, C::quantity, C::amount,
          C::discounted}},
        {Tables::settings, {C::showCustomer, C::showPhone, C::paperWidth, C::copies}},
        {Tables::users, {C::userName, C::password, C::permission}},
        {Tables::printer, {C::queue, C::printMode, C::dots58, C::dots76, C::cut, C::drawer}},
        {Tables::printedVariants, {C::number, C::showedCustomer, C::showedPhone}},
    };
    for (const auto &[name, columns] : tables) {
        const Schema::Table *table = Schema::table(name);
        ASSERT_NE(table, nullptr) << name.toStdString();
        for (const QString &c : columns) {
            const Schema::Column *found = Schema::column(*table, c);
            EXPECT_TRUE(found && QString::fromUtf8(found->name) == c)
                << name.toStdString() << "." << c.toStdString();
        }
    }
}

} // namespace
