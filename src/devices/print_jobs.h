#pragma once
// Where a printout goes and what the operator is told afterwards: the printer
// that a position setting names, the PDF files of a workstation without any
// printer, and the outcome of printing one batch of printouts.

#include "core/config_file.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velstra {

enum class PrintFault {
    NotAPosition,    // the setting holds no whole number
    PastTheList,     // no installed printer at that position
    PrinterStopped,  // the printer's queue is stopped: a job before failed, or it was paused
    PrinterMissing,  // the printer left the system before the job started
    JobFailed,       // the print system refused or broke off the document
    FileFailed,      // the PDF folder or file could not be written
    PrinterRejecting,       // the queue does not accept jobs (cupsreject)
    JobTimedOut,            // not printed in time: cancelled, so it never comes out later
    PrinterListUnreadable,  // the print server could not be asked for its printers
    // A receipt printer reached directly by its ESC/POS address:
    NotAnAddress,        // the setting begins with escpos: but is no valid address
    NotADevice,          // the address names no character device under /dev
    PrinterUnreachable,  // connection refused, no route, device not there
    PrinterNoAnswer,     // no answer within the time-out
    PrinterClosed,       // the printer closed the connection part way through
    PaperOut,
    CoverOpen,
    PrinterError,              // offline for another reason (cutter, head)
    DrawerNotOnEscPosPrinter,  // a cash drawer is set, the receipt printer has no address
};

struct PrinterChoice {
    QString name;  // empty on a fault
    std::optional<PrintFault> fault;
};

// The printer that a position setting (dyj, bqdyj) names among the installed
// printers: a position counted from 0, or -1 for the system's default printer,
// which is the first printer when the system names no default.
PrinterChoice choosePrinter(const QString& position, const QStringList& installed,
                            const QString& defaultPrinter);

struct PrintFailure {
    QString printout;  // its title
    PrintFault fault = PrintFault::JobFailed;
    QString setting;  // "dyj" or "bqdyj"
    QString settingValue;
    QString target;  // the printer's name, or the PDF file or folder
    int installedCount = 0;
    QString detail;  // the print server's own words, when it gave any

    bool operator==(const PrintFailure&) const = default;
};

// Characters of a printout that its printer cannot print, printed as "?".
struct PrintSubstitution {
    QString printout;  // its title
    QString target;    // the printer's address
    QString characters;

    bool operator==(const PrintSubstitution&) const = default;
};

// What became of one batch of printouts.
struct PrintOutcome {
    int printed = 0;  // documents handed to printers
    QList<int> jobIds;  // the print server's ids of the printed documents, in order
    QString pdfFolder;
    QStringList pdfFiles;  // documents saved as PDF files, in order
    QList<PrintFailure> failures;
    // The print server could not be asked for its printers: the PDF files were
    // saved for that reason, not because the workstation has no printer.
    bool printerListUnreadable = false;
    // Printed, but with characters the printer could not print.
    QList<PrintSubstitution> substitutions;
    // Drawer-kick pulses sent.
    int drawerKicks = 0;
};

// The one message an operator gets after a batch; empty when there is nothing to
// tell (everything went to its printer, or nothing was to be printed).
QString printOutcomeText(const PrintOutcome& outcome);

// The folder of the PDF files: confg.ini [sys] ReceiptFolder, relative to the
// folder of confg.ini (which is the program's folder); "receipts" when empty.
QString receiptFolder(const IniFile& config);

// "20261213-140322-01-储值卡消费单.pdf": the time, the position in the batch
// (from 1) and the printout's title.
QString pdfFileName(const QDateTime& now, int position, const QString& title);

}  // namespace velstra
