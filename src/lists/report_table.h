#pragma once
// The rows of a report list, held compactly, and the table model that shows
// them. A list of a million ledger lines stays about a hundred megabytes: every
// cell's text is UTF-8 behind a one-byte length where it can, the rows packed
// into blocks of a few megabytes.

#include "core/progress.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velstra {

struct ReportColumn {
    QString caption;
    int width = 0;  // pixels
};

class ReportRows {
public:
    explicit ReportRows(int columns = 0) : m_columns(columns) {}

    int columnCount() const { return m_columns; }
    qsizetype rowCount() const { return static_cast<qsizetype>(m_rowStart.size()); }
    bool isEmpty() const { return m_rowStart.empty(); }

    // Appends one row; missing cells are empty, surplus ones are dropped.
    void append(const QStringList& cells);
    // Appends one row cell by cell: addCell() for its cells in order, then
    // endRow() (missing cells are empty). A list read from the database hands
    // the engine's UTF-8 over as it is, without making text of it.
    void addCell(std::string_view utf8);
    void addCell(const QString& text);
    void addNumber(qint64 number);
    void endRow();

    // A cell of a copied row given a new text: as UTF-8 (kept by the caller
    // until the row is appended) or as text.
    struct CellChange {
        CellChange(int c, std::string_view b) : column(c), bytes(b) {}
        CellChange(int c, const std::string& b) : column(c), bytes(b) {}
        CellChange(int c, QString t) : column(c), text(std::move(t)), isText(true) {}
        int column;
        std::string_view bytes;
        QString text;
        bool isText = false;
    };
    using CellChanges = std::vector<CellChange>;
    // Appends a row of other (same columns) as it is, but for the replaced cells.
    void appendFrom(const ReportRows& other, qsizetype row, const CellChanges& replaced);
    // Appends every row of other (same columns) as it is.
    void appendRows(const ReportRows& other);
    // The same, taking other's memory over instead of copying its rows (none
    // of them given back); other is left empty.
    void takeRows(ReportRows&& other);
    // Gives back the memory of the rows before row, whole blocks at a time, for
    // a pass that copies the rows elsewhere one after another. Those rows must
    // not be read again; rowCount() does not change.
    void releaseRowsBefore(qsizetype row);
    QString cell(qsizetype row, int column) const;
    // The cell's UTF-8 bytes where they are kept: valid until rows are added or released.
    std::string_view cellBytes(qsizetype row, int column) const;
    QStringList row(qsizetype row) const;
    void clear();
    // Bytes held for the rows (capacity, not only what is used).
    size_t memoryBytes() const;

private:
    static constexpr size_t kBlockBytes = size_t(4) << 20;
    void putCell(const QString& text);
    void putLength(quint64 length);
    // Moves the row built in m_row into the last block.
    void commitRow();
    const char* rowData(qsizetype row) const;

    int m_columns;
    std::vector<std::string> m_blocks;  // a row never spans two blocks
    size_t m_firstKeptBlock = 0;        // blocks before it were released
    std::vector<quint64> m_rowStart;    // block index << 32 | offset in the block
    std::string m_row;                  // the row being appended
    int m_cellsInRow = 0;               // cells of m_row so far
};


class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setColumns(const QList<ReportColumn>& columns);
    const QList<ReportColumn>& columns() const { return m_columns; }
    QStringList captions() const;

    void setRows(ReportRows rows);
    // Adds rows under those shown, as one insertion: a list filled block by
    // block tells its view (and a screen reader) about each block once, and
    // what is shown already stays where it is.
    void appendRows(const ReportRows& rows);
    void appendRows(ReportRows&& rows);
    void clearRows();
    const ReportRows& rows() const { return m_rows; }
    QString cell(qsizetype row, int column) const { return m_rows.cell(row, column); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<ReportColumn> m_columns;
    ReportRows m_rows;
};

}  // namespace velstra
