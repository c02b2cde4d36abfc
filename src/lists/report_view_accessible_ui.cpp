/*
 * Presents a ReportView to assistive technology as a table. Its children are counted as the
 * caption row followed by the data rows, and each row has a hidden row-header slot in front. Cell
 * interfaces are made only when asked for and registered with QAccessible. They are cached by
 * child index in m_cells and read their text from the model each time. The cache is dropped on any
 * model change except rows appended at the end or changed data, and also when the list interface
 * is destroyed. reportViewAccessible is the factory that builds the list interface for ReportView
 * objects.
 */
#include "lists/report_view_accessible_ui.h"

#include "lists/report_view_ui.h"

#include <QAccessibleObject>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>

namespace velstra {

namespace {

// The index of a cell among the list's children, as Qt's tables count them:
// the caption row first, and the (hidden) row header column first in each row.
int childIndex(const QAbstractItemModel* model, int row, int column) {
    // For example, with 3 columns, cell (0, 0) is child 1 × 4 + 0 + 1 = 5 and caption 0 (row -1)
    // is child 1.
    return (row + 1) * (model->columnCount() + 1) + column + 1;
}

// One cell of the list (row -1: a caption), read from the model each time it
// is asked, so that it never tells an earlier list's text.
class ReportCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ReportCellAccessible(ReportView* view, int row, int column) : m_view(view), m_row(row), m_column(column) {}

