#include "DataGrid.h"

#include "Database.h"
#include "Fonts.h"
#include "Handlers.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <numeric>

namespace {

// The row-number column: the cell is painted as usual, then the number is written
// 3 px right of its left edge and 2 px below its top, clipped to the cell, in the
// grid's font and the cell's text colour.
class RowNumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString number = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (number.isEmpty())
            return;
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active)
                                               ? QPalette::Active
                                               : QPalette::Inactive;
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setFont(opt.font);
        painter->setPen(
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(opt.rect.adjusted(3, 2, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, number);
        painter->restore();
    }
};

} // namespace

void applyGridLook(QTableView *grid) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *titles = grid->horizontalHeader();
    titles->setFont(pixelFont(QStringLiteral("宋体"), 15, true));
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setFixedHeight(18);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(true);
    QPalette colours = grid->palette();
    colours.setColor(QPalette::Base, gridRowColour);
    grid->setPalette(colours);
    setGridFont(grid, pixelFont(QStringLiteral("宋体"), 15));
}

void setGridFont(QTableView *grid, const QFont &font) {
    grid->setFont(font);
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 3);
}

// The footer row: yellow, bold, "合计" centred under the row-number column and the
// sums left-aligned under their columns. It sits under the data rows and follows the
// column widths and the horizontal scrolling of the grid.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), grid_(grid) {
        setFont(pixelFont(QStringLiteral("宋体"), 15, true));
    }
    int rowHeight() const { return fontMetrics().height() + 4; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), gridTotalColour);
        const QColor line = grid_->palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(0, 0, width() - 1, 0);
        const QHeaderView *titles = grid_->horizontalHeader();
        const QVector<GridColumn> &columns = grid_->columns();
        for (int c = 0; c < columns.size(); ++c) {
            if (titles->isSectionHidden(c))
                continue;
            const QRect cell(titles->sectionViewportPosition(c), 1, titles->sectionSize(c),
                             height() - 1);
            p.setPen(line);
            p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            const QString text = grid_->footerText(c);
            if (text.isEmpty())
                continue;
            const Qt::Alignment align =
                columns[c].field.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft;
            p.setPen(Qt::black);
            p.drawText(cell.adjusted(2, 0, -2, 0), align | Qt::AlignVCenter | Qt::TextSingleLine,
                       text);
        }
    }

private:
    DataGrid *grid_;
};

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), model_(new QueryModel(this)), footer_(new GridFooter(this)),
      rowNumbers_(new RowNumberDelegate(this)) {
    setModel(model_);
    model_->setReadFailureHandler([this](std::exception_ptr error) {
        runHandler(this, [error] { std::rethrow_exception(error); });
    });
    // Rows as low as the font allows, below the style's least row height.
    verticalHeader()->setMinimumSectionSize(1);
    applyGridLook(this);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setSortingEnabled(false);

    // Title buttons: a click shows (and turns) the sort mark; the rows keep their order.
    QHeaderView *titles = horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setSectionResizeMode(QHeaderView::Interactive);

    QPalette colours = palette();
    colours.setColor(QPalette::AlternateBase, gridRowColour);
    setPalette(colours);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { viewRowChanged(current); });
    connect(titles, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_,
            qOverload<>(&QWidget::update));
    footer_->hide();
}

DataGrid::~DataGrid() = default;

Query *DataGrid::query() const {
    return query_;
}

const QVector<GridColumn> &DataGrid::columns() const {
    return model_->columns();
}

void DataGrid::setDataFont(const QFont &font) {
    setGridFont(this, font);
}

void DataGrid::setQuery(Query *query) {
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    {
        QScopedValueRollback guard(syncing_, true);
        model_->setQuery(query);
    }
    tellSummedFields();
    rebuildSums();
    if (query) {
        connect(query, &Query::resultReset, this, &DataGrid::resultReset);
        connect(query, &Query::rowInserted, this, &DataGrid::rowInserted);
        connect(query, &Query::rowChanged, this, &DataGrid::rowChanged);
        connect(query, &Query::rowRemoved, this, &DataGrid::rowRemoved);
        connect(query, &Query::currentChanged, this, &DataGrid::currentChanged);
        connect(query, &QObject::destroyed, this, [this] {
            QScopedValueRollback guard(syncing_, true);
            model_->setQuery(nullptr);
            rebuildSums();
            footer_->update();
        });
    }
    load();
}

