#include "devices/print_backend_ui.h"

#include "devices/cups_client.h"
#include "devices/print_media.h"
#include "devices/receipt_paper.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>

namespace velstra {

namespace {

constexpr double kLayoutDpi = kLayoutUnitsPerMillimetre * 25.4;
// The PDF's own resolution: fine enough that positions lose nothing.
constexpr int kPdfDpi = 1200;
// Width and height of the box a text is drawn in; texts are never wrapped or clipped.
constexpr double kUnbounded = 100000;
// How often a job's state is asked while it is followed.
constexpr int kPollMs = 100;

QFont printoutFont() {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"), font.family()});
    return font;
}

// A PDF file keeps a border round the layout, as a receipt printer's paper
// has round its printable area.
const QMarginsF kPdfFileMargins(4, 4, 4, 4);

// Where the layout goes on a page: the page's size and the top-left corner of
// the layout on it, in millimetres.
struct PageSetup {
    QSizeF page;
    QPointF origin;
};

// The layout's own size: the paper step run through SetReceiptPaper.
QSizeF layoutMillimetres(const Printout& printout) {
    DeviceSettings settings;
    SetReceiptPaper(settings, printout.paperWidth(), printout.paperLength());
    return pageSizeMillimetres(settings, printout.lastTextY());
}

// Where the printout's widest text line ends, from the layout's left edge, in
// millimetres, in the fonts it is printed with.
double textWidthMillimetres(const Printout& printout, const QPaintDevice& device) {
    QFont font = printoutFont();
    font.setPointSizeF(10);
    double widest = 0;
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::FontSize) {
            font.setPointSizeF(step.pointSize);
        } else if (step.kind == PrintStep::Kind::Text) {
            const double advance = QFontMetricsF(font, &device).horizontalAdvance(step.text);
            widest = std::max(widest, step.x / kLayoutUnitsPerMillimetre +
                                          advance * 25.4 / device.logicalDpiX());
        }
    }
    return widest;
}

double measureTextWidth(const Printout& printout) {
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter writer(&scratch);
    writer.setResolution(kPdfDpi);
    return textWidthMillimetres(printout, writer);
}

// The printout as a one-page PDF document; empty when it could not be drawn.
QByteArray drawPdf(const Printout& printout, const PageSetup& setup) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfDpi);
    writer.setTitle(printout.title());
    writer.setCreator(kApplicationTitle);
    writer.setPageLayout(QPageLayout(
        QPageSize(setup.page, QPageSize::Millimeter, printout.title(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));

    QPainter painter;
    if (!painter.begin(&writer)) {
        return {};
    }
    const double scale = kPdfDpi / kLayoutDpi;
    painter.scale(scale, scale);
    painter.translate(setup.origin.x() * kLayoutUnitsPerMillimetre,
                      setup.origin.y() * kLayoutUnitsPerMillimetre);
    // The painter's scale enlarges the font as well: a point size divided by it
    // comes out at its true size on the page.
    QFont font = printoutFont();
    font.setPointSizeF(10 / scale);
    painter.setFont(font);
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::FontSize) {
            font.setPointSizeF(step.pointSize / scale);
            painter.setFont(font);
        } else if (step.kind == PrintStep::Kind::Text) {
            painter.drawText(QRectF(step.x, step.y, kUnbounded, kUnbounded),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                             step.text);
        }
    }
    if (!painter.end()) {
        return {};
    }
    buffer.close();
    return pdf;
}

// Widths of texts in the printout font, in layout units, for the PDF device.
class PdfTextMeasure {
public:
    PdfTextMeasure() : m_writer(&m_scratch) {
        m_scratch.open(QIODevice::WriteOnly);
        m_writer.setResolution(kPdfDpi);
    }
    double operator()(const QString& text, int points) {
        auto found = m_metrics.find(points);
        if (found == m_metrics.end()) {
            QFont font = printoutFont();
            font.setPointSizeF(points);
            found = m_metrics.emplace(points, QFontMetricsF(font, &m_writer)).first;
        }
        return found->second.horizontalAdvance(text) * kLayoutDpi / m_writer.logicalDpiX();
    }

private:
    QBuffer m_scratch;
    QPdfWriter m_writer;
    std::map<int, QFontMetricsF> m_metrics;
};

// Text is measured and drawn on the screens' thread, the one thread where the
// fonts may be used; the print thread waits for it there (a few milliseconds).
Printout fittedForPdf(const Printout& printout, int printableWidth) {
    Printout fitted;
    printWorker().runOnHomeThread([&] {
        PdfTextMeasure measure;
        fitted = fittedToWidth(printout, printableWidth, PrintMetrics::Pdf,
                               [&measure](const QString& text, int points) {
                                   return measure(text, points);
                               });
    });
    return fitted;
}

