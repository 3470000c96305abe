/*
 * Helpers shared by the records tests. They insert rows into xstj and xsmx through sql(), writing
 * C strings as quoted SQL literals and doubles as 17-digit text so the stored value is exactly the
 * double given. They also reach the statistics form and its grid, and read a grid column back as
 * texts. TearDown clears the export dialog's chooser before the base teardown runs.
 */
#include "RecordsFixture.h"

#include "Conventions.h"
#include "DataGrid.h"
#include "Export.h"
#include "RecordsForms.h"
#include "XstjUnit.h"

namespace {
// A null pointer becomes the keyword NULL. Otherwise single quotes are doubled, so it's becomes
// 'it''s'.
QString literal(const char *text) {
    if (!text)
        return QStringLiteral("NULL");
    QString s = QString::fromUtf8(text);
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}
} // namespace

QStringList texts(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

void RecordsTest::TearDown() {
    // Export's SetUp installs a chooser lambda that captures the fixture; clearing it keeps a
    // later dialog from calling into a destroyed test.
    ExportDialog::setChooser({});
    FormsTest::TearDown();
}

void RecordsTest::receipt(const char *number, const char *time, double quantity, double amount,
                          double discounted, const char *cashier) {
    // Seventeen significant digits round-trip a double, e.g. 0.1 + 0.2 is written as
    // 0.30000000000000004.
    sql(QStringLiteral("INSERT INTO xstj (单号, 时间, 数量, 金额, 折后, 收银员) "
                       "VALUES (%1, %2, %3, %4, %5, %6)")
            .arg(literal(number), literal(time))
            .arg(quantity, 0, 'g', 17)
            .arg(amount, 0, 'g', 17)
            .arg(discounted, 0, 'g', 17)
            .arg(literal(cashier)));
}

void RecordsTest::line(const char *number, const char *goods, double price, double quantity,
                       double amount, double discounted, const char *customer, const char *phone) {
    sql(QStringLiteral("INSERT INTO xsmx (单号, 时间, 客户, 电话, 品名, 单价, 数量, 金额, 折后) "
                       "VALUES (%1, '2024-01-01 08:30:00', %2, %3, %4, %5, %6, %7, %8)")
            .arg(literal(number), literal(customer), literal(phone), literal(goods))
            .arg(price, 0, 'g', 17)
            .arg(quantity, 0, 'g', 17)
            .arg(amount, 0, 'g', 17)
            .arg(discounted, 0, 'g', 17));
}

TXstjForm *RecordsTest::statistics() const {
    return recordsForms().xstj;
}

DataGrid *RecordsTest::grid() const {
    return recordsForms().xstj->DBGridEh1;
}

void RecordsTest::loadByTime() {
    statistics()->loadOldestFirst();
}

QStringList RecordsTest::shown(const DataGrid *grid, int column) {
    QStringList out;
    const QAbstractItemModel *model = grid->model();
    // The model's default display text of each row, top to bottom, in the grid's current order.
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, column).data().toString();
    return out;
}

QStringList RecordsTest::listed() const {
    return shown(grid(), 1);
}
