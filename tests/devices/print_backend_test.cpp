// The print backend against real output: PDF files read back with poppler's
// tools, and CUPS queues that scripts/test sets up (cups-pdf, stopped, refusing,
// unreachable, 58 mm and 80 mm thermal rolls).

#include "core/helpers.h"
#include "devices/cups_client.h"
#include "devices/print_backend_ui.h"
#include "sales/sample_sale.h"
#include "support/recording.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QHostAddress>
#include <QImage>
#include <QScopeGuard>
#include <QTcpServer>
#include <cups/cups.h>

using namespace velstra;
using namespace velstra::test;

namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(14, 3, 22));

TillSaleText cardSale() {
    return sampleCardSale({basketLine(QStringLiteral("可乐"), "12.5", "2", "1"),
                           basketLine(QStringLiteral("薯片"), "8", "1", "0.95")},
                          QStringLiteral("32.6"));
}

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
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// Width and height of a PDF's first page in millimetres, as pdfinfo reads them.
QSizeF pdfPageMillimetres(const QString& path) {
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
        line.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    return lines;
}

class PrintBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        app.session.dm = QStringLiteral("收银台1");
        app.session.czyxm = QStringLiteral("张三");
        app.session.sydwmc = QStringLiteral("本店");
        app.session.xfdy = app.session.qhpdy = app.session.hwbqdy = QStringLiteral("1");
        app.session.dyj = app.session.bqdyj = QStringLiteral("-1");
    }

    PrintOutcome print(const QList<Printout>& printouts, const InstalledPrinters& printers,
                       const QString& folder) {
        return PrintBackend(app.session, folder, kNow, printers).print(printouts);
    }

    QTemporaryDir dir;
    DbSession dm{QStringLiteral("print-backend-test")};
    AppContext app{dm, dir.filePath(QStringLiteral("confg.ini"))};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
};

}  // namespace

TEST_F(PrintBackendTest, WithoutPrintersEveryPrintoutBecomesAPdfFile) {
    const QString folder = dir.filePath(QStringLiteral("receipts"));
    const PrintOutcome outcome =
        print(cardSalePrintouts(cardSale(), app.session, kNow), InstalledPrinters{}, folder);

    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_EQ(outcome.printed, 0);
    QStringList names;
    for (const QString& path : outcome.pdfFiles) {
        names << QFileInfo(path).fileName();
    }
    EXPECT_EQ(names,
              (QStringList{"20260304-140322-01-储值卡消费单.pdf", "20260304-140322-02-取货票.pdf",
                           "20260304-140322-03-取货票.pdf", "20260304-140322-04-货品标签.pdf",
                           "20260304-140322-05-货品标签.pdf", "20260304-140322-06-货品标签.pdf"}));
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
    // 1.25 mm longer than its layout: the lines under the 14-point separator clear it.
    expectPageSize(receipt, QSizeF(60, 123.75 + 1.25 + 8));
    EXPECT_EQ(pdfTextLines(outcome.pdfFiles[1]),
              (QStringList{"------------", "消费流水号:260304140322", "可乐", "2个",
                           "2026-03-0414:03:22", "------------", "-"}));
    expectPageSize(outcome.pdfFiles[3], QSizeF(50, 37.5 + 8));

    // The same batch again in the same second: new files, nothing overwritten.
    const PrintOutcome again =
        print(cardSalePrintouts(cardSale(), app.session, kNow), InstalledPrinters{}, folder);
    EXPECT_EQ(QFileInfo(again.pdfFiles.value(0)).fileName(),
              "20260304-140322-01-储值卡消费单-2.pdf");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 12);

    // One message for the whole batch, naming the folder.
    showPrintOutcome(ctx, nullptr, outcome);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(messages.last().contains(QDir::toNativeSeparators(folder)));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("6份")));
}

// A 3,000-character address wraps within the paper, cut after four lines,
// instead of making the page as wide as the address.
TEST_F(PrintBackendTest, ALongTextWrapsWithinThePaper) {
    app.session.fkdy = QStringLiteral("1");
    CardIssueText card;
    card.cardNumber = QStringLiteral("0000000007");
    card.name = QStringLiteral("王五");
    card.address = QString(3000, QChar(u'路'));
    const QString folder = dir.filePath(QStringLiteral("receipts"));
    const PrintOutcome outcome =
        print(cardIssuePrintouts(card, app.session, kNow), InstalledPrinters{}, folder);
    ASSERT_EQ(outcome.pdfFiles.size(), 1);
    EXPECT_NEAR(pdfPageMillimetres(outcome.pdfFiles[0]).width(), 60, 0.4);
    const QStringList lines = pdfTextLines(outcome.pdfFiles[0]);
    const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral("^地址:路+$")));
    ASSERT_GE(at, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.value(at + 3).endsWith(QStringLiteral("…"))) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.value(at + 4), QStringLiteral("电话:"));
}

