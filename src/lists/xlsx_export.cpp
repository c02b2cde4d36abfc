#include "lists/xlsx_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <xlsxwriter.h>

namespace velstra {

int sheetColumnWidth(int pixels) {
    if (pixels < 4) {
        return 5;
    }
    return std::min(pixels / 4, 50);
}

namespace {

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
                failed = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), cell.c_str(), asText);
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
