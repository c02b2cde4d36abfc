/*
 * Stores report cells compactly and serves them to Qt views. ReportRows keeps every cell in one
 * byte buffer, each cell a 7-bit length prefix followed by its UTF-8 bytes. A start offset is kept
 * per row, and a cell is found by walking the row from that offset. ReportTableModel owns the
 * columns and a ReportRows sized to them, and it resets the model whenever either is replaced.
 */
#include "reports/report_table.h"

#include <algorithm>

namespace velstra {

// A cell is its length (7 bits a byte, high bit = more bytes follow) and then
// its UTF-8 bytes; a row's cells follow one another.
void ReportRows::putCell(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    quint64 n = static_cast<quint64>(utf8.size());
    // Length 300 gives the byte (300 & 0x7f) | 0x80 = 0xAC, then n becomes 2 and is written as
    // 0x02; lengths under 128 take one byte.
    while (n >= 0x80) {
        m_text.push_back(static_cast<char>((n & 0x7f) | 0x80));
        n >>= 7;
    }
    m_text.push_back(static_cast<char>(n));
    m_text.append(utf8.constData(), static_cast<size_t>(utf8.size()));
}

void ReportRows::append(const QStringList& cells) {
    m_rowStart.push_back(m_text.size());
    // Every row holds exactly m_columns cells: missing cells become empty and extra ones are
    // dropped, so a row can be walked by column count alone.
    for (int c = 0; c < m_columns; ++c) {
        putCell(c < cells.size() ? cells.at(c) : QString());
    }
}

namespace {
// The length of the cell at p and where its text begins.
const char* cellText(const char* p, quint64* length) {
    quint64 n = 0;
    int shift = 0;
    unsigned char b;
    // Reading 0xAC then 0x02 gives 44 | (2 << 7) = 300; p must point at the start of a cell.
    do {
        b = static_cast<unsigned char>(*p++);
        n |= static_cast<quint64>(b & 0x7f) << shift;
        shift += 7;
    } while (b & 0x80);
    *length = n;
    return p;
}
}  // namespace

void ReportRows::appendFrom(const ReportRows& other, qsizetype row,
                            const QList<QPair<int, QString>>& replaced) {
    m_rowStart.push_back(m_text.size());
    // row must be in range in other, and other must have at least m_columns cells per row; neither
    // is checked.
    const char* p = other.m_text.data() + other.m_rowStart[static_cast<size_t>(row)];
    for (int c = 0; c < m_columns; ++c) {
        quint64 n = 0;
        const char* text = cellText(p, &n);
        const auto it = std::find_if(replaced.cbegin(), replaced.cend(),
                                     [c](const QPair<int, QString>& r) { return r.first == c; });
        // Unreplaced cells are copied byte for byte with their length prefix and are never
        // decoded; if a column is listed twice, the first entry wins.
        if (it != replaced.cend()) {
            putCell(it->second);
        } else {
            m_text.append(p, static_cast<size_t>(text + n - p));
        }
        p = text + n;
    }
}

QString ReportRows::cell(qsizetype row, int column) const {
    // An out-of-range row or column reads as an empty cell, so data() needs no bounds check of its
    // own.
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns) {
        return QString();
    }
    const char* p = m_text.data() + m_rowStart[static_cast<size_t>(row)];
    // The loop has no exit test, because the column was already checked to be below m_columns.
    for (int c = 0;; ++c) {
        quint64 n = 0;
        p = cellText(p, &n);
        if (c == column) {
            return QString::fromUtf8(p, static_cast<qsizetype>(n));
        }
        p += n;
    }
}

QStringList ReportRows::row(qsizetype row) const {
    QStringList cells;
    for (int c = 0; c < m_columns; ++c) {
        cells << cell(row, c);
    }
    return cells;
}

void ReportRows::clear() {
    m_text.clear();
    // Shrinking as well as clearing frees the buffers, which memoryBytes then reflects, because it
    // counts capacity.
    m_text.shrink_to_fit();
    m_rowStart.clear();
    m_rowStart.shrink_to_fit();
}

size_t ReportRows::memoryBytes() const {
    return m_text.capacity() + m_rowStart.capacity() * sizeof(quint64);
}

void ReportTableModel::setColumns(const QList<ReportColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    // Changing the columns discards every row, since their cells were encoded for the old column
    // count.
    m_rows = ReportRows(static_cast<int>(columns.size()));
    endResetModel();
}

QStringList ReportTableModel::captions() const {
    QStringList c;
    for (const ReportColumn& column : m_columns) {
        c << column.caption;
    }
    return c;
}

void ReportTableModel::setRows(ReportRows rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ReportTableModel::clearRows() { setRows(ReportRows(static_cast<int>(m_columns.size()))); }

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.rowCount());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    // Only the display and accessible text roles carry text.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return QVariant();
    }
    return m_rows.cell(index.row(), index.column());
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size()) {
        return QVariant();
    }
    return m_columns.at(section).caption;
}

}  // namespace velstra