TEST_F(PrintBackendTest, PrinterFaultsAreToldOnceAndTheRestStillPrints) {
    const InstalledPrinters printers{
        {QStringLiteral("velstra-no-such-printer-a"), QStringLiteral("velstra-no-such-printer-b")},
        QString()};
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
        messages.clear();
        const PrintOutcome outcome =
            print(cardSalePrintouts(cardSale(), app.session, kNow), printers, dir.path());
        EXPECT_EQ(outcome.printed, 0);
        EXPECT_TRUE(outcome.pdfFiles.isEmpty());
        // Every printout was tried, in order, and each failure names its setting.
        ASSERT_EQ(outcome.failures.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const bool label = i >= 3;
            EXPECT_EQ(outcome.failures[i].fault, label ? c.labelFault : c.receiptFault) << i;
            EXPECT_EQ(outcome.failures[i].setting, label ? "bqdyj" : "dyj") << i;
        }
        showPrintOutcome(ctx, nullptr, outcome);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(messages.shown[0].caption, kApplicationTitle);
        for (const QString title : {"储值卡消费单", "取货票(2张)", "货品标签(3张)"}) {
            EXPECT_TRUE(messages.last().contains(title)) << messages.last().toStdString();
        }
    }
}

TEST_F(PrintBackendTest, AFolderThatCannotBeWrittenIsAFault) {
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/receipts");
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
    app.session.xfdy = app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");
    printAndReport(ctx, nullptr, cardSalePrintouts(cardSale(), app.session, kNow));
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("receipts"))));
}

// The print server does not answer (cupsd stopped, or pointed at a closed port):
// its printer list cannot be read. A printer chosen by position is then a fault,
// told with where the PDF files went; with no printer chosen the PDF files are
// what the workstation prints.
TEST_F(PrintBackendTest, APrintServerThatDoesNotAnswerIsAFault) {
    QTcpServer closed;  // a port that is free, then closed again
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QByteArray server = "127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    cupsSetServer(server.constData());
    const auto restore = qScopeGuard([] { cupsSetServer(nullptr); });

    const InstalledPrinters printers = systemPrinters();
    EXPECT_FALSE(printers.read);
    EXPECT_TRUE(printers.names.isEmpty());
    app.session.qhpdy = QStringLiteral("0");
    const QString folder = dir.filePath(QStringLiteral("receipts"));

    app.session.dyj = QStringLiteral("0");
    const PrintOutcome named =
        print(cardSalePrintouts(cardSale(), app.session, kNow), printers, folder);
    EXPECT_EQ(named.pdfFiles.size(), 4);  // the receipt and three labels, all saved
    ASSERT_EQ(named.failures.size(), 1);  // bqdyj is -1: the labels had no printer named
    EXPECT_EQ(named.failures[0].fault, PrintFault::PrinterListUnreadable);
    EXPECT_EQ(named.failures[0].setting, "dyj");
    showPrintOutcome(ctx, nullptr, named);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("储值卡消费单：小票打印机设置 dyj=0，但无法读取本机打印机列表")))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(QDir::toNativeSeparators(folder)));
    EXPECT_FALSE(messages.last().contains(QStringLiteral("本机未找到打印机")));

    app.session.dyj = app.session.bqdyj = QStringLiteral("-1");
    const PrintOutcome unnamed =
        print(cardSalePrintouts(cardSale(), app.session, kNow), printers, folder);
    EXPECT_TRUE(unnamed.failures.isEmpty());
    EXPECT_EQ(unnamed.pdfFiles.size(), 4);
    EXPECT_TRUE(printOutcomeText(unnamed).startsWith(QStringLiteral("无法读取本机打印机列表，4份单据已保存为PDF文件")));
}

