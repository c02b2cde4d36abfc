/*
 * Checks the printout layer of the till: builders turn sale, card-issue and recharge texts plus a
 * session context into Printout step lists. Their describeSteps() strings are compared line by
 * line against expected layouts. Further tests cover several areas: which printouts a sale yields
 * and in what order under the session switches, fitting printouts to a printer's width, filling
 * the receipt paper record, choosing a printer by configured position, the message shown after
 * printing, and where PDF copies go and how they are named. The fixed clock kNow and the session()
 * values appear in every expected footer.
 */
#include "devices/print_backend_ui.h"
#include "devices/printouts.h"
#include "core/config_file.h"
#include "devices/print_jobs.h"
#include "devices/receipt_paper.h"
#include "sales/sample_sale.h"

#include "support/money_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

using namespace velstra;
using namespace velstra::test;

namespace {

// Fixed clock for every builder. It shows up in the time footer, the pickup-ticket and label dates
// and the PDF file names, and its yymmddhhmmss form equals the serial number 260304140322 used by
// the sales.
const QDateTime kNow(QDate(2026, 3, 4), QTime(14, 3, 22));

// Session with the till name, operator and shop name that every footer prints; the three arguments
// are print switches, and fkdy and czdy copy the first. In SaleSwitchesAndTheOrderOfDocuments,
// xfdy gates the sale receipt, qhpdy the pickup tickets and hwbqdy the goods labels.
SessionValues session(const QString& xfdy = "1", const QString& qhpdy = "1",
                      const QString& hwbqdy = "1") {
    SessionValues s;
    s.dm = QStringLiteral("收银台1");
    s.czyxm = QStringLiteral("张三");
    s.sydwmc = QStringLiteral("本店");
    s.xfdy = xfdy;
    s.qhpdy = qhpdy;
    s.hwbqdy = hwbqdy;
    s.fkdy = xfdy;
    s.czdy = xfdy;
    return s;
}

// Context from the default session, with every switch "1", and kNow, shared by the single-printout
// tests.
PrintoutContext context() {
    return printoutContext(session(), kNow);
}

BasketLineText line(const QString& name, const QString& price, const QString& quantity,
                    const QString& discount) {
    return test::basketLine(name, price, quantity, discount);
}

// One cola line: 12.5 x 2 = 25 before discount, and 25 x 0.95 = 23.75 after, which is the total
// passed along; card and points fields come from sampleCardSale.
TillSaleText oneLineCardSale() {
    return test::sampleCardSale({line(QStringLiteral("可乐"), "12.5", "2", "0.95")}, "23.75");
}

// Two lines with no card fields: 12.5 x 2 x 1 = 25 plus 8 x 1 x 0.95 = 7.6 gives the total 32.6,
// while the undiscounted sum is 33.
TillSaleText twoLineSale() {
    TillSaleText sale;
    sale.serialNumber = QStringLiteral("260304140322");
    sale.total = QStringLiteral("32.6");
    sale.basket = {line(QStringLiteral("可乐"), "12.5", "2", "1"),
                   line(QStringLiteral("薯片"), "8", "1", "0.95")};
    return sale;
}

// The text steps of a printout whose text starts with prefix.
QStringList textsStartingWith(const Printout& printout, const QString& prefix) {
    QStringList found;
    for (const PrintStep& step : printout.steps) {
        if (step.kind == PrintStep::Kind::Text && step.text.startsWith(prefix)) {
            found << step.text;
        }
    }
    return found;
}

// Titles in the order the builder returned them, so every comparison of these lists also checks
// order.
QStringList kinds(const QList<Printout>& printouts) {
    QStringList titles;
    for (const Printout& p : printouts) {
        titles << p.title();
    }
    return titles;
}

}  // namespace