void DataGrid::setColumns(const QVector<GridColumn> &columns) {
    const int before = int(model_->columns().size());
    {
        QScopedValueRollback guard(syncing_, true);
        model_->setColumns(columns);
    }
    for (int c = 0; c < std::max(before, int(columns.size())); ++c)
        setItemDelegateForColumn(c, c < columns.size() && columns[c].field.isEmpty() ? rowNumbers_
                                                                                     : nullptr);
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns[c].width);
    fitColumns();
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setupSums();
    tellSummedFields();
    rebuildSums();
    showRow(currentRow());
    footer_->update();
}

void DataGrid::setFooterVisible(bool visible) {
    footerVisible_ = visible;
    updateGeometries();
    footer_->update();
}

long double DataGrid::footerSum(const QString &field) const {
    const QVector<GridColumn> &columns = model_->columns();
    for (const Sum &s : sums_) {
        if (columns[s.column].field.compare(field, Qt::CaseInsensitive) == 0)
            return s.sum.value();
    }
    return 0;
}

QString DataGrid::footerText(int column) const {
    const QVector<GridColumn> &columns = model_->columns();
    if (column < 0 || column >= columns.size())
        return {};
    if (columns[column].field.isEmpty())
        return QStringLiteral("合计");
    if (!model_->isLoaded())
        return {};
    for (const Sum &s : sums_) {
        if (s.column == column)
            return formatFloat(QStringLiteral("#0.##"), s.sum.value());
    }
    return {};
}

void DataGrid::updateGeometries() {
    // The table lays out its titles and rows with viewport margins of its own; keep a
    // bottom margin for the footer and put the footer into it. Setting the margin
    // resizes the viewport, which comes back here while the table is still laying
    // out, so the scroll ranges are computed for the smaller viewport.
    QTableView::updateGeometries();
    const int height = footerVisible_ ? footer_->rowHeight() : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != height) {
        margins.setBottom(height);
        setViewportMargins(margins);
    }
    const QRect area = viewport()->geometry();
    footer_->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
    footer_->setVisible(footerVisible_);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    QTableView::mouseDoubleClickEvent(event);
    emit gridDoubleClicked();
}