namespace {

// The CUPS queues scripts/test adds for this run, by their variables. Run by
// hand without them the tests are skipped; under scripts/test they fail.
#define REQUIRE_CUPS_QUEUES(...)                                                          \
    const QStringList queues = cupsQueues({__VA_ARGS__});                                 \
    if (queues.isEmpty()) {                                                               \
        if (qEnvironmentVariable("VELSTRA_REQUIRE_CUPS") == QLatin1String("1")) {         \
            FAIL() << "scripts/test could not set up the CUPS queues; see its output";   \
        }                                                                                 \
        GTEST_SKIP() << "the VELSTRA_CUPS_* variables of scripts/test are not set";       \
    }

QStringList cupsQueues(std::initializer_list<const char*> variables) {
    QStringList queues;
    for (const char* variable : variables) {
        const QString queue = qEnvironmentVariable(variable);
        if (queue.isEmpty() || qEnvironmentVariable("VELSTRA_CUPS_PDF_DIR").isEmpty()) {
            return {};
        }
        queues << queue;
    }
    return queues;
}

// The PDF that cups-pdf writes for a job, once it is complete; empty after 90 s.
QString cupsPdfOutput(int jobId) {
    const QDir output(qEnvironmentVariable("VELSTRA_CUPS_PDF_DIR"));
    const QString pattern = QStringLiteral("*-job_%1.pdf").arg(jobId);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90000) {
        for (const QString& name : output.entryList({pattern}, QDir::Files)) {
            if (pdfReadable(output.filePath(name))) {
                return output.filePath(name);
            }
        }
        QThread::msleep(250);
    }
    ADD_FAILURE() << "no PDF of job " << jobId << " in " << output.path().toStdString();
    return {};
}

// Jobs of a queue that are not finished: what would still come out.
int activeJobs(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
}

// The box round everything inked on a PDF's first page, in millimetres, from a
// rendering at 100 dpi (cups-pdf's text cannot be read back, its ink can).
QRectF inkedMillimetres(const QString& path) {
    QTemporaryDir out;
    const QString base = out.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"),
                                     QStringLiteral("-singlefile"), QStringLiteral("-png"), path, base});
    const QImage page(base + QStringLiteral(".png"));
    EXPECT_FALSE(page.isNull()) << path.toStdString();
    QRect inked;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                inked |= QRect(x, y, 1, 1);
            }
        }
    }
    const double mm = 25.4 / 100;
    return QRectF(inked.x() * mm, inked.y() * mm, inked.width() * mm, inked.height() * mm);
}

}  // namespace

// A receipt printed through a real CUPS queue (cups-pdf): the job completes and
// cups-pdf writes its page, as long as the layout and 60 mm wide.
TEST_F(PrintBackendTest, PrintsThroughCups) {
    REQUIRE_CUPS_QUEUES("VELSTRA_CUPS_PRINTER");
    const InstalledPrinters printers = systemPrinters();
    ASSERT_TRUE(printers.read) << printers.error.toStdString();
    const qsizetype position = printers.names.indexOf(queues[0]);
    ASSERT_GE(position, 0) << "CUPS does not list " << queues[0].toStdString();
    app.session.dyj = QString::number(position);
    app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");

    PrintBackend backend(app.session, dir.path(), kNow, printers);
    backend.setJobTimeout(60000);  // a loaded test machine is slow, a printer is not
    const PrintOutcome outcome = backend.print(cardSalePrintouts(cardSale(), app.session, kNow));
    EXPECT_TRUE(outcome.failures.isEmpty()) << printOutcomeText(outcome).toStdString();
    EXPECT_EQ(outcome.printed, 1);
    ASSERT_EQ(outcome.jobIds.size(), 1);

    const QString written = cupsPdfOutput(outcome.jobIds[0]);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(
        run(QStringLiteral("pdfinfo"), {written}).contains(QStringLiteral("Pages:           1")));
    expectPageSize(written, QSizeF(60, 125));
    QFile::remove(written);
}

