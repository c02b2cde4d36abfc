#pragma once
// The print backend: sends printouts to the workstation's printers through Qt
// Print Support (CUPS on Linux), one document per printout, in the order given;
// on a workstation without any printer it saves each printout as a PDF file.
//
// Device units. A printout's positions are layout units of 1/8 mm, the dot of a
// 203.2 dpi thermal head (receipt_paper.h). The painter is scaled by the device's
// resolution / 203.2 and font sizes are set in points of the real device, so a
// receipt has the same size in millimetres on a 203 dpi thermal driver, a 600 dpi
// laser driver, CUPS-PDF and a PDF file. Texts are drawn with their top-left
// corner at x,y of the page's printable area.
//
// The page of a printout is its paper step run through SetReceiptPaper and
// pageSizeMillimetres(): 60 mm wide for a receipt, 50 mm for a goods label, as
// long as the layout, plus the top and bottom margins that the driver keeps
// off the layout. A driver that knows only narrower paper (a 58 mm roll prints
// about 48 mm) cuts the right-hand side, as such a printer always has.

#include "app/screen_context_ui.h"
#include "sales/print_jobs.h"
#include "sales/printouts.h"

class QWidget;

namespace velstra {

// The printers the system offers, in its order: dyj and bqdyj count positions in it.
struct InstalledPrinters {
    QStringList names;
    QString defaultName;  // empty when the system names no default
};

InstalledPrinters systemPrinters();

class PrintBackend {
public:
    // pdfFolder takes the printouts when there is no printer at all; now names their files.
    PrintBackend(const SessionValues& session, QString pdfFolder, QDateTime now,
                 InstalledPrinters printers);

    // Prints every printout in order. One that cannot be printed is recorded in
    // the outcome and the next one is printed all the same. Never throws.
    PrintOutcome print(const QList<Printout>& printouts);

private:
    void printOn(const Printout& printout, PrintOutcome& outcome);
    void saveAsPdf(const Printout& printout, int position, PrintOutcome& outcome);

    SessionValues m_session;
    QString m_pdfFolder;
    QDateTime m_now;
    InstalledPrinters m_printers;
};

// Prints with the system's printers, the session's dyj and bqdyj and the PDF
// folder of confg.ini.
PrintOutcome printPrintouts(const AppContext& app, const QList<Printout>& printouts);

// Shows the outcome's one message when it has one: a warning naming every
// printout that was not printed and its printer, or where the PDF files went.
void showPrintOutcome(const ScreenContext& ctx, QWidget* parent, const PrintOutcome& outcome);

// What a screen calls once its action is recorded: prints, then tells the
// operator what went wrong, if anything. The screen then carries on to its own
// success message and its ready state.
void printAndReport(const ScreenContext& ctx, QWidget* parent, const QList<Printout>& printouts);

}  // namespace velstra
