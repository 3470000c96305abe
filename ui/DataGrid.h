#pragma once

#include "Numbers.h"
#include "QueryModel.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>

class GridFooter;
class QStyledItemDelegate;

// The colours of the grids: the light grey of the rows, and the yellow of the "合计"
// row under them.
inline const QColor gridRowColour{238, 238, 238};
inline const QColor gridTotalColour{255, 255, 0};

// The look the grids share: whole rows selected one at a time, no editing, one line a
// cell in 宋体 15 px on light grey, rows as high as the font and 3 px, no row titles,
// and bold centred column titles 18 px high with the last column stretched.
void applyGridLook(QTableView *grid);
// The font of a grid's cells; the rows are as high as its lines and 3 px.
void setGridFont(QTableView *grid, const QFont &font);

// The data grid of every list window: the rows of a query with the row-number column
// "序号", "#0.##" number cells, title buttons that show a sort mark without sorting,
// and an optional yellow footer with "合计" and fixed-point column sums.
//
// The grid's current row is the query's current row both ways: clicking a row or
// moving with the keys moves the query, and moving the query selects the row.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // Binds the grid to a query (or to none). An open query's rows are read now.
    void setQuery(Query *query);
    Query *query() const;
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &columns() const;
    QueryModel *queryModel() const { return model_; }

    // The font of the cells (宋体 15 px unless set); titles keep 宋体 15 px bold.
    void setDataFont(const QFont &font);

    // Whether the window numbers its rows while the list is empty. The grid shows no
    // row for an empty list, so either way an empty list shows no number; the
    // setting records each window's rule.
    void setNumberEmptyRows(bool on) { numberEmptyRows_ = on; }
    bool numberEmptyRows() const { return numberEmptyRows_; }

    // Fits the columns to the grid's width: each column at least as wide as its title
    // and its widest text (setWidestText), the rest of the width shared in the ratio
    // of the columns' design widths.
    void setFitColumnsToWidth(bool on);
    // The widest text a column must show whole (a 14-digit receipt number).
    void setWidestText(int column, const QString &text);
    // A double click on the titles and the footer counts as one on the rows too.
    void setDoubleClickAnywhere(bool on);

    // The footer row under the data rows.
    void setFooterVisible(bool visible);
    bool isFooterVisible() const { return footerVisible_; }

    // The sum of a column marked `sum` over all rows of the list (0 when the field is
    // not summed or the query is closed). Kept whether or not the footer shows.
    long double footerSum(const QString &field) const;
    // The footer text of a column: "合计" under the row-number column, the "#0.##"
    // sum under a summed column of an open query, empty otherwise.
    QString footerText(int column) const;

signals:
    // A double click anywhere on the grid's data area, on a row or not.
    void gridDoubleClicked();

protected:
    void updateGeometries() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // A click below the last row keeps the current row selected: nothing that the
    // user cannot see stays current for Delete.
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Sum {
        int column = -1;
        int field = -1;
        FixedSum sum;
    };

    // The query's signals. Each runs its work through listen(), so that no error
    // leaves a slot.
    void resultReset();
    void rowInserted(int row);
    void rowChanged(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void listen(const std::function<void()> &work);
    void load();
    void insertRow(int row);
    void changeRow(int row);
    void removeRow(int row);
    void viewRowChanged(const QModelIndex &current);
    void showRow(int row);
    int currentRow() const; // the query's current row, -1 when none

    void setupSums();
    void rebuildSums();
    // Tells the query which fields the footer sums (read with the rows' count).
    void tellSummedFields();
    void fitColumns();

    QueryModel *model_;
    GridFooter *footer_;
    QStyledItemDelegate *rowNumbers_;
    QPointer<Query> query_;
    QVector<Sum> sums_;
    bool numberEmptyRows_ = false;
    bool footerVisible_ = false;
    bool fitColumns_ = false;
    QHash<int, QString> widest_;
    bool doubleClickAnywhere_ = false;
    bool syncing_ = false; // the view follows the query: do not move the query back
};