// Full card-sale layout: title at font 14 and y 100, then details at font 10 stepping 30 units
// from y 180. The closing "-" sits at 910, equal to the paper length. Saving is 25 − 23.75 = 1.25.
TEST(Printouts, CardSaleReceiptWithOneLine) {
    const QStringList expected{
        "paper 480x910",
        "printer dyj",
        "font 14",
        "text 0,100 储值卡消费单",
        "text 0,150 ------------",
        "font 10",
        "text 0,180 卡号:0000056789",
        "text 0,210 姓名:李四",
        "text 0,240 ------------",
        "text 0,270  名称     单价  数量  折扣",
        "text 0,300 可乐     12.5     2     0.95",
        "text 0,330 ------------",
        "text 0,360 折前合计:25元",
        "text 0,390 折后合计:23.75元",
        "text 0,420 本次优惠:1.25",
        "text 0,450 卡内余额:76.25元",
        "text 0,480 本次积分:24",
        "text 0,510 本次赠送积分:5",
        "text 0,540 上次积分余额:100",
        "text 0,570 ------------",
        "text 0,600 消费流水号:260304140322",
        "text 0,630 ------------",
        "text 0,660 消费地点:收银台1",
        "text 0,690 操作员:张三",
        "text 0,720 时间:2026-03-04,14:03:22",
        "text 0,750 ------------",
        "text 0,780 本店欢迎您!",
        "text 0,910 -",
    };
    EXPECT_EQ(cardSaleReceipt(oneLineCardSale(), context()).describeSteps(), expected);
}

// Cash receipt for twoLineSale: there is no card section, so the basket header starts at 180. The
// paper is 940 long although the closing "-" sits at 850.
TEST(Printouts, CashSaleReceiptWithTwoLines) {
    const QStringList expected{
        "paper 480x940",
        "printer dyj",
        "font 14",
        "text 0,100 现金消费单",
        "text 0,150 ------------",
        "font 10",
        "text 0,180  名称     单价  数量  折扣",
        "text 0,210 可乐     12.5     2     1",
        "text 0,240 薯片     8     1     0.95",
        "text 0,270 ------------",
        "text 0,300 折前合计:33元",
        "text 0,330 折后合计:32.6元",
        "text 0,360 本次优惠:0.4",
        "text 0,390 应收金额:32.6元",
        "text 0,420 收款金额:50元",
        "text 0,450 本次找零:17.4元",
        // Nothing at 480: the separator leaves one line free.
        "text 0,510 ------------",
        "text 0,540 消费流水号:260304140322",
        "text 0,570 ------------",
        "text 0,600 消费地点:收银台1",
        "text 0,630 操作员:张三",
        "text 0,660 时间:2026-03-04,14:03:22",
        "text 0,690 ------------",
        "text 0,720 本店欢迎您!",
        "text 0,850 -",
    };
    // Change is tender minus due in Money arithmetic: 50 − 32.6 = 17.4.
    const CashPayment payment{yuan("32.6"), yuan("50"), yuan("50") - yuan("32.6")};
    EXPECT_EQ(cashSaleReceipt(twoLineSale(), payment, context()).describeSteps(), expected);
}

// Each case puts a basket, total and card balance on the one-line card sale and checks only three
// derived lines. Before-discount is the sum of price x quantity, saving is that sum minus the
// total, and the balance is card balance minus total. Example: 9.99 − 9.4905 = 0.4995 and 10 −
// 9.4905 = 0.5095, printed with neither trailing zeros nor floating-point noise.
TEST(Printouts, ComputedAmountsPrintInGeneralFormWithoutNoise) {
    const struct {
        QList<BasketLineText> basket;
        QString total;
        QString balance;
        const char* beforeDiscount;
        const char* saving;
        const char* balanceAfter;
    } cases[] = {
        // 12.5 x 2 at full price is 25, not 25.00.
        {{line("A", "12.5", "2", "1")},
         "25",
         "100",
         "折前合计:25元",
         "本次优惠:0",
         "卡内余额:75元"},
        {{line("A", "9.99", "1", "0.95")},
         "9.4905",
         "10",
         "折前合计:9.99元",
         "本次优惠:0.4995",
         "卡内余额:0.5095元"},
        // Differences of amounts would show binary noise in 15 digits.
        {{line("A", "20", "2", "0.95"), line("B", "0.1", "3", "1")},
         "38.3",
         "38.4",
         "折前合计:40.3元",
         "本次优惠:2",
         "卡内余额:0.1元"},
        // A price that is no number counts as 0 rather than stopping the printout.
        {{line("A", "", "1", "1"), line("B", "abc", "2", "1")},
         "0",
         "5",
         "折前合计:0元",
         "本次优惠:0",
         "卡内余额:5元"},
    };
    for (const auto& c : cases) {
        TillSaleText sale = oneLineCardSale();
        sale.basket = c.basket;
        sale.total = c.total;
        sale.cardBalance = c.balance;
        const Printout receipt = cardSaleReceipt(sale, context());
        // Names a failing case by its expected before-discount line.
        SCOPED_TRACE(c.beforeDiscount);
        EXPECT_EQ(textsStartingWith(receipt, "折前合计:"), QStringList{c.beforeDiscount});
        EXPECT_EQ(textsStartingWith(receipt, "本次优惠:"), QStringList{c.saving});
        EXPECT_EQ(textsStartingWith(receipt, "卡内余额:"), QStringList{c.balanceAfter});
    }
}

