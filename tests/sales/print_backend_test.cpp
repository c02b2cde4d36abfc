// The print backend against real output: PDF files read back with poppler's
// tools, and a CUPS queue (cups-pdf) that scripts/test sets up.

#include "app/helpers.h"
#include "sales/print_backend_ui.h"
#include "sample_sale.h"
#include "support/recording.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using namespace velstra;
using namespace velstra::test;

namespace {

// Fixed moment handed to every print: it gives the file-name prefix "20260304-140322" and the
// serial "260304140322" that the expected texts below check.
const QDateTime kNow(QDate(2026, 3, 4), QTime(14, 3, 22));

TillSaleText cardSale() {
    // Two basket lines (price, quantity, discount): 12.5 × 2 at 1 is 25 and 8 × 1 at 0.95 is 7.6,
    // so the receipt shows 33 before discount, 32.6 after and 0.4 saved.
    return sampleCardSale({basketLine(QStringLiteral("可乐"), "12.5", "2", "1"),
                           basketLine(QStringLiteral("薯片"), "8", "1", "0.95")},
                          QStringLiteral("32.6"));
}

// Waits up to 30 s; a timeout or non-zero exit adds a non-fatal failure with the program's stderr,
// but whatever stdout was read is still returned so the test goes on.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// True once a PDF file is complete enough for pdfinfo to read it.
bool pdfReadable(const QString& path) {
    // Reports no failure, only false, so the polling loop below can keep asking while a file is
    // still being written.
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// Width and height of a PDF's first page in millimetres, as pdfinfo reads them.
QSizeF pdfPageMillimetres(const QString& path) {
    // pdfinfo gives the size in points; × 25.4 / 72 turns it into millimetres, e.g. 170.08 pts is
    // 60 mm. Without a match the default QSizeF (-1 × -1) comes back and every size check fails.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
            .match(run(QStringLiteral("pdfinfo"), {path}));
    if (!m.hasMatch()) {
        ADD_FAILURE() << "no page size in " << path.toStdString();
        return {};
    }
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

// PDF pages come in whole points (0.35 mm).
void expectPageSize(const QString& path, const QSizeF& millimetres) {
    // The 0.4 mm tolerance covers rounding to whole points, which can be off by up to 0.35 mm.
    const QSizeF page = pdfPageMillimetres(path);
    EXPECT_NEAR(page.width(), millimetres.width(), 0.4) << path.toStdString();
    EXPECT_NEAR(page.height(), millimetres.height(), 0.4) << path.toStdString();
}

// The lines of text pdftotext reads, blanks removed (it spaces runs of blanks its own way).
QStringList pdfTextLines(const QString& path) {
    QStringList lines;
    for (QString line :
         run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
             .split(QLatin1Char('\n'))) {
        // Removes every blank inside the line too, so "可乐   12.5  2  1" compares as "可乐12.521";
        // lines left empty are dropped.
        line.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    return lines;
}

// Members are built in declaration order: dir comes before app so the config path exists, and dm,
// messages and files come before the objects that hold them.
class PrintBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Names shown on the receipt: place, operator and the shop name in the closing greeting.
        app.session.dm = QStringLiteral("收银台1");
        app.session.czyxm = QStringLiteral("张三");
        app.session.sydwmc = QStringLiteral("本店");
        // All three printout kinds are switched on ("0" turns one off, as later tests do); both
        // printer settings are "-1", and with no printers installed every printout goes to a PDF
        // file.
        app.session.xfdy = app.session.qhpdy = app.session.hwbqdy = QStringLiteral("1");
        app.session.dyj = app.session.bqdyj = QStringLiteral("-1");
    }

    PrintOutcome print(const QList<Printout>& printouts, const InstalledPrinters& printers,
                       const QString& folder) {
        // A new backend for each call, so changes to the session settings between calls take
        // effect.
        return PrintBackend(app.session, folder, kNow, printers).print(printouts);
    }

    QTemporaryDir dir;
    Tf_dm dm{QStringLiteral("print-backend-test")};
    AppContext app{dm, dir.filePath(QStringLiteral("confg.ini"))};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
};

}  // namespace

TEST_F(PrintBackendTest, WithoutPrintersEveryPrintoutBecomesAPdfFile) {
    const QString folder = dir.filePath(QStringLiteral("receipts"));
    // Six printouts come back, in this order: the card receipt, two pick-up tickets and three
    // goods labels.
    const PrintOutcome outcome =
        print(cardSalePrintouts(cardSale(), app.session, kNow), InstalledPrinters{}, folder);

    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_EQ(outcome.printed, 0);
    QStringList names;
    for (const QString& path : outcome.pdfFiles) {
        names << QFileInfo(path).fileName();
    }
    // Each name is the moment's prefix, a two-digit position in the batch and the printout's
    // title.
    EXPECT_EQ(names,
              (QStringList{"20260304-140322-01-储值卡消费单.pdf", "20260304-140322-02-取货票.pdf",
                           "20260304-140322-03-取货票.pdf", "20260304-140322-04-货品标签.pdf",
                           "20260304-140322-05-货品标签.pdf", "20260304-140322-06-货品标签.pdf"}));
    // A hard stop before indexing pdfFiles[0], [1] and [3] below.
    ASSERT_EQ(outcome.pdfFiles.size(), 6);

    // The receipt's Chinese lines read back in order, on a page of 60 mm by the
    // layout's length with room for its closing "-" (2 x 30 + 880 + 50 units of
    // 1/8 mm), and a 4 mm border above and below.
    const QString receipt = outcome.pdfFiles[0];
    const QStringList expected{"储值卡消费单",
                               "------------",
                               "卡号:0000056789",
                               "姓名:李四",
                               "------------",
                               "名称单价数量折扣",
                               "可乐12.521",
                               "薯片810.95",
                               "------------",
                               "折前合计:33元",
                               "折后合计:32.6元",
                               "本次优惠:0.4",
                               "卡内余额:67.4元",
                               "本次积分:24",
                               "本次赠送积分:5",
                               "上次积分余额:100",
                               "------------",
                               "消费流水号:260304140322",
                               "------------",
                               "消费地点:收银台1",
                               "操作员:张三",
                               "时间:2026-03-04,14:03:22",
                               "------------",
                               "本店欢迎您!",
                               "-"};
    EXPECT_EQ(pdfTextLines(receipt), expected);
    // 2 × 30 + 880 + 50 = 990 units of 1/8 mm, which is 123.75 mm.
    expectPageSize(receipt, QSizeF(60, 123.75 + 8));
    // The first pick-up ticket, for the cola line: quantity 2 is printed as "2个", and date and
    // time join because blanks are removed.
    EXPECT_EQ(pdfTextLines(outcome.pdfFiles[1]),
              (QStringList{"------------", "消费流水号:260304140322", "可乐", "2个",
                           "2026-03-0414:03:22", "------------", "-"}));
    // The first label: 50 mm wide, 37.5 mm (300 units of 1/8 mm) long, plus the same 8 mm border.
    expectPageSize(outcome.pdfFiles[3], QSizeF(50, 37.5 + 8));

    // The same batch again in the same second: new files, nothing overwritten.
    const PrintOutcome again =
        print(cardSalePrintouts(cardSale(), app.session, kNow), InstalledPrinters{}, folder);
    // The name already exists from the first batch, so "-2" goes before the extension.
    EXPECT_EQ(QFileInfo(again.pdfFiles.value(0)).fileName(),
              "20260304-140322-01-储值卡消费单-2.pdf");
    // 6 files from the first batch and 6 from the second.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 12);

    // One message for the whole batch, naming the folder.
    showPrintOutcome(ctx, nullptr, outcome);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(messages.last().contains(QDir::toNativeSeparators(folder)));
    // The message counts the files written.
    EXPECT_TRUE(messages.last().contains(QStringLiteral("6份")));
}

TEST_F(PrintBackendTest, PrinterFaultsAreToldOnceAndTheRestStillPrints) {
    // Two listed names that no real printer has, and an empty second field.
    const InstalledPrinters printers{
        {QStringLiteral("velstra-no-such-printer-a"), QStringLiteral("velstra-no-such-printer-b")},
        QString()};
    // dyj chooses the printer for the receipt and tickets, bqdyj the one for labels. Positions
    // count from 0, so with two names only 0 and 1 are in range.
    const struct {
        QString dyj;
        QString bqdyj;
        PrintFault receiptFault;
        PrintFault labelFault;
    } cases[] = {
        {"2", "abc", PrintFault::PastTheList, PrintFault::NotAPosition},
        {"", "-1", PrintFault::NotAPosition, PrintFault::PrinterMissing},
        // A printer that was listed but is gone when its document starts.
        {"1", "7", PrintFault::PrinterMissing, PrintFault::PastTheList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dyj.toStdString() + " / " + c.bqdyj.toStdString());
        app.session.dyj = c.dyj;
        app.session.bqdyj = c.bqdyj;
        // Cleared so that each case is checked for exactly one message of its own.
        messages.clear();
        const PrintOutcome outcome =
            print(cardSalePrintouts(cardSale(), app.session, kNow), printers, dir.path());
        EXPECT_EQ(outcome.printed, 0);
        EXPECT_TRUE(outcome.pdfFiles.isEmpty());
        // Every printout was tried, in order, and each failure names its setting.
        ASSERT_EQ(outcome.failures.size(), 6);
        for (int i = 0; i < 6; ++i) {
            // Printouts 0–2 (receipt and two tickets) use dyj, 3–5 (labels) use bqdyj.
            const bool label = i >= 3;
            EXPECT_EQ(outcome.failures[i].fault, label ? c.labelFault : c.receiptFault) << i;
            EXPECT_EQ(outcome.failures[i].setting, label ? "bqdyj" : "dyj") << i;
        }
        showPrintOutcome(ctx, nullptr, outcome);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(messages.shown[0].caption, kApplicationTitle);
        // The message groups repeated printouts by title with their count, e.g. two tickets as
        // "取货票(2张)".
        for (const QString title : {"储值卡消费单", "取货票(2张)", "货品标签(3张)"}) {
            EXPECT_TRUE(messages.last().contains(title)) << messages.last().toStdString();
        }
    }
}

TEST_F(PrintBackendTest, AFolderThatCannotBeWrittenIsAFault) {
    // A plain file stands where a parent folder is needed, so the receipts folder below it cannot
    // be made.
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/receipts");
    // Only the receipt is left on, so exactly one failure is expected.
    app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");

    const PrintOutcome outcome =
        print(cardSalePrintouts(cardSale(), app.session, kNow), InstalledPrinters{}, folder);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0].fault, PrintFault::FileFailed);
    EXPECT_TRUE(outcome.pdfFiles.isEmpty());
    showPrintOutcome(ctx, nullptr, outcome);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("储值卡消费单")));
    EXPECT_TRUE(messages.last().contains(QDir::toNativeSeparators(folder)));
}

