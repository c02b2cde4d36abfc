// The print backend with a receipt printer reached by its ESC/POS address: the
// fake printer on loopback records what a sale prints, how faults are told, and
// when the cash drawer opens.

#include "core/app_context.h"
#include "devices/print_backend_ui.h"
#include "sales/sample_sale.h"
#include "support/fake_escpos_printer.h"
#include "support/money_support.h"
#include "support/recording.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace velstra;
using namespace velstra::test;

namespace {

// A fixed time, so the label file names and printout stamps are predictable: 20260304-140322.
const QDateTime kNow(QDate(2026, 3, 4), QTime(14, 3, 22));

// The lines give 12.5 × 2 × 1 + 8 × 1 × 0.95 = 25 + 7.6 = 32.6, the total passed.
TillSaleText sale() {
    return sampleCardSale({basketLine(QStringLiteral("可乐"), "12.5", "2", "1"),
                           basketLine(QStringLiteral("薯片"), "8", "1", "0.95")},
                          QStringLiteral("32.6"));
}

// Writes each decoded line as "y [x2] text" so it can be compared with layoutTexts. x is left out.
QStringList texts(const QList<EscPosLine>& lines) {
    QStringList out;
    for (const EscPosLine& l : lines) {
        out << QStringLiteral("%1 %2%3").arg(l.y).arg(l.doubled ? "[x2] " : "", l.text);
    }
    return out;
}

// Follows the font size through the steps, starting at 10 points, and marks text at 14 points or
// more as doubled. This is the same rule the encoder uses for double size.
QStringList layoutTexts(const Printout& printout) {
    QStringList out;
    int points = 10;
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::FontSize) {
            points = step.pointSize;
        } else if (step.kind == PrintStep::Kind::Text) {
            out << QStringLiteral("%1 %2%3").arg(step.y).arg(points >= 14 ? "[x2] " : "", step.text);
        }
    }
    return out;
}

// Counts kicks over every byte the printer has received across all connections, so the count only
// grows within a test.
int drawerKicks(const FakeEscPosPrinter& printer) {
    return decodeEscPos(printer.received()).drawerKicks;
}

class EscPosPrintTest : public ::testing::Test {
protected:
    // Fills in the session fields the printouts and the backend read before each test. Individual
    // tests then change dyj, qhpdy and others as needed.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        app.session.dm = QStringLiteral("收银台1");
        app.session.czyxm = QStringLiteral("张三");
        app.session.sydwmc = QStringLiteral("本店");
        app.session.xfdy = app.session.qhpdy = QStringLiteral("1");
        app.session.hwbqdy = QStringLiteral("0");
        app.session.bqdyj = QStringLiteral("-1");
    }

    // Builds a new backend on each call, with no installed printers, so that ESC/POS settings are
    // read from confg.ini at that moment. A RollWidth written between calls takes effect on the
    // next print. The 300 ms timeout keeps the fault cases short.
    PrintOutcome print(const QList<Printout>& printouts) {
        PrintBackend backend(app.session, dir.filePath(QStringLiteral("receipts")), kNow,
                             InstalledPrinters{});
        backend.setEscPos(escPosSettings(app.config));
        backend.setEscPosTimeout(300);
        return backend.print(printouts);
    }

    // Members are initialised in declaration order. dir must exist before app takes a path inside
    // it, and ctx must come after app, messages and files.
    QTemporaryDir dir;
    DbSession dm{QStringLiteral("escpos-print-test")};
    AppContext app{dm, dir.filePath(QStringLiteral("confg.ini"))};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
};

}  // namespace