double textWidthMillimetres(const Printout& printout) {
    double width = 0;
    printWorker().runOnHomeThread([&] { width = measureTextWidth(printout); });
    return width;
}

QByteArray renderPdf(const Printout& printout, const PageSetup& setup) {
    QByteArray pdf;
    printWorker().runOnHomeThread([&] { pdf = drawPdf(printout, setup); });
    return pdf;
}

// A file name in the folder that no earlier printout has taken.
QString freePath(const QDir& folder, const QString& name) {
    QString path = folder.filePath(name);
    const QFileInfo info(path);
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = folder.filePath(info.completeBaseName() + QStringLiteral("-%1.pdf").arg(n));
    }
    return path;
}

bool onScreenThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Printing runs on the print thread and simply waits there. Called on the
// screens' thread (velstra-admin, tests), it lets the screen repaint meanwhile.
void pause() {
    if (onScreenThread()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kPollMs);
    }
    QThread::msleep(kPollMs);
}

}  // namespace

InstalledPrinters systemPrinters() {
    const CupsPrinterList list = cupsPrinterList();
    return InstalledPrinters{list.names, list.defaultName, list.read, list.error};
}

struct PrintBackend::Submitted {
    qsizetype index = 0;  // of the printout in the batch
    QString printer;
    int jobId = 0;
    PrintFailure failure;  // filled in, should the job not complete
};

PrintBackend::PrintBackend(const SessionValues& session, QString pdfFolder, QDateTime now,
                           InstalledPrinters printers)
    : m_session(session),
      m_pdfFolder(std::move(pdfFolder)),
      m_now(std::move(now)),
      m_printers(std::move(printers)) {}

PrintFailure PrintBackend::failureFor(const Printout& printout) {
    PrintFailure failure;
    failure.printout = printout.title();
    failure.setting = printout.printer();
    const QString* value = m_session.find(failure.setting);
    failure.settingValue = value ? *value : QString();
    failure.installedCount = int(m_printers.names.size());
    return failure;
}

PrintOutcome PrintBackend::print(const QList<Printout>& printouts) {
    m_unreachable.clear();
    return printBatch(printouts);
}

PrintOutcome PrintBackend::printBatch(const QList<Printout>& printouts) {
    PrintOutcome outcome;
    const auto direct = [&](qsizetype i) {
        const QString* value = m_session.find(printouts[i].printer());
        return value && isEscPosSetting(*value);
    };
    // Printouts for printers reached by address go straight to them; the runs
    // between them go to the print server together, keeping the batch's order.
    for (qsizetype i = 0; i < printouts.size();) {
        qsizetype end = i + 1;
        while (end < printouts.size() && direct(end) == direct(i)) {
            ++end;
        }
        if (direct(i)) {
            for (qsizetype k = i; k < end; ++k) {
                printEscPos(printouts[k], outcome);
            }
        } else {
            printSystem(printouts.mid(i, end - i), int(i), outcome);
        }
        i = end;
    }
    return outcome;
}

void PrintBackend::printSystem(const QList<Printout>& printouts, int firstPosition,
                               PrintOutcome& outcome) {
    if (!m_printers.read || m_printers.names.isEmpty()) {
        // A printer named by its position cannot be found when the print server
        // does not answer: that is a fault, not a workstation without printers.
        if (!m_printers.read) {
            outcome.printerListUnreadable = true;
            for (const Printout& printout : printouts) {
                PrintFailure failure = failureFor(printout);
                bool isNumber = false;
                if (failure.settingValue.trimmed().toInt(&isNumber) >= 0 && isNumber) {
                    failure.fault = PrintFault::PrinterListUnreadable;
                    failure.installedCount = 0;
                    failure.detail = m_printers.error;
                    outcome.failures << failure;
                }
            }
        }
        outcome.pdfFolder = QDir::toNativeSeparators(m_pdfFolder);
        for (qsizetype i = 0; i < printouts.size(); ++i) {
            saveAsPdf(printouts[i], firstPosition + int(i) + 1, outcome);
        }
        return;
    }
    // Every job is made first, in order; then all are followed together.
    QList<std::optional<PrintFailure>> failures(printouts.size());
    QList<Submitted> jobs;
    for (qsizetype i = 0; i < printouts.size(); ++i) {
        PrintFailure failure = failureFor(printouts[i]);
        if (std::optional<Submitted> job = submit(printouts[i], failure)) {
            job->index = i;
            jobs << *job;
        } else {
            failures[i] = failure;
        }
    }
    follow(jobs, failures, outcome);
    for (const std::optional<PrintFailure>& failure : failures) {
        if (failure) {
            outcome.failures << *failure;
        }
    }
}