TEST_F(PrintBackendTest, NothingToPrintTouchesNoPrinterAndSaysNothing) {
    // With every kind off there are no printouts; the check is that no message is shown and no
    // "receipts" folder appears in the temporary dir.
    app.session.xfdy = app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");
    printAndReport(ctx, nullptr, cardSalePrintouts(cardSale(), app.session, kNow));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("receipts"))));
}

// A receipt printed through a real CUPS queue. scripts/test starts cupsd, adds a
// cups-pdf queue and a stopped one, and names them here; run by hand without
// them the test is skipped, under scripts/test it fails when CUPS is broken.
TEST_F(PrintBackendTest, PrintsThroughCups) {
    const QString queue = qEnvironmentVariable("VELSTRA_CUPS_PRINTER");
    const QString stoppedQueue = qEnvironmentVariable("VELSTRA_CUPS_STOPPED_PRINTER");
    const QString outputFolder = qEnvironmentVariable("VELSTRA_CUPS_PDF_DIR");
    if (queue.isEmpty() || stoppedQueue.isEmpty() || outputFolder.isEmpty()) {
        if (qEnvironmentVariable("VELSTRA_REQUIRE_CUPS") == QLatin1String("1")) {
            FAIL() << "scripts/test could not set up the CUPS queue; see its output";
        }
        GTEST_SKIP() << "VELSTRA_CUPS_PRINTER, VELSTRA_CUPS_STOPPED_PRINTER and "
                        "VELSTRA_CUPS_PDF_DIR are not set";
    }
    // The setting holds a position in the system's list, so the queue's index there becomes dyj.
    const InstalledPrinters printers = systemPrinters();
    const qsizetype position = printers.names.indexOf(queue);
    ASSERT_GE(position, 0) << "CUPS does not list " << queue.toStdString();
    app.session.dyj = QString::number(position);
    // Only the receipt is printed, so exactly one job reaches the queue.
    app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");

    QDir output(outputFolder);
    // Names taken before printing, so only a PDF that appears afterwards counts as this job's
    // output.
    const QStringList before = output.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    const PrintOutcome outcome =
        print(cardSalePrintouts(cardSale(), app.session, kNow), printers, dir.path());
    EXPECT_TRUE(outcome.failures.isEmpty()) << printOutcomeText(outcome).toStdString();
    EXPECT_EQ(outcome.printed, 1);

    // cups-pdf writes the page once the job has passed the queue's filters.
    QString written;
    QElapsedTimer waited;
    waited.start();
    // Polls every 250 ms for up to 90 s; a new file must also pass pdfReadable, since cups-pdf may
    // still be writing it.
    while (written.isEmpty() && waited.elapsed() < 90000) {
        QThread::msleep(250);
        for (const QString& name : output.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (!before.contains(name) && pdfReadable(output.filePath(name))) {
                written = output.filePath(name);
            }
        }
    }
    ASSERT_FALSE(written.isEmpty())
        << "no PDF from " << queue.toStdString() << " in " << outputFolder.toStdString();
    EXPECT_TRUE(
        run(QStringLiteral("pdfinfo"), {written}).contains(QStringLiteral("Pages:           1")));
    // The page is longer by the driver's top and bottom margins.
    const QSizeF page = pdfPageMillimetres(written);
    // Width stays the 60 mm layout; height lies between just under the 123.75 mm page and 140 mm
    // to allow for the driver's margins.
    EXPECT_NEAR(page.width(), 60, 0.5);
    EXPECT_GT(page.height(), 123.5);
    EXPECT_LT(page.height(), 140);
    // Removed so that later runs against the same folder start from the same files.
    QFile::remove(written);

    // A stopped queue takes nothing and is named in the one message.
    app.session.dyj = QString::number(printers.names.indexOf(stoppedQueue));
    const PrintOutcome stopped =
        print(cardSalePrintouts(cardSale(), app.session, kNow), printers, dir.path());
    // Tickets and labels are still off, so the receipt is the only failure.
    ASSERT_EQ(stopped.failures.size(), 1);
    EXPECT_EQ(stopped.failures[0].fault, PrintFault::PrinterStopped);
    EXPECT_TRUE(printOutcomeText(stopped).contains(stoppedQueue));
}
