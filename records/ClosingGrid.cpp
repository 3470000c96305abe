/*
 * Shows the closing summary in a read-only table. The model copies every row of the query as text
 * up front, so the view never reads the query again, and it treats the last row as the total. The
 * static column list drives the model's field lookup, the header titles and the view's widths, so
 * they stay in step by index.
 */
#include "ClosingGrid.h"

#include "Columns.h"
#include "DataGrid.h"
#include "Database.h"
#include "Fonts.h"

#include <QBrush>

ClosingModel::ClosingModel(QObject *parent) : QAbstractTableModel(parent) {}

const QVector<GridColumn> &ClosingModel::columns() {
    // Built once; the order of the entries is the column index used by the model, the headers and
    // the widths.
    static const QVector<GridColumn> all = {
        {QStringLiteral("序号"), QString(), 50},
        {QStringLiteral("收银员"), Columns::cashier, 110},
        {QStringLiteral("单数"), Columns::receiptCount, 70},
        {QStringLiteral("数量"), Columns::quantity, 90},
        {QStringLiteral("金额"), Columns::amount, 105},
        {QStringLiteral("折后"), Columns::discounted, 105},
        {QStringLiteral("首单时间"), Columns::firstReceiptTime, 160},
        {QStringLiteral("末单时间"), Columns::lastReceiptTime, 160},
    };
    return all;
}

void ClosingModel::load(Query *query) {
    // The reset wraps the clearing so attached views drop their old indexes before the rows
    // change.
    beginResetModel();
    rows_.clear();
    if (query && query->isOpen()) {
        QVector<int> fields;
        for (const GridColumn &c : columns())
            fields << (c.field.isEmpty() ? -1 : query->fieldIndex(c.field));
        const int count = query->recordCount();
        for (int r = 0; r < count; ++r) {
            QStringList texts;
            for (int f : fields)
                texts << (f < 0 ? QString() : query->text(r, f));
            rows_.push_back(texts);
        }
    }
    endResetModel();
}

int ClosingModel::rowCount(const QModelIndex &parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ClosingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant ClosingModel::data(const QModelIndex &index, int role) const {
    // The row check guards against indexes past the copied rows.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    // The last row is the total; when there is a single row, that row is the total.
    const bool total = isTotal(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return total ? QStringLiteral("合计") : QString::number(index.row() + 1);
        // The row of all names no cashier.
        if (total && columns()[index.column()].field == Columns::cashier)
            return QString();
        // value() returns an empty string for a column past the row's texts.
        return rows_[index.row()].value(index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (total && index.column() == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        return QBrush(total ? gridTotalColour : gridRowColour);
    case Qt::FontRole:
        return pixelFont(QStringLiteral("宋体"), 15, total);
    default:
        return {};
    }
}

QVariant ClosingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns().size())
        return {};
    if (role == Qt::DisplayRole)
        return columns()[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags ClosingModel::flags(const QModelIndex &index) const {
    // Items can be selected but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

ClosingGrid::ClosingGrid(QWidget *parent) : QTableView(parent), model_(new ClosingModel(this)) {
    setModel(model_);
    applyGridLook(this);
    const QVector<GridColumn> &columns = ClosingModel::columns();
    // Widths come from the column list; for example, 序号 is 50 px wide.
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns[c].width);
}

void ClosingGrid::load(Query *query) {
    model_->load(query);
}

QString ClosingGrid::cellText(int row, int column) const {
    // Goes through data(), so it returns the shown text, including the row numbers and 合计.
    return model_->index(row, column).data().toString();
}