std::optional<PrintBackend::Submitted> PrintBackend::submit(const Printout& laidOut,
                                                            PrintFailure& failure) {
    const PrinterChoice choice =
        choosePrinter(failure.settingValue, m_printers.names, m_printers.defaultName);
    failure.target = choice.name;
    if (choice.fault) {
        failure.fault = *choice.fault;
        return std::nullopt;
    }
    const CupsQueueState queue = cupsQueueState(choice.name);
    if (!queue.found) {
        failure.fault = PrintFault::PrinterMissing;
        return std::nullopt;
    }
    // A refusing queue would drop the job; a stopped one would hold it and
    // print it whenever someone restarts it, long after the customer has gone.
    if (!queue.accepting) {
        failure.fault = PrintFault::PrinterRejecting;
        failure.detail = queue.message;
        return std::nullopt;
    }
    if (queue.stopped) {
        failure.fault = PrintFault::PrinterStopped;
        return std::nullopt;
    }
    const QMarginsF& margins = queue.media.margins;
    // No line runs past the roll: it is wrapped at its printable width.
    int printable = laidOut.paperWidth();
    if (const auto roll = queue.media.rollWidth(); roll && laidOut.printer() == kReceiptPrinter) {
        printable = int((*roll - margins.left() - margins.right()) * kLayoutUnitsPerMillimetre);
    }
    const Printout printout = fittedForPdf(laidOut, printable);
    const QSizeF layout = layoutMillimetres(printout);
    const PageChoice page = choosePage(
        queue.media, QSizeF(layout.width(), layout.height() + margins.top() + margins.bottom()),
        margins.left() + textWidthMillimetres(printout) + margins.right(),
        printout.printer() == kReceiptPrinter);
    const QByteArray pdf = renderPdf(printout, {page.page, QPointF(margins.left(), margins.top())});
    if (pdf.isEmpty()) {
        failure.fault = PrintFault::JobFailed;
        return std::nullopt;
    }
    CupsOptions options{{QStringLiteral("print-scaling"), QStringLiteral("none")}};
    if (!page.media.isEmpty()) {
        options.append({QStringLiteral("media"), page.media});
    }
    const CupsSubmission submission = cupsSubmitPdf(choice.name, printout.title(), pdf, options);
    if (submission.jobId <= 0) {
        failure.fault = PrintFault::JobFailed;
        failure.detail = submission.error;
        return std::nullopt;
    }
    return Submitted{0, choice.name, submission.jobId, failure};
}

void PrintBackend::follow(QList<Submitted>& jobs, QList<std::optional<PrintFailure>>& failures,
                          PrintOutcome& outcome) {
    QList<Submitted> completed;
    // The printed documents are counted in the batch's order, whenever they completed.
    const auto count = qScopeGuard([&] {
        std::sort(completed.begin(), completed.end(),
                  [](const Submitted& a, const Submitted& b) { return a.index < b.index; });
        for (const Submitted& job : completed) {
            ++outcome.printed;
            outcome.jobIds << job.jobId;
        }
    });
    QDeadlineTimer deadline(m_jobTimeoutMs);
    while (!jobs.isEmpty()) {
        for (qsizetype i = 0; i < jobs.size();) {
            const CupsJobStatus status = cupsJobStatus(jobs[i].jobId);
            if (status.state == CupsJobState::Waiting) {
                ++i;
                continue;
            }
            if (status.state == CupsJobState::Completed) {
                completed << jobs[i];
                deadline.setRemainingTime(m_jobTimeoutMs);
            } else {
                PrintFailure failure = jobs[i].failure;
                failure.fault = PrintFault::JobFailed;
                failure.detail = status.reason;
                failures[jobs[i].index] = failure;
            }
            jobs.removeAt(i);
        }
        if (jobs.isEmpty()) {
            return;
        }
        if (deadline.hasExpired()) {
            break;
        }
        pause();
    }
    // Nothing completed in time: the printer does not print. What is left is
    // cancelled, so that it does not come out whenever the printer returns.
    for (const Submitted& job : jobs) {
        PrintFailure failure = job.failure;
        failure.fault = PrintFault::JobTimedOut;
        const CupsJobStatus status = cupsJobStatus(job.jobId);
        failure.detail = status.reason;
        QString error;
        if (status.state == CupsJobState::Completed) {
            completed << job;  // at the last moment
            continue;
        }
        if (status.state == CupsJobState::Waiting && !cupsCancel(job.printer, job.jobId, &error)) {
            failure.detail = error;
        }
        failures[job.index] = failure;
    }
}

