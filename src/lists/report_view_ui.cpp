/*
 * A QTableView over ReportTableModel that installs the report-list accessibility factory once per
 * process, then sets whole-row single selection, read-only cells and fixed 22-pixel rows. A click
 * on a row and an Enter on the selected row both go through selectedRow() and emit rowChosen with
 * that row's number.
 */
#include "lists/report_view_ui.h"

#include "lists/report_view_accessible_ui.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>

namespace velstra {

ReportView::ReportView(QWidget* parent) : QTableView(parent), m_model(new ReportTableModel(this)) {
    // Screen readers see every row and cell through the table, and only the
    // rows on screen as children (report_view_accessible_ui.h).
    static const bool accessible = [] {
        // A static local's initializer runs once, however many views are built, so the factory is
        // installed a single time.
        QAccessible::installFactory(reportViewAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Fixed row heights: a million rows scroll without measuring any of them.
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    connect(this, &QAbstractItemView::clicked, this, [this] {
        // selectedRow() gives -1 when nothing is selected, and then no row is chosen.
        if (const int row = selectedRow(); row >= 0) {
            emit rowChosen(row);
        }
    });
}

void ReportView::setColumns(const QList<ReportColumn>& columns) {
    m_model->setColumns(columns);
    // Widths go by position: column i gets columns[i].width, after the model has taken the new
    // columns.
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, columns.at(i).width);
    }
}

int ReportView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // The first selected row is taken, or -1 when there is none.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReportView::keyPressEvent(QKeyEvent* event) {
    // Enter is consumed only when a row is selected; otherwise the key goes to QTableView's own
    // handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selectedRow() >= 0) {
        emit rowChosen(selectedRow());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace velstra
