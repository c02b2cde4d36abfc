#pragma once
// The list of reports and of the member register: a table view over the compact
// rows of ReportTableModel, looking and answering like the short lists
// (ReportList): whole-row single selection, grid lines, read-only, a click or
// Enter on a row chooses it.

#include "lists/report_table.h"

#include <QTableView>

namespace velstra {

class ReportView : public QTableView {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    ReportTableModel* table() const { return m_model; }
    // Captions and widths in pixels; the rows are emptied.
    void setColumns(const QList<ReportColumn>& columns);
    void setRows(ReportRows rows) { m_model->setRows(std::move(rows)); }
    void clearRows() { m_model->clearRows(); }
    int rowCount() const { return m_model->rowCount(); }
    QString cell(int row, int column) const { return m_model->cell(row, column); }
    int selectedRow() const;

signals:
    // The operator clicked a row, or pressed Enter on the selected one.
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ReportTableModel* m_model;
};

}  // namespace velstra