void PrintBackend::saveAsPdf(const Printout& laidOut, int position, PrintOutcome& outcome) {
    PrintFailure failure = failureFor(laidOut);
    failure.fault = PrintFault::FileFailed;
    failure.installedCount = 0;
    failure.settingValue.clear();
    const QDir folder(m_pdfFolder);
    if (!folder.mkpath(QStringLiteral("."))) {
        failure.target = QDir::toNativeSeparators(m_pdfFolder);
        outcome.failures << failure;
        return;
    }
    const QString path = freePath(folder, pdfFileName(m_now, position, laidOut.title()));
    const QMarginsF& border = kPdfFileMargins;
    // Its lines keep within the paper's width, the border included.
    const Printout printout = fittedForPdf(
        laidOut, laidOut.paperWidth() -
                     int((border.left() + border.right()) * kLayoutUnitsPerMillimetre));
    const QSizeF layout = layoutMillimetres(printout);
    // The page keeps the layout's width, border included, unless a text line is wider.
    const QSizeF page(std::max(layout.width(), border.left() + textWidthMillimetres(printout) +
                                                   border.right()),
                      layout.height() + border.top() + border.bottom());
    const QByteArray pdf = renderPdf(printout, {page, QPointF(border.left(), border.top())});
    // Written whole or not at all: a full disk leaves no file cut short.
    QSaveFile file(path);
    if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() ||
        !file.commit()) {
        failure.target = QDir::toNativeSeparators(path);
        outcome.failures << failure;
        return;
    }
    outcome.pdfFiles << path;
}

namespace {

PrintFault printFault(EscPosFault fault) {
    switch (fault) {
        case EscPosFault::NotADevice:
            return PrintFault::NotADevice;
        case EscPosFault::Unreachable:
            return PrintFault::PrinterUnreachable;
        case EscPosFault::NoAnswer:
            return PrintFault::PrinterNoAnswer;
        case EscPosFault::ClosedMidway:
            return PrintFault::PrinterClosed;
        case EscPosFault::CoverOpen:
            return PrintFault::CoverOpen;
        case EscPosFault::PaperOut:
            return PrintFault::PaperOut;
        case EscPosFault::PrinterError:
            break;
    }
    return PrintFault::PrinterError;
}

const QString kCashDrawer = QStringLiteral("钱箱未打开");

}  // namespace

