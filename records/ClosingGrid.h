#pragma once

#include "QueryModel.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

class Query;

// The rows of the day's closing (Closing::openSummary) as a table: 序号, 收银员, 单数,
// 数量, 金额, 折后, 首单时间, 末单时间. The cashiers' rows are numbered; the last row, that
// of all receipts, is the yellow bold "合计" row of the grids' footers. Every cell is
// the query's text: the sums come from the store already in the footer's form.
class ClosingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ClosingModel(QObject *parent = nullptr);

    // Takes the rows the query holds now (none when it is closed or null).
    void load(Query *query);

    // The columns: title, field (the row-number column has none) and width.
    static const QVector<GridColumn> &columns();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool isTotal(int row) const { return row == int(rows_.size()) - 1; }
    QVector<QStringList> rows_; // the texts of each row, column by column
};

// The table of the closing with the look of the program's grids: 宋体 15 px, bold
// centred titles, light grey rows, whole-row selection without editing.
class ClosingGrid : public QTableView {
    Q_OBJECT
public:
    explicit ClosingGrid(QWidget *parent = nullptr);

    void load(Query *query);
    // The text a cell shows.
    QString cellText(int row, int column) const;

private:
    ClosingModel *model_;
};