// A due of 9.4905 is asked, taken and printed as 9.49: the cash receipt's
// due, tender and change add up.
TEST(Printouts, TheCashReceiptPrintsTheDueAsAsked) {
    // The card sale is reused only for its fields. The 9.99 line at 0.95 gives the four-decimal
    // total 9.4905, which the after-discount line prints in full.
    TillSaleText sale = oneLineCardSale();
    sale.basket = {line("A", "9.99", "1", "0.95")};
    sale.total = "9.4905";
    // Due 9.4905, tender 9.49 and a default Money change; only the due line is shortened to two
    // decimals on the receipt.
    const CashPayment payment{yuan("9.4905"), yuan("9.49"), Money()};
    const Printout receipt = cashSaleReceipt(sale, payment, context());
    EXPECT_EQ(textsStartingWith(receipt, "折后合计:"), QStringList{"折后合计:9.4905元"});
    EXPECT_EQ(textsStartingWith(receipt, "应收金额:"), QStringList{"应收金额:9.49元"});
    EXPECT_EQ(textsStartingWith(receipt, "收款金额:"), QStringList{"收款金额:9.49元"});
    EXPECT_EQ(textsStartingWith(receipt, "本次找零:"), QStringList{"本次找零:0元"});

    // Printed to a PDF on a workstation without printers, as the customer reads it.
    QTemporaryDir folder;
    // Only the shop name is set, and the installed printer list is empty. The backend therefore
    // writes the receipt as a PDF in the temporary folder, one file for this one printout.
    SessionValues values;
    values.sydwmc = QStringLiteral("洁车行");
    PrintBackend backend(values, folder.path(), QDateTime(QDate(2026, 3, 4), QTime(14, 3, 22)),
                         InstalledPrinters{});
    const PrintOutcome outcome = backend.print({receipt});
    ASSERT_EQ(outcome.pdfFiles.size(), 1);
    // Needs the pdftotext tool on the PATH; the "-" argument sends the text to standard output.
    // Spaces are removed so the check does not depend on the spacing pdftotext puts between
    // glyphs.
    QProcess pdftotext;
    pdftotext.start("pdftotext", {outcome.pdfFiles[0], "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(20000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).remove(' ');
    for (const char* printed : {"应收金额:9.49元", "收款金额:9.49元", "本次找零:0元"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(printed))) << printed << "\n" << text.toStdString();
    }
}

// Pickup ticket on 480x350 paper for printer dyj: between two separators come the serial, the item
// name at font 16, the quantity with a 个 suffix and the kNow timestamp.
TEST(Printouts, PickupTicketAndGoodsLabel) {
    const BasketLineText cola = line(QStringLiteral("可乐"), "12.5", "2", "0.95");
    EXPECT_EQ(
        pickupTicket("260304140322", cola, context()).describeSteps(),
        (QStringList{"paper 480x350", "printer dyj", "font 14", "text 0,50 ------------", "font 10",
                     "text 0,100 消费流水号:260304140322", "font 16", "text 0,150 可乐",
                     "text 0,200 2个", "font 10", "text 0,250 2026-03-04 14:03:22", "font 14",
                     "text 0,300 ------------", "text 0,350 -"}));
    // The label goes to the label printer, shows the price before discount and
    // has neither separator nor closing mark.
    EXPECT_EQ(goodsLabel("260304140322", cola, context()).describeSteps(),
              (QStringList{"paper 400x300", "printer bqdyj", "font 14", "font 10",
                           "text 0,50 消费流水号:260304140322", "font 16", "text 0,100 可乐",
                           "font 14", "text 50,200 单价:12.5", "font 10",
                           "text 0,250 2026-03-04 14:03:22", "font 14"}));
}

TEST(Printouts, SaleSwitchesAndTheOrderOfDocuments) {
    const TillSaleText sale = twoLineSale();  // quantities 2 and 1
    const CashPayment payment{yuan("32.6"), yuan("50"), yuan("17.4")};
    // Only exactly "1" prints.
    for (const QString off : {"0", "", " 1", "1 ", "yes"}) {
        SCOPED_TRACE(off.toStdString());
        EXPECT_TRUE(cardSalePrintouts(sale, session(off, off, off), kNow).isEmpty());
        EXPECT_TRUE(cashSalePrintouts(sale, payment, session(off, off, off), kNow).isEmpty());
        EXPECT_TRUE(cardIssuePrintouts(CardIssueText{}, session(off), kNow).isEmpty());
        EXPECT_TRUE(rechargePrintouts(RechargeText{}, session(off), kNow).isEmpty());
    }
    // With every switch on, a card sale gives its receipt, then one pickup ticket per basket line,
    // then one goods label per unit of quantity: 2 + 1 = 3 labels.
    const QList<Printout> card = cardSalePrintouts(sale, session(), kNow);
    EXPECT_EQ(kinds(card), (QStringList{"储值卡消费单", "取货票", "取货票", "货品标签", "货品标签",
                                        "货品标签"}));
    // Tickets in basket order; two labels for the first line, one for the second.
    EXPECT_EQ(textsStartingWith(card[1], "可乐"), QStringList{"可乐"});
    EXPECT_EQ(textsStartingWith(card[2], "薯片"), QStringList{"薯片"});
    // The two labels of the quantity-2 line are identical step for step.
    EXPECT_EQ(card[3].steps, card[4].steps);
    EXPECT_EQ(textsStartingWith(card[4], "可乐"), QStringList{"可乐"});
    EXPECT_EQ(textsStartingWith(card[5], "薯片"), QStringList{"薯片"});

    // Turning off only qhpdy drops the tickets and leaves the order of the rest as it was.
    EXPECT_EQ(kinds(cashSalePrintouts(sale, payment, session("1", "0", "1"), kNow)),
              (QStringList{"现金消费单", "货品标签", "货品标签", "货品标签"}));
    // With only qhpdy on, a sale yields neither receipt nor labels.
    EXPECT_EQ(kinds(cardSalePrintouts(sale, session("0", "1", "0"), kNow)),
              (QStringList{"取货票", "取货票"}));
}

// Card issue: deposit and bonus are Money values printed with 元, and the birthday is month and day
// set around 月 and 日.
TEST(Printouts, CardIssueReceipt) {
    CardIssueText card{QStringLiteral("0000000007"),
                       QStringLiteral("王五"),
                       QStringLiteral("一中"),
                       QStringLiteral("东街1号"),
                       QStringLiteral("5551234"),
                       QStringLiteral("03"),
                       QStringLiteral("05"),
                       yuan("100"),
                       yuan("20")};
    const QStringList expected{
        "paper 480x650",
        "printer dyj",
        "font 14",
        "text 0,100 储值卡开户单",
        "text 0,150 ------------",
        "font 10",
        "text 0,180 卡号:0000000007",
        "text 0,210 姓名:王五",
        "text 0,240 单位:一中",
        "text 0,270 地址:东街1号",
        "text 0,300 电话:5551234",
        "text 0,330 生日:03月05日",
        "text 0,360 发卡金额:100元",
        "text 0,390 赠送金额:20元",
        "text 0,420 ------------",
        "text 0,450 开户地点:收银台1",
        "text 0,480 操作员:张三",
        "text 0,510 时间:2026-03-04,14:03:22",
        "text 0,540 ------------",
        "text 0,570 本店欢迎您!",
        "text 0,650 -",
    };
    // The receipt comes first in cardIssuePrintouts; value(0) returns an empty Printout rather
    // than failing if the list is empty, and the comparison would then fail.
    EXPECT_EQ(cardIssuePrintouts(card, session(), kNow).value(0).describeSteps(), expected);

    // Empty birthday parts leave 月 and 日 with nothing between them. Amounts print without trailing
    // zeros: 50.5 and 0.
    card.birthMonth.clear();
    card.birthDay.clear();
    card.deposit = yuan("50.5");
    card.bonus = yuan("0");
    const Printout noBirthday = cardIssueReceipt(card, context());
    EXPECT_EQ(textsStartingWith(noBirthday, "生日:"), QStringList{"生日:月日"});
    EXPECT_EQ(textsStartingWith(noBirthday, "发卡金额:"), QStringList{"发卡金额:50.5元"});
    EXPECT_EQ(textsStartingWith(noBirthday, "赠送金额:"), QStringList{"赠送金额:0元"});
}

// Recharge: unlike card issue, the old balance, new balance, recharge and bonus lines carry no 元
// unit. The balances are passed as texts and printed as given.
TEST(Printouts, RechargeReceipt) {
    const RechargeText recharge{QStringLiteral("0000056789"),
                                QStringLiteral("李四"),
                                QStringLiteral("一中"),
                                QStringLiteral("东街1号"),
                                QStringLiteral("5551234"),
                                QStringLiteral("挂失卡"),
                                QStringLiteral("120"),
                                QStringLiteral("03"),
                                QStringLiteral("15"),
                                QStringLiteral("35.5"),
                                QStringLiteral("145.5"),
                                yuan("100"),
                                yuan("10")};
    const QStringList expected{
        "paper 480x820",
        "printer dyj",
        "font 14",
        "text 0,100 储值卡充值单",
        "text 0,150 ------------",
        "font 10",
        "text 0,180 卡号:0000056789",
        "text 0,210 姓名:李四",
        "text 0,240 单位:一中",
        "text 0,270 地址:东街1号",
        "text 0,300 电话:5551234",
        "text 0,330 卡状态:挂失卡",
        "text 0,360 卡内积分:120",
        "text 0,390 生日:03月15日",
        "text 0,420 ------------",
        "text 0,450 原卡额:35.5",
        "text 0,480 新卡额:145.5",
        "text 0,510 充值额:100",
        "text 0,540 赠送额:10",
        "text 0,570 ------------",
        "text 0,600 充值地点:收银台1",
        "text 0,630 操作员:张三",
        "text 0,660 时间:2026-03-04,14:03:22",
        "text 0,690 ------------",
        "text 0,720 本店欢迎您!",
        "text 0,820 -",
    };
    EXPECT_EQ(rechargePrintouts(recharge, session(), kNow).value(0).describeSteps(), expected);
}

// Fitted to the paper, every printout keeps within its width and no line sits
// on the one above it, on a thermal printer as on a PDF page; a text too long
// for the paper is wrapped, at most four lines, and what follows moves down.
TEST(Printouts, FittedToThePaperNothingRunsOverOrOverlaps) {
    // A 3000-character address, far wider than any receipt, is the one text that has to wrap.
    CardIssueText card{QStringLiteral("0000000007"), QStringLiteral("王五"), QStringLiteral("一中"),
                       QString(3000, QChar(u'路')), QStringLiteral("5551234"), QStringLiteral("03"),
                       QStringLiteral("05"), yuan("100"), yuan("20")};
    // Built directly rather than through session(), with the same till, operator and shop.
    const PrintoutContext context{QStringLiteral("收银台1"), QStringLiteral("张三"),
                                  QStringLiteral("本店"), kNow};
    const Printout receipt = cardIssueReceipt(card, context);
    // Thermal metrics are checked at 384 units, and PDF metrics at 480, the receipt's own layout
    // width.
    for (const auto& [metrics, width] :
         {std::pair{PrintMetrics::Thermal, 384}, std::pair{PrintMetrics::Pdf, 480}}) {
        SCOPED_TRACE(int(metrics));
        const Printout fitted = fittedToWidth(receipt, width, metrics);
        // Font size starts at 10 until a FontSize step changes it. Each text's top must be at or
        // below the previous text's bottom, which is computed from the font size in force.
        int points = 10;
        int clearAt = 0;
        QStringList address;
        for (const PrintStep& step : fitted.steps) {
            if (step.kind == PrintStep::Kind::FontSize) {
                points = step.pointSize;
            }
            if (step.kind != PrintStep::Kind::Text) {
                continue;
            }
            EXPECT_LE(printedTextWidth(step.text, points, metrics), width) << step.text.size();
            EXPECT_GE(step.y, clearAt) << step.text.left(20).toStdString();
            clearAt = step.y + printedLineHeight(points, metrics);
            if (step.text.contains(u'路')) {
                address << step.text;
            }
        }
        // Wrapping stops at kMostWrappedLines: the first piece keeps the 地址: label, and the last
        // ends in an ellipsis because text was cut.
        ASSERT_EQ(address.size(), kMostWrappedLines);
        EXPECT_TRUE(address.first().startsWith(QStringLiteral("地址:路")));
        EXPECT_TRUE(address.last().endsWith(QStringLiteral("…")));
        // The paper grew by as much as its last line moved.
        EXPECT_EQ(fitted.paperLength() - receipt.paperLength(),
                  fitted.lastTextY() - receipt.lastTextY());
    }
    // A printout that fits stays as it was.
    const Printout ticket = pickupTicket(QStringLiteral("260304140322"),
                                         BasketLineText{"0001", QStringLiteral("可乐"), "2.5", "2",
                                                        "1", "2.5"},
                                         context);
    // The pickup ticket already fits 384 thermal units, so fitting must return identical steps.
    EXPECT_EQ(fittedToWidth(ticket, 384, PrintMetrics::Thermal).describeSteps(),
              ticket.describeSteps());
}

// 48 and 65 come back as 480 and 650, ten times the arguments. Bits 2, 4 and 8 are ORed onto the
// existing 0x1 rather than replacing it.
TEST(ReceiptPaper, SetReceiptPaperFillsTheDeviceSettingsRecord) {
    DeviceSettings settings;
    settings.fields = 0x1;  // orientation, already valid
    SetReceiptPaper(settings, 48, 65);
    EXPECT_EQ(settings.paperSize, 256);
    EXPECT_EQ(settings.paperWidth, 480);
    EXPECT_EQ(settings.paperLength, 650);
    EXPECT_EQ(settings.fields, 0x1u | 2u | 4u | 8u);
    // Manual feed, but the source's own bit stays out of the mask.
    EXPECT_EQ(settings.defaultSource, 4);
    EXPECT_EQ(settings.fields & kDefaultSourceField, 0u);

    // A receipt of 100 basket lines is longer than a 16-bit field holds.
    TillSaleText sale = oneLineCardSale();
    sale.basket = QList<BasketLineText>(100, sale.basket.first());
    const Printout longReceipt = cardSaleReceipt(sale, context());
    SetReceiptPaper(settings, longReceipt.paperWidth(), longReceipt.paperLength());
    EXPECT_EQ(settings.paperLength, 38800);

    // The page: layout units at 8 to the millimetre, with room for the closing
    // "-" at the length argument; a label's lowest text is well within it.
    SetReceiptPaper(settings, 480, 910);
    EXPECT_EQ(pageSizeMillimetres(settings, 910), QSizeF(60, 120));
    SetReceiptPaper(settings, 480, 940);
    EXPECT_EQ(pageSizeMillimetres(settings, 850), QSizeF(60, 117.5));
    SetReceiptPaper(settings, 400, 300);
    EXPECT_EQ(pageSizeMillimetres(settings, 250), QSizeF(50, 37.5));
}

TEST(PrintJobs, ChoosePrinterByPosition) {
    const QStringList installed{"Receipt58", "Label", "Office"};
    // Position is an index into the installed list, with surrounding spaces allowed and -1 meaning
    // the system default. Every fault comes with an empty name; with three printers, 3 and -2 fall
    // past the list, and texts that are not whole numbers are not positions.
    const struct {
        QString position;
        QString defaultPrinter;
        QString name;
        std::optional<PrintFault> fault;
    } cases[] = {
        {"0", "Office", "Receipt58", std::nullopt},
        {"2", "Office", "Office", std::nullopt},
        {" 1", "Office", "Label", std::nullopt},
        {"-1", "Office", "Office", std::nullopt},
        // No system default: the first printer, as a system with printers always has one.
        {"-1", "", "Receipt58", std::nullopt},
        {"3", "Office", "", PrintFault::PastTheList},
        {"-2", "Office", "", PrintFault::PastTheList},
        {"abc", "Office", "", PrintFault::NotAPosition},
        {"", "Office", "", PrintFault::NotAPosition},
        {"1.5", "Office", "", PrintFault::NotAPosition},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position.toStdString() + " / " + c.defaultPrinter.toStdString());
        const PrinterChoice choice = choosePrinter(c.position, installed, c.defaultPrinter);
        EXPECT_EQ(choice.name, c.name);
        EXPECT_EQ(choice.fault, c.fault);
    }
}

