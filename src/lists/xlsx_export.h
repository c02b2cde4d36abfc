#pragma once
// Writing a report list to an xlsx workbook: one sheet holding the header lines
// (column B), the row of captions, the list rows, and the footer lines (column
// B). A column of amounts or counts is written as numbers, each shown as the
// list shows it (its decimals kept), so that the owner can add it up; every
// other cell, card numbers, codes and serials among them, is text. Rows are streamed (constant memory); the file appears under
// its name only when it is complete, so a cancelled or failed export leaves no
// partial file behind and an earlier file of that name untouched.

#include "lists/report_table.h"

#include <QString>
#include <QStringList>

namespace velstra {

struct WorkbookLayout {
    QString sheetName;
    QStringList headerLines;
    bool captionRow = false;
    QStringList footerLines;
};

enum class ExportOutcome { Written, Cancelled, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    QString error;  // the reason, when Failed
};

// Sheet width in characters of a list column: pixels / 4, 5 for a column under
// 4 pixels, at most 50.
int sheetColumnWidth(int pixels);

ExportResult writeWorkbook(const QString& path, const WorkbookLayout& layout,
                           const QList<ReportColumn>& columns, const ReportRows& rows,
                           const Progress& progress = {});

}  // namespace velstra