TEST_F(EscPosPrintTest, ASaleGoesToTheAddressedPrinterAndTheRestAsBefore) {
    FakeEscPosPrinter printer;
    app.session.dyj = printer.address();
    app.session.hwbqdy = QStringLiteral("1");  // labels: bqdyj -1, no printer here: PDF files

    const QList<Printout> printouts = cardSalePrintouts(sale(), app.session, kNow);
    const PrintOutcome outcome = print(printouts);
    ASSERT_TRUE(printer.waitUntilIdle());

    EXPECT_TRUE(outcome.failures.isEmpty());
    // Each printout is a separate connection, so the three printouts give three recorded jobs
    // below.
    EXPECT_EQ(outcome.printed, 3);  // the receipt and two pickup tickets
    // Their batch positions name the label files, as without the ESC/POS printer.
    ASSERT_EQ(outcome.pdfFiles.size(), 3);
    EXPECT_EQ(QFileInfo(outcome.pdfFiles[0]).fileName(), "20260304-140322-04-货品标签.pdf");

    const QList<QByteArray> jobs = printer.connections();
    ASSERT_EQ(jobs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const DecodedEscPos decoded = decodeEscPos(jobs[i]);
        // Same Chinese lines in the same order with the same feeds as the layout
        // fitted to the roll.
        EXPECT_EQ(texts(decoded.lines),
                  layoutTexts(fittedToWidth(printouts[i], 384, PrintMetrics::Thermal)));
        EXPECT_EQ(decoded.cuts, 1);
        EXPECT_EQ(decoded.drawerKicks, 0);
        EXPECT_TRUE(decoded.unknown.isEmpty());
    }
    // The double-height separator ends at 198: the 10-point lines below it move down to clear it.
    EXPECT_EQ(texts(decodeEscPos(jobs[0]).lines).mid(0, 3),
              (QStringList{"100 [x2] 储值卡消费单", "150 [x2] ------------", "198 卡号:0000056789"}));

    // The roll width comes from confg.ini.
    app.config.write(QStringLiteral("sys"), QStringLiteral("RollWidth"), QStringLiteral("80"));
    print({printouts[0]});
    ASSERT_TRUE(printer.waitUntilIdle());
    // With RollWidth set to 80, the next job declares a print width of 576 dots.
    EXPECT_EQ(decodeEscPos(printer.connections().last()).printWidth, 576);
}

TEST_F(EscPosPrintTest, PrinterFaultsAreToldAndNothingIsWaitedForTwice) {
    const struct {
        FakeEscPosPrinter::Mode mode;
        PrintFault fault;
        const char* told;
        // Refuse makes no connection. NeverAnswer makes one connection, after which the rest of
        // the batch is given up without waiting again. The other modes connect once per printout
        // but are refused before any page is cut.
        int connections;  // of three printouts
    } cases[] = {
        {FakeEscPosPrinter::Mode::Refuse, PrintFault::PrinterUnreachable, "无法连接", 0},
        {FakeEscPosPrinter::Mode::NeverAnswer, PrintFault::PrinterNoAnswer, "无响应", 1},
        {FakeEscPosPrinter::Mode::CloseMidway, PrintFault::PrinterClosed, "中途断开", 3},
        {FakeEscPosPrinter::Mode::PaperOut, PrintFault::PaperOut, "缺纸", 3},
        {FakeEscPosPrinter::Mode::CoverOpen, PrintFault::CoverOpen, "纸仓盖", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        FakeEscPosPrinter printer(c.mode);
        app.session.dyj = printer.address();
        messages.clear();
        const PrintOutcome outcome = print(cardSalePrintouts(sale(), app.session, kNow));
        printer.waitUntilIdle();
        EXPECT_EQ(outcome.printed, 0);
        // Every printout in the batch is reported as failed with the printer's address, even those
        // that were never tried.
        ASSERT_EQ(outcome.failures.size(), 3);
        for (const PrintFailure& failure : outcome.failures) {
            EXPECT_EQ(failure.fault, c.fault);
            EXPECT_EQ(failure.target, printer.address());
        }
        EXPECT_EQ(printer.connections().size(), c.connections);
        EXPECT_EQ(decodeEscPos(printer.received()).cuts, 0);
        // With a null parent, the result is recorded as one warning that names each printout, the
        // fault and the address.
        showPrintOutcome(ctx, nullptr, outcome);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        for (const QString part : {QStringLiteral("储值卡消费单"), QStringLiteral("取货票(2张)"),
                                   QString::fromUtf8(c.told), printer.address()}) {
            EXPECT_TRUE(messages.last().contains(part)) << messages.last().toStdString();
        }
    }
    // A setting that begins like an address and is none.
    app.session.dyj = QStringLiteral("escpos:///etc/passwd");
    const PrintOutcome outcome = print(cardSalePrintouts(sale(), app.session, kNow));
    ASSERT_EQ(outcome.failures.size(), 3);
    EXPECT_EQ(outcome.failures[0].fault, PrintFault::NotAnAddress);
}

TEST_F(EscPosPrintTest, CharactersThePrinterCannotPrintAreNamed) {
    FakeEscPosPrinter printer;
    app.session.dyj = printer.address();
    // With qhpdy at 0, only the receipt is printed, as printed == 1 shows.
    app.session.qhpdy = QStringLiteral("0");
    TillSaleText unusual = sale();
    unusual.memberName = QStringLiteral("王𠀀");
    const PrintOutcome outcome = print(cardSalePrintouts(unusual, app.session, kNow));
    printer.waitUntilIdle();
    EXPECT_EQ(outcome.printed, 1);
    // 𠀀 is outside GBK, so the printer gets a question mark. The printout still counts as printed,
    // and the warning names the character.
    EXPECT_TRUE(texts(decodeEscPos(printer.received()).lines).contains("228 姓名:王?"));
    showPrintOutcome(ctx, nullptr, outcome);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("储值卡消费单")));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("𠀀")));
}