std::optional<PrintFailure> PrintBackend::sendEscPos(PrintFailure failure, const QByteArray& bytes) {
    failure.installedCount = 0;
    failure.target = failure.settingValue.trimmed();
    if (const auto known = m_unreachable.constFind(failure.target); known != m_unreachable.cend()) {
        failure.fault = known->fault;
        failure.detail = known->detail;
        return failure;
    }
    const std::optional<EscPosAddress> address = parseEscPosAddress(failure.settingValue);
    if (!address) {
        failure.fault = PrintFault::NotAnAddress;
        return failure;
    }
    EscPosTransportOptions options;
    options.timeoutMs = m_escPosTimeoutMs;
    options.whileWaiting = [] {
        if (onScreenThread()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    const EscPosResult result = sendToEscPosPrinter(*address, bytes, options);
    if (result.ok()) {
        return std::nullopt;
    }
    failure.fault = printFault(*result.fault);
    failure.detail = result.detail;
    // A printer that cannot be reached is not waited for again in this batch;
    // one out of paper is asked again, as it answers at once.
    if (*result.fault == EscPosFault::Unreachable || *result.fault == EscPosFault::NoAnswer ||
        *result.fault == EscPosFault::NotADevice) {
        m_unreachable.insert(failure.target, failure);
    }
    return failure;
}

void PrintBackend::printEscPos(const Printout& printout, PrintOutcome& outcome) {
    const EscPosDocument document = encodeEscPos(
        fittedToWidth(printout, std::min(printout.paperWidth(), printableDots(m_escPos.rollMillimetres)),
                      PrintMetrics::Thermal),
        m_escPos.rollMillimetres);
    if (std::optional<PrintFailure> failure = sendEscPos(failureFor(printout), document.bytes)) {
        outcome.failures << *failure;
        return;
    }
    ++outcome.printed;
    if (!document.unprintable.isEmpty()) {
        const QString* value = m_session.find(printout.printer());
        outcome.substitutions << PrintSubstitution{printout.title(), value->trimmed(),
                                                   document.unprintable};
    }
}

PrintOutcome PrintBackend::openCashDrawer() {
    m_unreachable.clear();
    return kickDrawer();
}

PrintOutcome PrintBackend::openCashDrawerAndPrint(const QList<Printout>& printouts) {
    m_unreachable.clear();
    // The drawer first: the cashier hands out change while the receipt prints.
    // A printer the kick could not reach is not waited for again.
    PrintOutcome outcome = kickDrawer();
    const PrintOutcome printed = printBatch(printouts);
    outcome.printed += printed.printed;
    outcome.jobIds += printed.jobIds;
    outcome.pdfFolder = printed.pdfFolder;
    outcome.pdfFiles += printed.pdfFiles;
    outcome.failures += printed.failures;
    outcome.printerListUnreadable = printed.printerListUnreadable;
    outcome.substitutions += printed.substitutions;
    return outcome;
}

PrintOutcome PrintBackend::kickDrawer() {
    PrintOutcome outcome;
    if (!m_escPos.cashDrawer) {
        return outcome;
    }
    PrintFailure failure;
    failure.printout = kCashDrawer;
    failure.setting = kReceiptPrinter;
    failure.settingValue = m_session.dyj;
    if (!isEscPosSetting(m_session.dyj)) {
        failure.fault = PrintFault::DrawerNotOnEscPosPrinter;
        outcome.failures << failure;
        return outcome;
    }
    if (std::optional<PrintFailure> failed = sendEscPos(failure, escPosDrawerKick())) {
        outcome.failures << *failed;
        return outcome;
    }
    outcome.drawerKicks = 1;
    return outcome;
}

PrintBackend printBackend(const AppContext& app) {
    PrintBackend backend(app.session, receiptFolder(app.config), app.clock.now(), systemPrinters());
    backend.setEscPos(escPosSettings(app.config));
    return backend;
}

PrintOutcome openCashDrawer(const AppContext& app) {
    if (!escPosSettings(app.config).cashDrawer) {
        return PrintOutcome{};
    }
    PrintBackend backend(app.session, receiptFolder(app.config), app.clock.now(), InstalledPrinters{});
    backend.setEscPos(escPosSettings(app.config));
    return backend.openCashDrawer();
}

PrintOutcome printPrintouts(const AppContext& app, const QList<Printout>& printouts) {
    if (printouts.isEmpty()) {
        return PrintOutcome{};
    }
    return printBackend(app).print(printouts);
}

SerialWorker& printWorker() {
    static SerialWorker worker(QStringLiteral("printing"));
    return worker;
}

namespace {

// Prints on the print thread and tells the outcome on the screens' thread. The
// job gets copies of what it reads; the printer list is asked there too, as a
// print server that does not answer would hold up whoever asks.
void printInBackground(const ScreenContext& ctx, QWidget* parent,
                       const QList<Printout>& printouts, bool drawer) {
    const EscPosSettings escPos = escPosSettings(ctx.app.config);
    drawer = drawer && escPos.cashDrawer;
    if (printouts.isEmpty() && !drawer) {
        return;
    }
    const SessionValues session = ctx.app.session;
    const QString folder = receiptFolder(ctx.app.config);
    const QDateTime now = ctx.app.clock.now();
    auto outcome = std::make_shared<PrintOutcome>();
    const ScreenContext* context = &ctx;
    QPointer<QWidget> owner(parent);
    printWorker().post(
        [=] {
            // Without printouts only the drawer is wanted: the print server is not asked.
            PrintBackend backend(session, folder, now,
                                 printouts.isEmpty() ? InstalledPrinters{} : systemPrinters());
            backend.setEscPos(escPos);
            *outcome = drawer ? backend.openCashDrawerAndPrint(printouts)
                              : backend.print(printouts);
        },
        [=] { showPrintOutcome(*context, owner.data(), *outcome); });
}

}  // namespace

void printAndOpenDrawer(const ScreenContext& ctx, QWidget* parent,
                        const QList<Printout>& printouts) {
    printInBackground(ctx, parent, printouts, /*drawer=*/true);
}

void showPrintOutcome(const ScreenContext& ctx, QWidget* parent, const PrintOutcome& outcome) {
    const QString text = printOutcomeText(outcome);
    if (text.isEmpty()) {
        return;
    }
    const MessageIcon icon = outcome.failures.isEmpty() && outcome.substitutions.isEmpty()
                                 ? MessageIcon::Information
                                 : MessageIcon::Warning;
    ctx.say(parent, text, kApplicationTitle, icon);
}

void printAndReport(const ScreenContext& ctx, QWidget* parent, const QList<Printout>& printouts) {
    printInBackground(ctx, parent, printouts, /*drawer=*/false);
}

}  // namespace velstra
