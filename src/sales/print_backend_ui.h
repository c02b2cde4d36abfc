#pragma once
// The print backend: sends printouts to the workstation's printers through the
// print server (CUPS), one job per printout, in the order given; on a
// workstation without any printer it saves each printout as a PDF file.
//
// Each printout is drawn as a one-page PDF document and submitted with libcups.
// Before a job is made the queue must exist, accept jobs and not be stopped; a
// job that the server refuses, or that is not completed within the job time-out
// (a printer that does not answer), is cancelled and told to the operator, so
// no receipt comes out hours later when the printer returns.
//
// Device units. A printout's positions are layout units of 1/8 mm, the dot of a
// 203.2 dpi thermal head (receipt_paper.h). The painter is scaled from the PDF's
// resolution and font sizes are set in real points, so a receipt has the same
// size in millimetres on every printer and in a PDF file. Texts are drawn with
// their top-left corner at x,y of the printable area, which starts at the
// printer's own margins.
//
// The page of a printout (print_media.h): on a receipt printer, as wide as its
// roll (58 or 80 mm) when the driver tells one, otherwise as wide as the paper
// step (60 mm for a receipt, 50 mm for a goods label), and never narrower than
// its widest text line; as long as the layout plus the printer's top and bottom
// margins. Where the driver has no custom sizes the nearest fixed size is taken
// and the job asks for no scaling, so the printout is neither shrunk nor moved.

#include "app/screen_context_ui.h"
#include "sales/print_jobs.h"
#include "sales/printouts.h"

#include <optional>

class QWidget;

namespace velstra {

// The printers the system offers, in its order: dyj and bqdyj count positions in it.
struct InstalledPrinters {
    QStringList names;
    QString defaultName;  // empty when the system names no default
    // False when the print server could not be asked: the names are then unknown.
    bool read = true;
    QString error;
};

InstalledPrinters systemPrinters();

class PrintBackend {
public:
    // pdfFolder takes the printouts when there is no printer at all; now names their files.
    PrintBackend(const SessionValues& session, QString pdfFolder, QDateTime now,
                 InstalledPrinters printers);

    // Prints every printout in order. One that cannot be printed is recorded in
    // the outcome and the next one is printed all the same. Returns once every
    // job has completed, or was cancelled because none completed within the job
    // time-out. Never throws.
    PrintOutcome print(const QList<Printout>& printouts);

    // How long a printer may take to complete a job; each job completed gives
    // the jobs behind it the same time again.
    void setJobTimeout(int milliseconds) { m_jobTimeoutMs = milliseconds; }
    static constexpr int kDefaultJobTimeoutMs = 10000;

private:
    struct Submitted;
    std::optional<Submitted> submit(const Printout& printout, PrintFailure& failure);
    void follow(QList<Submitted>& jobs, QList<std::optional<PrintFailure>>& failures,
                PrintOutcome& outcome);
    void saveAsPdf(const Printout& printout, int position, PrintOutcome& outcome);
    PrintFailure failureFor(const Printout& printout);

    SessionValues m_session;
    QString m_pdfFolder;
    QDateTime m_now;
    InstalledPrinters m_printers;
    int m_jobTimeoutMs = kDefaultJobTimeoutMs;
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
