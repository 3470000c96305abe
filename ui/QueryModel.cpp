/*
 * Shows a query's rows as a flat table without copying them. rows_ holds the row count and
 * fieldIndex_ maps each grid column to a field of the query; data() reads each cell from the query
 * only when the view asks for it. setQuery and clear empty the model, and load takes the record
 * count and resolves the fields. Only a loaded model passes the query's row inserts, changes and
 * removals on to the view. A read that fails while painting is reported once, from the event loop,
 * until clear resets the flag.
 */
#include "QueryModel.h"

#include "Database.h"
#include "Numbers.h"

#include <QTimer>

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent) {}

void QueryModel::setQuery(Query *query) {
    beginResetModel();
    query_ = query;
    rows_ = 0;
    loaded_ = false;
    // The vector stays as long as columns_ so that data() can index it. Fields are resolved only
    // by load, since loaded_ is now false.
    fieldIndex_.fill(-1, columns_.size());
    endResetModel();
}

void QueryModel::setColumns(const QVector<GridColumn> &columns) {
    beginResetModel();
    columns_ = columns;
    resolveFields();
    endResetModel();
}

void QueryModel::resolveFields() {
    // Resetting first means an unloaded or closed query leaves every column at -1, which data()
    // shows as an empty cell.
    fieldIndex_.fill(-1, columns_.size());
    if (!loaded_ || !query_ || !query_->isOpen())
        return;
    for (qsizetype c = 0; c < columns_.size(); ++c) {
        // A column with no field (the row-number column) keeps -1.
        if (!columns_[c].field.isEmpty())
            fieldIndex_[c] = query_->fieldIndex(columns_[c].field);
    }
}

void QueryModel::clear() {
    beginResetModel();
    rows_ = 0;
    loaded_ = false;
    // Clearing the flag lets the next read failure after this point reach the handler again.
    readFailed_ = false;
    fieldIndex_.fill(-1, columns_.size());
    endResetModel();
}

void QueryModel::load() {
    // Empty first: should reading the rows fail, the model stays empty and consistent.
    clear();
    if (!query_ || !query_->isOpen())
        return;
    const int count = query_->recordCount();
    beginResetModel();
    rows_ = count;
    loaded_ = true;
    // This runs after loaded_ is set because resolveFields leaves every index at -1 on an unloaded
    // model.
    resolveFields();
    endResetModel();
}

void QueryModel::rowInserted(int row) {
    if (!loaded_)
        return;
    // The invalid parent index marks a top-level row of the flat table. The view learns of the row
    // before rows_ grows.
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
}

void QueryModel::rowChanged(int row) {
    // An empty column list would make the last column index -1, so no change is sent.
    if (!loaded_ || row < 0 || row >= rows_ || columns_.isEmpty())
        return;
    // The whole row is repainted, from column 0 to the last column.
    emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

void QueryModel::rowRemoved(int row) {
    if (!loaded_ || row < 0 || row >= rows_)
        return;
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
}

int QueryModel::fieldIndex(int column) const {
    return column >= 0 && column < fieldIndex_.size() ? fieldIndex_[column] : -1;
}

bool QueryModel::readable(int row) const {
    // The query has already dropped a removed row while the view may still ask for
    // the old last row: ask the query, not only the model's own count.
    return loaded_ && query_ && query_->isOpen() && row >= 0 && row < rows_ &&
           row < query_->recordCount();
}

int QueryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : rows_;
}

int QueryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.column() >= columns_.size())
        return {};
    const GridColumn &column = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole: {
        if (!readable(index.row()))
            return {};
        if (column.field.isEmpty())
            return QString::number(index.row() + 1);
        const int field = fieldIndex_[index.column()];
        if (field < 0)
            return QString();
        // Only cells read from the query are counted, not row numbers or unresolved fields.
        ++cellReads_;
        return cellText(column, field, index.row());
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant QueryModel::cellText(const GridColumn &column, int field, int row) const {
    try {
        if (column.display == GridColumn::Number) {
            const std::optional<double> v = query_->number(row, field);
            // A missing value (an empty optional) shows as an empty cell.
            return v ? formatFloat(QStringLiteral("#0.##"), *v) : QString();
        }
        return query_->text(row, field);
    } catch (...) {
        // Nothing may leave the painting: the cell stays empty and the error is shown
        // once the painting is over.
        if (!readFailed_) {
            readFailed_ = true;
            // A zero delay runs the lambda once control is back in the event loop, after the
            // paint. With this as the context object, the call is dropped if the model is
            // destroyed first.
            QTimer::singleShot(0, this, [this, error = std::current_exception()] {
                if (readFailure_)
                    readFailure_(error);
            });
        }
        return QString();
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= columns_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return columns_[section].title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // ItemIsEditable is not set, so the view cannot edit cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