// Queues that would lose a receipt or print it much later: each is told, and
// nothing of it is left in the queue to come out when the printer returns.
TEST_F(PrintBackendTest, QueuesThatWouldLoseTheReceiptAreToldAndKeepNothing) {
    REQUIRE_CUPS_QUEUES("VELSTRA_CUPS_STOPPED_PRINTER", "VELSTRA_CUPS_REJECTING_PRINTER",
                        "VELSTRA_CUPS_UNREACHABLE_PRINTER");
    const InstalledPrinters printers = systemPrinters();
    app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");
    const struct {
        QString queue;
        PrintFault fault;
        QString told;
    } cases[] = {
        {queues[0], PrintFault::PrinterStopped, QStringLiteral("已停止")},
        {queues[1], PrintFault::PrinterRejecting, QStringLiteral("拒绝接受打印任务")},
        {queues[2], PrintFault::JobTimedOut, QStringLiteral("未能及时打印，已取消该单据")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue.toStdString());
        ASSERT_GE(printers.names.indexOf(c.queue), 0);
        app.session.dyj = QString::number(printers.names.indexOf(c.queue));
        PrintBackend backend(app.session, dir.path(), kNow, printers);
        backend.setJobTimeout(2000);
        QElapsedTimer took;
        took.start();
        const PrintOutcome outcome = backend.print(cardSalePrintouts(cardSale(), app.session, kNow));
        EXPECT_LT(took.elapsed(), 30000);  // bounded, not a timing figure
        EXPECT_EQ(outcome.printed, 0);
        ASSERT_EQ(outcome.failures.size(), 1);
        EXPECT_EQ(outcome.failures[0].fault, c.fault);
        const QString text = printOutcomeText(outcome);
        EXPECT_TRUE(text.contains(c.queue) && text.contains(c.told)) << text.toStdString();
        EXPECT_EQ(activeJobs(c.queue), 0);
    }

    // The server's refusal itself is seen, job id and error, when a job is sent
    // to the refusing queue regardless.
    const CupsSubmission refused =
        cupsSubmitPdf(queues[1], QStringLiteral("储值卡消费单"), QByteArray("%PDF-1.4\n"), {});
    EXPECT_EQ(refused.jobId, 0);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(activeJobs(queues[1]), 0);
}

// Thermal receipt printers: the page is as wide as the roll, and on a driver of
// fixed sizes the nearest one, not scaled, with the receipt at its top-left.
TEST_F(PrintBackendTest, ReceiptsFillTheRollOfAThermalPrinter) {
    REQUIRE_CUPS_QUEUES("VELSTRA_CUPS_58MM_PRINTER", "VELSTRA_CUPS_80MM_PRINTER");
    const InstalledPrinters printers = systemPrinters();
    app.session.qhpdy = app.session.hwbqdy = QStringLiteral("0");
    const QString longName = QStringLiteral("特级冷榨初榨橄榄油礼盒装");
    const TillSaleText longLine = sampleCardSale(
        {basketLine(longName, "128.5", "2", "0.95")}, QStringLiteral("244.15"));
    const struct {
        QString queue;
        TillSaleText sale;
        QSizeF page;
    } cases[] = {
        {queues[0], cardSale(), QSizeF(58, 125)},  // custom lengths: the receipt's own
        {queues[1], longLine, QSizeF(80, 210)},       // fixed lengths: the nearest that holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue.toStdString());
        ASSERT_GE(printers.names.indexOf(c.queue), 0);
        app.session.dyj = QString::number(printers.names.indexOf(c.queue));
        PrintBackend backend(app.session, dir.path(), kNow, printers);
        backend.setJobTimeout(60000);
        const PrintOutcome outcome = backend.print(cardSalePrintouts(c.sale, app.session, kNow));
        EXPECT_TRUE(outcome.failures.isEmpty()) << printOutcomeText(outcome).toStdString();
        ASSERT_EQ(outcome.jobIds.size(), 1);
        const QString written = cupsPdfOutput(outcome.jobIds[0]);
        ASSERT_FALSE(written.isEmpty());
        expectPageSize(written, c.page);
        // Neither scaled nor centred: the title starts at the left edge, 100
        // units (12.5 mm) down, and the closing "-" is on its line 910 units
        // (113.75 mm) down, and 10 more (1.25 mm) for the lines that clear
        // the 14-point separator, not lower.
        const QRectF inked = inkedMillimetres(written);
        EXPECT_LT(inked.left(), 1.0);
        EXPECT_NEAR(inked.top(), 13, 1);
        EXPECT_GT(inked.bottom(), 113.75 + 1.25);
        EXPECT_LT(inked.bottom(), 113.75 + 1.25 + 7);
        // The long item's line is whole: its discount ends past the 60 mm a
        // receipt's layout is wide, inside the 80 mm roll.
        EXPECT_EQ(inked.right() > 62, c.sale.basket[0].name == longName) << inked.right();
        EXPECT_LT(inked.right(), c.page.width());
        QFile::remove(written);
    }
}