void DataGrid::mousePressEvent(QMouseEvent *event) {
    // The table would clear the selection and keep its current row, which Delete
    // would then act on unseen. Below the rows the click does nothing.
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DataGrid::setDoubleClickAnywhere(bool on) {
    if (on == doubleClickAnywhere_)
        return;
    doubleClickAnywhere_ = on;
    for (QWidget *w : {static_cast<QWidget *>(horizontalHeader()->viewport()),
                       static_cast<QWidget *>(footer_)}) {
        if (on)
            w->installEventFilter(this);
        else
            w->removeEventFilter(this);
    }
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event) {
    if (doubleClickAnywhere_ && event->type() == QEvent::MouseButtonDblClick &&
        (watched == horizontalHeader()->viewport() || watched == footer_)) {
        emit gridDoubleClicked();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::setFitColumnsToWidth(bool on) {
    fitColumns_ = on;
    horizontalHeader()->setStretchLastSection(!on);
    fitColumns();
}

void DataGrid::setWidestText(int column, const QString &text) {
    widest_[column] = text;
    fitColumns();
}

void DataGrid::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

void DataGrid::fitColumns() {
    if (!fitColumns_)
        return;
    const QVector<GridColumn> &columns = model_->columns();
    if (columns.isEmpty())
        return;
    const QFontMetrics titles(horizontalHeader()->font());
    const QFontMetrics cells(font());
    const int padding = 12;
    QVector<int> widths(columns.size());
    int weights = 0;
    for (int c = 0; c < columns.size(); ++c) {
        widths[c] = std::max(titles.horizontalAdvance(columns[c].title),
                             cells.horizontalAdvance(widest_.value(c))) +
                    padding;
        weights += columns[c].width;
    }
    const int available = viewport()->width();
    // The design's widths scaled to the grid, each at least its least width; what the
    // least widths take beyond that comes from the columns that have room to spare.
    QVector<int> fitted(columns.size());
    int total = 0;
    for (int c = 0; c < columns.size(); ++c) {
        const int scaled = weights > 0 ? columns[c].width * available / weights : 0;
        fitted[c] = std::max(widths[c], scaled);
        total += fitted[c];
    }
    int spare = 0;
    for (int c = 0; c < columns.size(); ++c)
        spare += fitted[c] - widths[c];
    const int over = std::min(total - available, spare);
    if (over > 0 && spare > 0) {
        for (int c = 0; c < columns.size(); ++c)
            fitted[c] -= int(qint64(over) * (fitted[c] - widths[c]) / spare);
    }
    // The last column takes what rounding left, as far as its least width allows.
    total = std::accumulate(fitted.begin(), fitted.end(), 0);
    fitted.back() = std::max(widths.back(), fitted.back() + available - total);
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, fitted[c]);
}

int DataGrid::currentRow() const {
    if (!model_->isLoaded() || !query_)
        return -1;
    return query_->recNo() - 1;
}

void DataGrid::resultReset() {
    if (!Query::readsAllowed()) {
        // A rollback or a failing handler is unwinding (a rolled-back write reads its
        // rows again): no read may fail now. Show nothing and read the rows once it
        // has ended, in a handler of its own.
        {
            QScopedValueRollback guard(syncing_, true);
            model_->clear();
        }
        rebuildSums();
        footer_->update();
        QTimer::singleShot(0, this, [this] {
            if (!model_->isLoaded())
                runHandler(this, [this] { load(); });
        });
        return;
    }
    listen([this] { load(); });
}

void DataGrid::listen(const std::function<void()> &work) {
    try {
        work();
    } catch (...) {
        // Nothing unwinds through the query's signal: the grid shows nothing, and the
        // query raises the error in the handler that made it emit.
        {
            QScopedValueRollback guard(syncing_, true);
            model_->clear();
        }
        rebuildSums();
        footer_->update();
        if (query_)
            query_->reportFailure(std::current_exception());
    }
}

void DataGrid::load() {
    {
        QScopedValueRollback guard(syncing_, true);
        model_->clear();
        rebuildSums();
        model_->load();
    }
    rebuildSums();
    showRow(currentRow());
    footer_->update();
}

void DataGrid::rowInserted(int row) {
    listen([this, row] { insertRow(row); });
}

void DataGrid::insertRow(int row) {
    if (!model_->isLoaded())
        return;
    {
        QScopedValueRollback guard(syncing_, true);
        model_->rowInserted(row);
    }
    rebuildSums();
    footer_->update();
}

void DataGrid::rowChanged(int row) {
    listen([this, row] { changeRow(row); });
}

void DataGrid::changeRow(int row) {
    if (!model_->isLoaded())
        return;
    model_->rowChanged(row);
    rebuildSums();
    footer_->update();
}

void DataGrid::rowRemoved(int row) {
    listen([this, row] { removeRow(row); });
}

void DataGrid::removeRow(int row) {
    if (!model_->isLoaded())
        return;
    {
        QScopedValueRollback guard(syncing_, true);
        model_->rowRemoved(row);
    }
    rebuildSums();
    footer_->update();
}

void DataGrid::currentChanged(int row) {
    listen([this, row] {
        if (!model_->isLoaded())
            return;
        showRow(row);
    });
}

void DataGrid::viewRowChanged(const QModelIndex &current) {
    if (syncing_ || !current.isValid() || !query_ || !model_->isLoaded())
        return;
    // The user moved to another row: a handler of its own, whose error is shown.
    const int row = current.row();
    runHandler(this, [this, row] { query_->moveTo(row); });
}

void DataGrid::showRow(int row) {
    QScopedValueRollback guard(syncing_, true);
    QItemSelectionModel *selection = selectionModel();
    if (row < 0 || row >= model_->rowCount()) {
        selection->clear();
        return;
    }
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && current.row() == row && selection->isRowSelected(row))
        return;
    // Keep the column so that the grid does not scroll sideways.
    const int column = current.isValid() ? current.column() : 0;
    selection->setCurrentIndex(model_->index(row, column),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DataGrid::setupSums() {
    sums_.clear();
    const QVector<GridColumn> &columns = model_->columns();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].sum && !columns[c].field.isEmpty()) {
            Sum s;
            s.column = c;
            sums_.push_back(s);
        }
    }
}

void DataGrid::rebuildSums() {
    for (Sum &s : sums_) {
        s.field = model_->fieldIndex(s.column);
        s.sum.clear();
    }
    if (!model_->isLoaded() || !query_)
        return;
    // The query keeps its sums (a long list computes them with its count), so asking
    // again after every change costs nothing.
    for (Sum &s : sums_) {
        if (s.field >= 0)
            s.sum = query_->columnSum(s.field);
    }
}

void DataGrid::tellSummedFields() {
    if (!query_)
        return;
    QStringList fields;
    for (const Sum &s : sums_)
        fields << model_->columns()[s.column].field;
    query_->setSummedFields(fields);
}
