/*
 * Holds the rows of a report list packed as UTF-8 bytes, and feeds them to a Qt table model. Each
 * cell is stored as a length prefix followed by its bytes. A row is first built in m_row, either
 * through addCell/endRow or through append/appendFrom/appendRows, and commitRow then moves it into
 * the last block. m_rowStart records where each row begins, as a block index and an offset into
 * that block. ReportTableModel keeps the column captions and one ReportRows, and wraps each change
 * to the rows in Qt's reset or insert notifications.
 */
#include "lists/report_table.h"

#include <algorithm>
#include <charconv>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velstra {

// A cell is its length (7 bits a byte, high bit = more bytes follow) and then
// its UTF-8 bytes; a row's cells follow one another.
void ReportRows::putCell(const QString& text) {
    const qsizetype size = text.size();
    // The QString's UTF-16 code units are read directly; size counts code units, not characters.
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    // The UTF-8 length first, then the bytes straight into the row: no
    // conversion buffer per cell. A lone surrogate becomes "?", as Qt's own
    // conversion makes it.
    auto isHigh = [](char16_t c) { return c >= 0xd800 && c < 0xdc00; };
    auto isLow = [](char16_t c) { return c >= 0xdc00 && c < 0xe000; };
    // The first pass only counts the UTF-8 bytes, for example "aé中" gives 1 + 2 + 3 = 6. Both
    // passes must classify every unit the same way, because the second pass writes exactly n bytes
    // into space resized to n.
    quint64 n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (isHigh(c) && i + 1 < size && isLow(u[i + 1])) {
            // A valid surrogate pair becomes one 4-byte character, so its low half is skipped.
            n += 4;
            ++i;
        } else if (isHigh(c) || isLow(c)) {
            // A lone surrogate counts one byte, for the '?' written in its place.
            n += 1;
        } else {
            n += 3;
        }
    }
    putLength(n);
    const size_t at = m_row.size();
    m_row.resize(at + static_cast<size_t>(n));
    char* out = m_row.data() + at;
    for (qsizetype i = 0; i < size; ++i) {
        // char32_t leaves room for the combined code point of a pair, which needs up to 21 bits.
        char32_t c = u[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *out++ = static_cast<char>(0xc0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
            continue;
        }
        if (isHigh(u[i]) && i + 1 < size && isLow(u[i + 1])) {
            // For example, the pair d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
            c = 0x10000 + ((c - 0xd800) << 10) + (u[i + 1] - 0xdc00);
            ++i;
            *out++ = static_cast<char>(0xf0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
            continue;
        }
        if (isHigh(u[i]) || isLow(u[i])) {
            *out++ = '?';
            continue;
        }
        *out++ = static_cast<char>(0xe0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        *out++ = static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Writes the low 7 bits first and sets the high bit while more bytes follow. For example, 300
// becomes 0xac 0x02, while any length under 128 takes a single byte.
void ReportRows::putLength(quint64 length) {
    for (;; length >>= 7) {
        if (length < 0x80) {
            m_row.push_back(static_cast<char>(length));
            break;
        }
        m_row.push_back(static_cast<char>((length & 0x7f) | 0x80));
    }
}

void ReportRows::addCell(std::string_view utf8) {
    // A cell beyond the column count is dropped without being written.
    if (m_cellsInRow >= m_columns) {
        return;
    }
    putLength(utf8.size());
    m_row.append(utf8);
    ++m_cellsInRow;
}

void ReportRows::addCell(const QString& text) {
    if (m_cellsInRow >= m_columns) {
        return;
    }
    putCell(text);
    ++m_cellsInRow;
}

void ReportRows::addNumber(qint64 number) {
    // 24 characters are enough for any qint64, including the minus sign of the smallest value,
    // which takes 20.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    addCell(std::string_view(text, static_cast<size_t>(end - text)));
}

void ReportRows::endRow() {
    // A zero byte is a length of 0, so every missing cell reads back as empty.
    for (; m_cellsInRow < m_columns; ++m_cellsInRow) {
        m_row.push_back('\0');
    }
    commitRow();
}

namespace {
// The large blocks of a list are mapped each on its own, whatever sizes the
// process freed before (the C library otherwise raises its bar for that as
// large blocks are freed): a list given back returns its memory to the system
// at once, and a list filled on one thread and kept on another leaves no holes
// in either thread's heap.
void mapLargeBlocksOnTheirOwn() {
#ifdef __GLIBC__
    // The static initializer runs once, on the first new block, and sets the threshold to 1 MiB.
    static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1; }();
    (void)once;
#endif
}
}  // namespace

void ReportRows::commitRow() {
    const size_t n = m_row.size();
    // A new block starts when the row would push the last block past kBlockBytes. A row larger
    // than that gets a block of its own, sized to fit it.
    if (m_blocks.empty() || m_blocks.back().size() + n > kBlockBytes) {
        mapLargeBlocksOnTheirOwn();
        // A new block; the first ones of a list start small and grow.
        const size_t start = m_blocks.empty() ? size_t(16) << 10 : kBlockBytes;
        m_blocks.emplace_back().reserve(std::max(start, n));
    }
    std::string& block = m_blocks.back();
    if (block.size() + n > block.capacity()) {
        // Capacity doubles up to kBlockBytes but always fits the row, for example 16, 32, then 64
        // KiB, so a short list stays small.
        block.reserve(std::max(block.size() + n, std::min(kBlockBytes, block.capacity() * 2)));
    }
    // The offset is taken before the append, so it points at the row's first byte; the block index
    // goes in the high 32 bits.
    m_rowStart.push_back((static_cast<quint64>(m_blocks.size() - 1) << 32) | block.size());
    block.append(m_row);
    m_row.clear();
    m_cellsInRow = 0;
}

const char* ReportRows::rowData(qsizetype row) const {
    const quint64 start = m_rowStart[static_cast<size_t>(row)];
    return m_blocks[static_cast<size_t>(start >> 32)].data() + (start & 0xffffffffu);
}

void ReportRows::append(const QStringList& cells) {
    for (int c = 0; c < m_columns; ++c) {
        // Surplus cells are ignored, and missing ones are written as empty strings.
        putCell(c < cells.size() ? cells.at(c) : QString());
    }
    commitRow();
}

namespace {
// The length of the cell at p and where its text begins.
const char* cellText(const char* p, quint64* length) {
    // Decodes the length prefix written by putLength, low 7 bits first.
    quint64 n = 0;
    int shift = 0;
    unsigned char b;
    do {
        b = static_cast<unsigned char>(*p++);
        n |= static_cast<quint64>(b & 0x7f) << shift;
        shift += 7;
    } while (b & 0x80);
    *length = n;
    return p;
}
}  // namespace

void ReportRows::appendFrom(const ReportRows& other, qsizetype row, const CellChanges& replaced) {
    const char* p = other.rowData(row);
    for (int c = 0; c < m_columns; ++c) {
        quint64 n = 0;
        const char* text = cellText(p, &n);
        // Each column does a linear search of replaced, which stays cheap only while few cells are
        // replaced.
        const auto it = std::find_if(replaced.cbegin(), replaced.cend(),
                                     [c](const CellChange& r) { return r.column == c; });
        if (it != replaced.cend()) {
            if (it->isText) {
                putCell(it->text);
            } else {
                putLength(it->bytes.size());
                m_row.append(it->bytes);
            }
        } else {
            // The slice from p copies the cell's length prefix together with its bytes, unchanged.
            m_row.append(p, static_cast<size_t>(text + n - p));
        }
        p = text + n;
    }
    commitRow();
}

void ReportRows::appendRows(const ReportRows& other) {
    // The cells are walked only to find where the row ends, since lengths vary; the row is then
    // copied in one assign.
    for (qsizetype r = 0; r < other.rowCount(); ++r) {
        const char* start = other.rowData(r);
        const char* p = start;
        for (int c = 0; c < m_columns; ++c) {
            quint64 n = 0;
            p = cellText(p, &n) + n;
        }
        m_row.assign(start, static_cast<size_t>(p - start));
        commitRow();
    }
}

void ReportRows::takeRows(ReportRows&& other) {
    if (other.isEmpty()) {
        return;
    }
    // When this list is empty, the whole object is moved in, including its column count. clear()
    // then leaves other in a known empty state.
    if (isEmpty()) {
        *this = std::move(other);
        other.clear();
        return;
    }
    // The blocks are taken as they are: a row never spans two, so only the
    // block numbers of the row starts change. A block much larger than what it
    // holds is cut to size first, so that a list of many small blocks does not
    // keep their spare room.
    const quint64 shift = static_cast<quint64>(m_blocks.size()) << 32;
    m_rowStart.reserve(m_rowStart.size() + other.m_rowStart.size());
    for (const quint64 start : other.m_rowStart) {
        m_rowStart.push_back(start + shift);
    }
    for (std::string& block : other.m_blocks) {
        // A block is shrunk when its spare room exceeds an eighth of what it holds, for example a
        // 4 MiB capacity holding 1 MiB.
        if (block.capacity() - block.size() > block.size() / 8) {
            block.shrink_to_fit();
        }
        m_blocks.push_back(std::move(block));
    }
    other.clear();
}

void ReportRows::releaseRowsBefore(qsizetype row) {
    if (row <= 0 || m_blocks.empty()) {
        return;
    }
    // The block holding row is kept, because it may also hold later rows. A row past the end
    // releases every block.
    const size_t keep = row >= rowCount() ? m_blocks.size()
                                          : static_cast<size_t>(m_rowStart[static_cast<size_t>(row)] >> 32);
    // m_firstKeptBlock lets repeated calls resume where the last one stopped. Swapping with an
    // empty string frees the memory, which clear() would keep.
    for (; m_firstKeptBlock < keep; ++m_firstKeptBlock) {
        std::string().swap(m_blocks[m_firstKeptBlock]);
    }
}

std::string_view ReportRows::cellBytes(qsizetype row, int column) const {
    // Out of range gives an empty view, which cell() turns into an empty string.
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns) {
        return {};
    }
    const char* p = rowData(row);
    // The earlier cells have to be skipped one by one, so the cost grows with the column index.
    for (int c = 0;; ++c) {
        quint64 n = 0;
        p = cellText(p, &n);
        if (c == column) {
            return {p, static_cast<size_t>(n)};
        }
        p += n;
    }
}

QString ReportRows::cell(qsizetype row, int column) const {
    const std::string_view bytes = cellBytes(row, column);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QStringList ReportRows::row(qsizetype row) const {
    QStringList cells;
    for (int c = 0; c < m_columns; ++c) {
        cells << cell(row, c);
    }
    return cells;
}

void ReportRows::clear() {
    // Swapping with empty vectors gives their capacity back, which clear() would keep.
    std::vector<std::string>().swap(m_blocks);
    std::vector<quint64>().swap(m_rowStart);
    m_firstKeptBlock = 0;
    m_row.clear();
    m_cellsInRow = 0;
}

size_t ReportRows::memoryBytes() const {
    size_t bytes = m_rowStart.capacity() * sizeof(quint64);
    for (const std::string& block : m_blocks) {
        bytes += block.capacity();
    }
    return bytes;
}

void ReportTableModel::setColumns(const QList<ReportColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    // The old rows are discarded, because their layout depends on the column count.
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

void ReportTableModel::appendRows(const ReportRows& rows) {
    if (rows.isEmpty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.rowCount());
    // For example, with 100 rows shown and 50 added, rows 100 to 149 are announced as inserted.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.rowCount()) - 1);
    m_rows.appendRows(rows);
    endInsertRows();
}

void ReportTableModel::appendRows(ReportRows&& rows) {
    if (rows.isEmpty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.rowCount());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.rowCount()) - 1);
    m_rows.takeRows(std::move(rows));
    endInsertRows();
}

void ReportTableModel::clearRows() { setRows(ReportRows(static_cast<int>(m_columns.size()))); }

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.rowCount());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    // Only display and accessible text are served; any other role gets an empty QVariant.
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
