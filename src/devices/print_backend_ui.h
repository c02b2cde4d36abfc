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

#include "ui/screen_context_ui.h"
#include "core/serial_worker.h"
#include "devices/escpos.h"
#include "devices/escpos_transport.h"
#include "devices/print_jobs.h"
#include "devices/printouts.h"

#include <QHash>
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

    // The roll and the cash drawer of a receipt printer reached by its address.
    void setEscPos(const EscPosSettings& settings) { m_escPos = settings; }
    // How long such a printer may take to connect, to answer, to take the bytes.
    void setEscPosTimeout(int milliseconds) { m_escPosTimeoutMs = milliseconds; }

    // Sends the drawer-kick pulse once to the receipt printer (dyj), when the
    // settings say a cash drawer hangs on it; a fault is in the outcome, told
    // as "钱箱未打开". Nothing happens without a drawer. Never throws.
    PrintOutcome openCashDrawer();
    // Both for one cash sale: a printer found unreachable by the drawer kick is
    // not waited for again for the receipt. One outcome for the two.
    PrintOutcome openCashDrawerAndPrint(const QList<Printout>& printouts);

private:
    struct Submitted;
    PrintOutcome printBatch(const QList<Printout>& printouts);
    PrintOutcome kickDrawer();
    void printSystem(const QList<Printout>& printouts, int firstPosition, PrintOutcome& outcome);
    void printEscPos(const Printout& printout, PrintOutcome& outcome);
    // Sends to the printer at that setting's address; the fault when it failed.
    std::optional<PrintFailure> sendEscPos(PrintFailure failure, const QByteArray& bytes);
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
    EscPosSettings m_escPos;
    int m_escPosTimeoutMs = kEscPosDefaultTimeoutMs;
    // ESC/POS printers that could not be reached in this batch, by address:
    // the printouts after the first are not waited for again.
    QHash<QString, PrintFailure> m_unreachable;
};

// Prints with the system's printers, the session's dyj and bqdyj and the PDF
// folder of confg.ini.
PrintOutcome printPrintouts(const AppContext& app, const QList<Printout>& printouts);

// Shows the outcome's one message when it has one: a warning naming every
// printout that was not printed and its printer, or where the PDF files went.
void showPrintOutcome(const ScreenContext& ctx, QWidget* parent, const PrintOutcome& outcome);

// What a screen calls once its action is recorded. It returns at once and the
// screen carries on to its own success message and its ready state: printing
// runs on the print thread (printWorker), and what went wrong, if anything, is
// told in one message when it is known.
void printAndReport(const ScreenContext& ctx, QWidget* parent, const QList<Printout>& printouts);

// The one thread that prints for every screen, one batch after another.
SerialWorker& printWorker();

// The backend with the session's printers and confg.ini's PDF folder and
// ESC/POS settings.
PrintBackend printBackend(const AppContext& app);

// Opens the cash drawer on the receipt printer, when confg.ini has one there.
PrintOutcome openCashDrawer(const AppContext& app);

// What a cash sale calls once it is recorded: opens the cash drawer (when there
// is one), prints, and tells the operator in one message what went wrong; on
// the print thread, as printAndReport. Card sales call printAndReport: they
// never open the drawer, unless cash paid what the card lacked.
void printAndOpenDrawer(const ScreenContext& ctx, QWidget* parent,
                        const QList<Printout>& printouts);

}  // namespace velstra