// No failures give an empty message, even though three printouts were counted.
TEST(PrintJobs, OutcomeMessageNamesEveryPrintoutAndItsPrinter) {
    EXPECT_EQ(printOutcomeText(PrintOutcome{3, {}, {}, {}}), QString());

    // Failures with the same title, fault and printer merge into one line with a count: the three
    // stopped labels become (3张). The last field, 2, is the printer count quoted in the
    // past-the-list line, and the configured value 5 is shown next to dyj.
    PrintOutcome outcome;
    outcome.failures << PrintFailure{"储值卡消费单", PrintFault::PastTheList, "dyj", "5", "", 2};
    const PrintFailure stopped{"货品标签", PrintFault::PrinterStopped, "bqdyj", "1", "Label", 2};
    outcome.failures << stopped << stopped << stopped;
    outcome.failures << PrintFailure{"取货票", PrintFault::NotAPosition, "dyj", "", "", 2};
    outcome.failures << PrintFailure{"取货票", PrintFault::JobFailed, "dyj", "0", "Receipt58", 2};
    // The print server's English never stands alone.
    PrintFailure rejected{"现金消费单", PrintFault::PrinterRejecting, "dyj", "0", "Receipt58", 2};
    // The service detail is appended in parentheses after a Chinese explanation of the rejection.
    rejected.detail = "The printer may not exist or is unavailable at this time.";
    outcome.failures << rejected;
    EXPECT_EQ(printOutcomeText(outcome),
              "以下单据未打印，本次业务已保存：\n"
              "储值卡消费单：小票打印机设置 dyj=5，本机只有2台打印机，请在系统设置中重新选择\n"
              "货品标签(3张)：标签打印机“Label”已停止，请检查打印机\n"
              "取货票：小票打印机未设置(dyj)，请在系统设置中选择打印机\n"
              "取货票：小票打印机“Receipt58”打印出错\n"
              "现金消费单：小票打印机“Receipt58”拒绝接受打印任务，请检查打印机"
              "(打印机可能不存在或暂时不可用：The printer may not exist or is unavailable at this time.)");

    // When only PDF files were written, the message gives their count and folder instead of
    // failures.
    PrintOutcome saved;
    saved.pdfFolder = "/srv/velstra/receipts";
    saved.pdfFiles = QStringList{"a.pdf", "b.pdf"};
    EXPECT_EQ(printOutcomeText(saved),
              "本机未找到打印机，2份单据已保存为PDF文件，位于：\n/srv/velstra/receipts");
}

TEST(PrintJobs, ReceiptFolderAndFileNames) {
    // receiptFolder defaults to receipts beside the ini file. It resolves a relative setting
    // against that folder and takes an absolute one as is.
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    EXPECT_EQ(receiptFolder(ini), dir.filePath("receipts"));
    ASSERT_TRUE(ini.write("sys", "ReceiptFolder", "单据"));
    EXPECT_EQ(receiptFolder(ini), dir.filePath("单据"));
    ASSERT_TRUE(ini.write("sys", "ReceiptFolder", "/var/tmp/velstra-receipts"));
    EXPECT_EQ(receiptFolder(ini), "/var/tmp/velstra-receipts");

    // File names join kNow as date and time, the sequence number padded to at least two digits (3
    // becomes 03, 120 stays 120) and the printout title.
    EXPECT_EQ(pdfFileName(kNow, 3, "取货票"), "20260304-140322-03-取货票.pdf");
    EXPECT_EQ(pdfFileName(kNow, 120, "货品标签"), "20260304-140322-120-货品标签.pdf");
}
