#include "lists/xlsx_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <xlsxwriter.h>

namespace velstra {

int sheetColumnWidth(int pixels) {
    if (pixels < 4) {
        return 5;
    }
    return std::min(pixels / 4, 50);
}

namespace {

// A cell that reads as an amount or a count: an optional minus, at most nine
// digits before the point (no leading zero but a lone one), at most four after
// it. Card numbers, codes and serials keep their leading zeros or run longer,
// and stay text. Returns the number of decimals, or -1 for no number.
int numberDecimals(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const size_t intDigits = i - intStart;
    if (intDigits == 0 || intDigits > 9 || (intDigits > 1 && text[intStart] == '0')) {
        return -1;
    }
    if (i == text.size()) {
        return 0;
    }
    if (text[i] != '.') {
        return -1;
    }
    const size_t fracStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const size_t decimals = i - fracStart;
    return i == text.size() && decimals >= 1 && decimals <= 4 ? int(decimals) : -1;
}

// A column holds amounts or counts when every cell of it that is not empty
// reads as a number, and its caption does not name a number that is an
// identity (卡号, 流水号, 编号, a phone).
bool isNumberColumn(const ReportColumn& column, const ReportRows& rows, int c) {
    const QString& caption = column.caption;
    if (caption.endsWith(QStringLiteral("号")) || caption.contains(QStringLiteral("电话")) ||
        caption.contains(QStringLiteral("代码")) || caption.contains(QStringLiteral("编码"))) {
        return false;
    }
    bool any = false;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const std::string_view bytes = rows.cellBytes(r, c);
        if (bytes.empty()) {
            continue;
        }
        if (numberDecimals(bytes) < 0) {
            return false;
        }
        any = true;
    }
    return any;
}

class Workbook {
public:
    explicit Workbook(const QByteArray& path) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(path.constData(), &options);
    }
    ~Workbook() {
        if (m_book) {
            workbook_close(m_book);  // frees it; the file is deleted by the caller
        }
    }
    lxw_workbook* get() const { return m_book; }
    lxw_error close() {
        lxw_workbook* b = m_book;
        m_book = nullptr;
        return workbook_close(b);
    }

private:
    lxw_workbook* m_book = nullptr;
};

QString errorText(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

}  // namespace

ExportResult writeWorkbook(const QString& path, const WorkbookLayout& layout,
                           const QList<ReportColumn>& columns, const ReportRows& rows,
                           const Progress& progress) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) {
        return {ExportOutcome::Failed, QStringLiteral("文件夹不存在：") + folder.path()};
    }
    // A name beside the target, taken now so that no one else takes it.
    QTemporaryFile part(folder.filePath(target.fileName() + QStringLiteral(".XXXXXX.part")));
    if (!part.open()) {
        return {ExportOutcome::Failed, part.errorString()};
    }
    part.close();
    const QByteArray partPath = QFile::encodeName(part.fileName());

    Workbook book(partPath);
    if (!book.get()) {
        return {ExportOutcome::Failed, QStringLiteral("无法创建工作簿")};
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), layout.sheetName.toUtf8().constData());
    lxw_format* asText = workbook_add_format(book.get());
    if (!sheet || !asText) {
        return {ExportOutcome::Failed, QStringLiteral("无法创建工作表")};
    }
    format_set_num_format(asText, "@");
    // Amounts and counts are numbers a shop owner can add up, shown with the
    // list's own text: as many decimals as the cell has.
    lxw_format* asNumber[5] = {};
    for (int d = 0; d < 5; ++d) {
        asNumber[d] = workbook_add_format(book.get());
        if (!asNumber[d]) {
            return {ExportOutcome::Failed, QStringLiteral("无法创建工作表")};
        }
        format_set_num_format(asNumber[d], d == 0 ? "0" : ("0." + std::string(size_t(d), '0')).c_str());
    }
    std::vector<bool> numeric(size_t(std::max(0, rows.columnCount())), false);
    for (int c = 0; c < rows.columnCount() && c < columns.size(); ++c) {
        numeric[size_t(c)] = isNumberColumn(columns.at(c), rows, c);
    }
    for (int c = 0; c < columns.size(); ++c) {
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             sheetColumnWidth(columns.at(c).width), asText);
    }

    lxw_row_t row = 0;
    lxw_error failed = LXW_NO_ERROR;
    auto put = [&](lxw_row_t r, int c, const QString& text) {
        if (text.isEmpty() || failed != LXW_NO_ERROR) {
            return;
        }
        failed = worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c),
                                        text.toUtf8().constData(), asText);
    };
    for (const QString& line : layout.headerLines) {
        put(row++, 1, line);
    }
    if (layout.captionRow) {
        for (int c = 0; c < columns.size(); ++c) {
            put(row, c, columns.at(c).caption);
        }
        ++row;
    }
    std::string cell;  // the list keeps UTF-8 already: written without a conversion
    for (qsizetype r = 0; r < rows.rowCount(); ++r, ++row) {
        for (int c = 0; c < rows.columnCount() && failed == LXW_NO_ERROR; ++c) {
            const std::string_view bytes = rows.cellBytes(r, c);
            if (!bytes.empty()) {
                cell.assign(bytes);
                if (numeric[size_t(c)]) {
                    failed = worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c),
                                                    std::strtod(cell.c_str(), nullptr),
                                                    asNumber[numberDecimals(bytes)]);
                } else {
                    failed = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                                    cell.c_str(), asText);
                }
            }
        }
        if (failed != LXW_NO_ERROR) {
            return {ExportOutcome::Failed, errorText(failed)};
        }
        if ((r + 1) % kProgressEvery == 0 && progress && !progress(r + 1)) {
            return {ExportOutcome::Cancelled, QString()};
        }
    }
    for (const QString& line : layout.footerLines) {
        put(row++, 1, line);
    }
    if (failed != LXW_NO_ERROR) {
        return {ExportOutcome::Failed, errorText(failed)};
    }
    if (const lxw_error closed = book.close(); closed != LXW_NO_ERROR) {
        return {ExportOutcome::Failed, errorText(closed)};
    }
    // The temporary file was made readable by its owner only; the workbook gets
    // the permissions of any new file (the process's umask), so that whoever
    // the owner shares the folder with can open it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(partPath.constData(), 0666 & ~mask);
    // rename() replaces an earlier file of the name in one step.
    if (std::rename(partPath.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        return {ExportOutcome::Failed, QString::fromLocal8Bit(std::strerror(errno))};
    }
    part.setAutoRemove(false);
    return {ExportOutcome::Written, QString()};
}

}  // namespace velstra