    bool isValid() const override {
        // The QPointer becomes null once the view is gone, and the model may have shrunk since the
        // cell was made.
        return m_view && m_row < m_view->model()->rowCount() && m_column < m_view->model()->columnCount();
    }
    // A cell has no QObject of its own; it is known only by its registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) {
            return QString();
        }
        const QAbstractItemModel* model = m_view->model();
        if (m_row < 0) {
            return model->headerData(m_column, Qt::Horizontal).toString();
        }
        return model->data(model->index(m_row, m_column)).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return QRect();
        }
        if (m_row < 0) {
            // A caption's rect comes from its header section, mapped to screen coordinates through
            // the header's viewport.
            const QHeaderView* header = m_view->horizontalHeader();
            const QRect r(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                          header->height());
            return QRect(header->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QRect r = m_view->visualRect(m_view->model()->index(m_row, m_column));
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // A caption cell only gets the default state.
        if (m_row >= 0) {
            s.selectable = true;
            s.focusable = true;
            s.selected = isSelected();
            const QModelIndex index = m_view->model()->index(m_row, m_column);
            s.focused = m_view->hasFocus() && m_view->currentIndex() == index;
            // A cell whose rect misses the viewport is reported both invisible and offscreen.
            s.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(index));
            s.offscreen = s.invisible;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override {
        return m_view && m_row >= 0 && m_view->selectionModel()->isSelected(m_view->model()->index(m_row, m_column));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* list = parent();
        QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
        if (!table || m_row < 0) {
            return {};
        }
        // The caption of a column is child m_column + 1, the same index that childIndex gives for
        // row -1.
        return {list->child(m_column + 1)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int row() const { return m_row; }
    int column() const { return m_column; }

private:
    QPointer<ReportView> m_view;
    int m_row;
    int m_column;
};

class ReportViewAccessible : public QAccessibleObject, public QAccessibleTableInterface {
public:
    explicit ReportViewAccessible(ReportView* view) : QAccessibleObject(view) {}
    // Deletes the registered cell interfaces this list created.
    ~ReportViewAccessible() override { forgetCells(); }

    ReportView* view() const { return static_cast<ReportView*>(object()); }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view()->parentWidget());
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        s.focused = view()->hasFocus();
        s.invisible = !view()->isVisible();
        s.readOnly = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Description ? view()->accessibleDescription() : view()->accessibleName();
    }
    QRect rect() const override {
        if (!view()->isVisible()) {
            return QRect();
        }
        return QRect(view()->mapToGlobal(QPoint(0, 0)), view()->size());
    }

    // The captions, then the rows down to the last one on screen.
    int childCount() const override {
        const int columns = view()->model()->columnCount();
        // For example, with 3 columns and row 9 the last one on screen, there are (9 + 2) × 4 = 44
        // children. With no rows, only the caption row is counted.
        return (lastRowShown() + 2) * (columns + 1);
    }
    QAccessibleInterface* child(int index) const override {
        const QAbstractItemModel* model = view()->model();
        const int columns = model->columnCount();
        if (index < 0 || columns == 0) {
            return nullptr;
        }
        // This is the inverse of childIndex: with 3 columns, index 5 gives row 5 / 4 - 1 = 0 and
        // column 5 % 4 - 1 = 0.
        const int row = index / (columns + 1) - 1;
        const int column = index % (columns + 1) - 1;
        if (column < 0 || row >= model->rowCount()) {
            return nullptr;  // the hidden row header
        }
        // Returning the cached id means the same child index always gives the same interface.
        const auto known = m_cells.constFind(index);
        if (known != m_cells.constEnd()) {
            return QAccessible::accessibleInterface(known.value());
        }
        auto* cell = new ReportCellAccessible(view(), row, column);
        // The registered id is cached so the cell can be deleted in forgetCells.
        m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only cells whose parent is this list pass, which is what the static_cast below depends
        // on.
        if (!child || child->parent() == nullptr || child->parent()->object() != view()) {
            return -1;
        }
        const auto* cell = static_cast<const ReportCellAccessible*>(child);
        return childIndex(view()->model(), cell->row(), cell->column());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Screen coordinates are mapped into the viewport before asking for the index.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleObject::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QAbstractItemModel* model = view()->model();
        // Captions are not reachable here; only data cells inside the model are.
        if (row < 0 || row >= model->rowCount() || column < 0 || column >= model->columnCount()) {
            return nullptr;
        }
        return child(childIndex(model, row, column));
    }
    int selectedCellCount() const override { return static_cast<int>(selection()->selectedIndexes().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : selection()->selectedIndexes()) {
            cells << cellAt(index.row(), index.column());
        }
        return cells;
    }
    QString columnDescription(int column) const override {
        return view()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return static_cast<int>(selection()->selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selection()->selectedRows().size()); }
    int columnCount() const override { return view()->model()->columnCount(); }
    int rowCount() const override { return view()->model()->rowCount(); }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        for (const QModelIndex& index : selection()->selectedColumns()) {
            columns << index.column();
        }
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : selection()->selectedRows()) {
            rows << index.row();
        }
        return rows;
    }
    bool isColumnSelected(int column) const override { return selection()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return selection()->isRowSelected(row); }
    // The list selects whole rows, one at a time.
    bool selectRow(int row) override {
        const QModelIndex index = view()->model()->index(row, 0);
        if (!index.isValid()) {
            return false;
        }
        // Selecting a row replaces the current selection.
        view()->selectRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        if (!isRowSelected(row)) {
            return false;
        }
        // Only one row can be selected, so unselecting it clears the whole selection.
        view()->clearSelection();
        return true;
    }
    bool unselectColumn(int) override { return false; }

    // Rows added under the list leave every cell where it was; anything else
    // renumbers them, and the cells made so far are given up.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        const int rows = view()->model()->rowCount();
        // For example, 100 rows followed by 50 appended gives an event whose last row, 149, equals
        // the new count minus one, so the cached cells keep their indices.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted &&
            event->lastRow() == rows - 1) {
            return;
        }
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged) {
            // Changed data leaves the cells valid, since they read their text from the model each
            // time.
            return;
        }
        forgetCells();
    }

private:
    QItemSelectionModel* selection() const { return view()->selectionModel(); }
    // The last row any part of which is on screen; -1 for none.
    int lastRowShown() const {
        const int rows = view()->model()->rowCount();
        if (rows == 0) {
            return -1;
        }
        // rowAt gives -1 when the viewport's bottom pixel lies below the last row, that is, when
        // the list is shorter than the viewport.
        const int bottom = view()->rowAt(view()->viewport()->height() - 1);
        return bottom < 0 ? rows - 1 : bottom;
    }
    void forgetCells() {
        // std::as_const keeps the loop from detaching the hash.
        for (const QAccessible::Id id : std::as_const(m_cells)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_cells.clear();
    }

    // mutable because the const child() fills the cache.
    mutable QHash<int, QAccessible::Id> m_cells;
};

}  // namespace

QAccessibleInterface* reportViewAccessible(const QString& className, QObject* object) {
    // Any object that is not a ReportView gets nullptr.
    Q_UNUSED(className);
    if (auto* view = qobject_cast<ReportView*>(object)) {
        return new ReportViewAccessible(view);
    }
    return nullptr;
}

}  // namespace velstra
