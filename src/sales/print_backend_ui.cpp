#include "sales/print_backend_ui.h"

#include "sales/receipt_paper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace velstra {

namespace {

constexpr double kLayoutDpi = kLayoutUnitsPerMillimetre * 25.4;
// Width and height of the box a text is drawn in; texts are never wrapped or clipped.
constexpr double kUnbounded = 100000;

QFont printoutFont() {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"), font.family()});
    return font;
}

// A PDF file keeps a border round the layout, as a receipt printer's paper
// has round its printable area.
const QMarginsF kPdfFileMargins(4, 4, 4, 4);

// Sets the printout's page on the printer. The layout is the printable area:
// the page grows by the top and bottom margins the driver keeps (or a PDF
// file's border), so that the layout's lowest line is printed; the width is
// the paper's and stays.
void setPage(QPrinter& printer, const Printout& printout,
             const std::optional<QMarginsF>& margins = std::nullopt) {
    DeviceSettings settings;
    SetReceiptPaper(settings, printout.paperWidth(), printout.paperLength());
    const QSizeF layout = pageSizeMillimetres(settings, printout.lastTextY());
    const auto apply = [&](const QSizeF& size) {
        printer.setPageSize(
            QPageSize(size, QPageSize::Millimeter, printout.title(), QPageSize::ExactMatch));
        printer.setPageOrientation(QPageLayout::Portrait);
        if (margins) {
            printer.setPageMargins(*margins, QPageLayout::Millimeter);
        }
    };
    apply(layout);
    const QMarginsF kept = printer.pageLayout().margins(QPageLayout::Millimeter);
    apply(QSizeF(layout.width(), layout.height() + kept.top() + kept.bottom()));
    printer.setDocName(printout.title());
    printer.setCreator(kApplicationTitle);
}

// Draws the printout's font and text steps as one document on a printer that is
// set up. False when the print system cannot start or finish the document.
bool paint(QPrinter& printer, const Printout& printout) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const double scale = printer.resolution() / kLayoutDpi;
    painter.scale(scale, scale);
    // The painter's scale enlarges the font as well: a point size divided by it
    // comes out at its true size on the device.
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
    const bool ended = painter.end();
    return ended && printer.printerState() != QPrinter::Error &&
           printer.printerState() != QPrinter::Aborted;
}

// True when the PDF file was written to its end: a full disk leaves a file cut
// short, which the painter does not report.
bool pdfWrittenToTheEnd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        return false;
    }
    file.seek(std::max<qint64>(0, file.size() - 32));
    return file.readAll().contains("%%EOF");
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

}  // namespace

InstalledPrinters systemPrinters() {
    return InstalledPrinters{QPrinterInfo::availablePrinterNames(),
                             QPrinterInfo::defaultPrinterName()};
}

PrintBackend::PrintBackend(const SessionValues& session, QString pdfFolder, QDateTime now,
                           InstalledPrinters printers)
    : m_session(session),
      m_pdfFolder(std::move(pdfFolder)),
      m_now(std::move(now)),
      m_printers(std::move(printers)) {}

PrintOutcome PrintBackend::print(const QList<Printout>& printouts) {
    PrintOutcome outcome;
    if (printouts.isEmpty()) {
        return outcome;
    }
    if (m_printers.names.isEmpty()) {
        outcome.pdfFolder = QDir::toNativeSeparators(m_pdfFolder);
        for (qsizetype i = 0; i < printouts.size(); ++i) {
            saveAsPdf(printouts[i], int(i) + 1, outcome);
        }
        return outcome;
    }
    for (const Printout& printout : printouts) {
        printOn(printout, outcome);
    }
    return outcome;
}

void PrintBackend::printOn(const Printout& printout, PrintOutcome& outcome) {
    PrintFailure failure;
    failure.printout = printout.title();
    failure.setting = printout.printer();
    const QString* value = m_session.find(failure.setting);
    failure.settingValue = value ? *value : QString();
    failure.installedCount = int(m_printers.names.size());

    const PrinterChoice choice =
        choosePrinter(failure.settingValue, m_printers.names, m_printers.defaultName);
    failure.target = choice.name;
    if (choice.fault) {
        failure.fault = *choice.fault;
        outcome.failures << failure;
        return;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(choice.name);
    if (info.isNull()) {
        failure.fault = PrintFault::PrinterMissing;
        outcome.failures << failure;
        return;
    }
    // A stopped queue would hold the document and print it whenever someone
    // restarts it, long after the customer has gone.
    if (info.state() == QPrinter::Error) {
        failure.fault = PrintFault::PrinterStopped;
        outcome.failures << failure;
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid() || printer.printerName() != choice.name) {
        failure.fault = PrintFault::PrinterMissing;
        outcome.failures << failure;
        return;
    }
    setPage(printer, printout);
    if (!paint(printer, printout)) {
        failure.fault = PrintFault::JobFailed;
        outcome.failures << failure;
        return;
    }
    ++outcome.printed;
}

void PrintBackend::saveAsPdf(const Printout& printout, int position, PrintOutcome& outcome) {
    PrintFailure failure;
    failure.printout = printout.title();
    failure.setting = printout.printer();
    failure.fault = PrintFault::FileFailed;
    const QDir folder(m_pdfFolder);
    if (!folder.mkpath(QStringLiteral("."))) {
        failure.target = QDir::toNativeSeparators(m_pdfFolder);
        outcome.failures << failure;
        return;
    }
    const QString path = freePath(folder, pdfFileName(m_now, position, printout.title()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setPage(printer, printout, kPdfFileMargins);
    if (!paint(printer, printout) || !pdfWrittenToTheEnd(path)) {
        failure.target = QDir::toNativeSeparators(path);
        outcome.failures << failure;
        return;
    }
    outcome.pdfFiles << path;
}

PrintOutcome printPrintouts(const AppContext& app, const QList<Printout>& printouts) {
    if (printouts.isEmpty()) {
        return PrintOutcome{};
    }
    PrintBackend backend(app.session, receiptFolder(app.config), app.clock.now(), systemPrinters());
    return backend.print(printouts);
}

void showPrintOutcome(const ScreenContext& ctx, QWidget* parent, const PrintOutcome& outcome) {
    const QString text = printOutcomeText(outcome);
    if (text.isEmpty()) {
        return;
    }
    const MessageIcon icon =
        outcome.failures.isEmpty() ? MessageIcon::Information : MessageIcon::Warning;
    ctx.say(parent, text, kApplicationTitle, icon);
}

void printAndReport(const ScreenContext& ctx, QWidget* parent, const QList<Printout>& printouts) {
    showPrintOutcome(ctx, parent, printPrintouts(ctx.app, printouts));
}

}  // namespace velstra