TEST_F(EscPosPrintTest, TheDrawerOpensOnceAfterACashSaleAndNeverAfterACardSale) {
    FakeEscPosPrinter printer;
    app.session.dyj = printer.address();
    app.session.qhpdy = QStringLiteral("0");
    const CashPayment cash{yuan("32.6"), yuan("50"), yuan("17.4")};

    // Without a drawer in confg.ini nothing opens.
    printAndOpenDrawer(ctx, nullptr, cashSalePrintouts(sale(), cash, app.session, kNow));
    // The print worker runs printAndOpenDrawer asynchronously, so the test waits for it and then
    // for the fake printer to finish reading.
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    ASSERT_TRUE(printer.waitUntilIdle());
    EXPECT_EQ(drawerKicks(printer), 0);
    EXPECT_EQ(printer.connections().size(), 1);

    app.config.write(QStringLiteral("sys"), QStringLiteral("CashDrawer"), QStringLiteral("1"));
    printAndReport(ctx, nullptr, cardSalePrintouts(sale(), app.session, kNow));
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    ASSERT_TRUE(printer.waitUntilIdle());
    // The card sale goes out with CashDrawer set, yet no kick is sent.
    EXPECT_EQ(drawerKicks(printer), 0);

    printAndOpenDrawer(ctx, nullptr, cashSalePrintouts(sale(), cash, app.session, kNow));

    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    ASSERT_TRUE(printer.waitUntilIdle());
    EXPECT_EQ(drawerKicks(printer), 1);
    const QList<QByteArray> jobs = printer.connections();
    // One receipt from the first cash sale, one from the card sale, and then the drawer and the
    // receipt of the second cash sale as two separate jobs.
    ASSERT_EQ(jobs.size(), 4);
    // The drawer first, on its own, then the receipt.
    EXPECT_EQ(decodeEscPos(jobs[2]).drawerKicks, 1);
    EXPECT_TRUE(decodeEscPos(jobs[2]).lines.isEmpty());
    EXPECT_EQ(decodeEscPos(jobs[3]).lines.value(0).text, QStringLiteral("现金消费单"));
    EXPECT_TRUE(messages.shown.isEmpty());

    // Out of paper the printer would keep the kick until paper is loaded and
    // then open the drawer unattended: it is not sent, and that is told.
    printer.mode = FakeEscPosPrinter::Mode::PaperOut;
    const PrintOutcome drawer = openCashDrawer(app);
    ASSERT_TRUE(printer.waitUntilIdle());
    EXPECT_EQ(drawer.drawerKicks, 0);
    // The printer's running total stays at 1, so nothing new reached it.
    EXPECT_EQ(drawerKicks(printer), 1);
    ASSERT_EQ(drawer.failures.size(), 1);
    EXPECT_EQ(drawer.failures[0].fault, PrintFault::PaperOut);
    EXPECT_EQ(drawer.failures[0].printout, QStringLiteral("钱箱未打开"));
}

TEST_F(EscPosPrintTest, ADrawerThatCannotBeOpenedIsTold) {
    app.config.write(QStringLiteral("sys"), QStringLiteral("CashDrawer"), QStringLiteral("1"));
    app.session.xfdy = app.session.qhpdy = QStringLiteral("0");
    const struct {
        QString dyj;
        PrintFault fault;
    } cases[] = {
        {QStringLiteral("0"), PrintFault::DrawerNotOnEscPosPrinter},
        {FakeEscPosPrinter(FakeEscPosPrinter::Mode::Refuse).address(),
         PrintFault::PrinterUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dyj.toStdString());
        app.session.dyj = c.dyj;
        messages.clear();
        const PrintOutcome outcome = openCashDrawer(app);
        ASSERT_EQ(outcome.failures.size(), 1);
        EXPECT_EQ(outcome.failures[0].fault, c.fault);
        EXPECT_EQ(outcome.drawerKicks, 0);
        // An empty batch still tries the drawer, and its failure is reported under the heading for
        // unprinted documents.
        printAndOpenDrawer(ctx, nullptr, {});
        ASSERT_TRUE(printWorker().waitUntilIdle(30000));
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("以下单据未打印，本次业务已保存：\n钱箱未打开：")))
            << messages.last().toStdString();
    }
}
