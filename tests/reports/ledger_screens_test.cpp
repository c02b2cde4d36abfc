/*
 * Checks the deposit, points, card sale, card journal, cash sale and cash journal report screens
 * against one ledger that is seeded before each screen opens. The ledger includes a card with no
 * member row, an item code with no item row, a 9999 code, rows a millisecond inside each end of
 * kDay, and rows just before the day. Because of these, each report's joins and day bounds show up
 * in its row counts and totals. Each test sets filters, queries, and checks list rows, total
 * boxes, the detail lists of a clicked row and, for some screens, the exported workbook. Later
 * tests add rows on days after kDay to check that decimal totals come out exact.
 */
#include "reports/business_summary.h"
#include "reports/card_sales_screen.h"
#include "reports/cash_sales_screen.h"
#include "reports/deposit_details_screen.h"
#include "reports/journal_screen.h"
#include "reports/points_details_screen.h"
#include "reports/ledger_fixture.h"
#include "ui/widgets_ui.h"

#include <QHeaderView>

using namespace velstra;
using namespace velstra::test;

namespace {
// Cards 0000000123 (张三's card, unit 市一中) and 00000000456 (李四, 市二中); card
// 0000000999 has ledger rows but no member row.
void sharedLedger(Ledger l) {
    l.op("0101", QStringLiteral("甲"));
    l.op("0102", QStringLiteral("乙"));
    l.unit(QStringLiteral("市一中"));
    l.unit(QStringLiteral("市二中"));
    l.item("0001", QStringLiteral("洗车"));
    l.item("0002", QStringLiteral("打蜡"));
    l.member("0000000123", QStringLiteral("张三"), QStringLiteral("市一中"));
    l.member("00000000456", QStringLiteral("李四"), QStringLiteral("市二中"));
    // The 70 deposit and sale 260313000009, both at before 23:59:59.999, fall one millisecond
    // short of kDay and must never be listed in a kDay query.
    const QDate before = kDay.addDays(-1);
    l.deposit("0000000123", 100, QStringLiteral("发卡"), "0101", at(kDay, 0, 0, 0, 500));
    l.deposit("0000000123", 0, QStringLiteral("发卡赠送"), "0101", at(kDay, 0, 0, 0, 500));
    l.deposit("00000000456", 30.5, QStringLiteral("充值"), "0102", at(kDay, 23, 59, 59, 500));
    // Card 0000000999 has no member row: the deposit and card sale reports drop its records, while
    // the card journal keeps its line with empty names.
    l.deposit("0000000999", 50, QStringLiteral("充值"), "0102", at(kDay, 12, 0, 0));
    l.deposit("0000000123", 70, QStringLiteral("充值"), "0101", at(before, 23, 59, 59, 999));
    l.cardSale("260314000001", "0000000123", 38, 62, "0101", at(kDay, 0, 0, 0, 500));
    l.cardLine("260314000001", "0000000123", "0001", 10, 3, 0.8, 8);
    // No item row has code 9999: the detail lists show it as 自助消费, while the deleted 0077 shows an
    // empty name.
    l.cardLine("260314000001", "0000000123", "9999", 14, 1, 1, 14);
    l.cardLine("260314000001", "0000000123", "0077", 5, 1, 1, 5);  // item since deleted
    l.points("0000000123", 38, QStringLiteral("消费积分"), "0101", at(kDay, 0, 0, 0, 500), "260314000001");
    l.cardSale("260314000002", "00000000456", 12.5, 18, "0102", at(kDay, 23, 59, 59, 500));
    l.cardLine("260314000002", "00000000456", "0002", 12.5, 1, 1, 12.5);
    l.points("00000000456", 0, QStringLiteral("消费积分"), "0102", at(kDay, 23, 59, 59, 500), "260314000002");
    l.points("00000000456", 5, QStringLiteral("自由积分"), "0101", at(kDay, 9, 0, 0), "");
    l.cardSale("260314000003", "0000000999", 1, 0, "0101", at(kDay, 9, 0, 0));
    l.cardLine("260314000003", "0000000999", "0001", 1, 1, 1, 1);
    l.cardSale("260313000009", "0000000123", 7, 0, "0101", at(before, 23, 59, 59, 999));
    l.cashSale("260314000010", 20, 50, 30, "0101", at(kDay, 0, 0, 0, 500));
    l.cashLine("260314000010", "0001", 10, 2, 0.9, 9);
    l.cashLine("260314000010", "9999", 2, 1, 1, 2);
    l.cashSale("260314000011", 0.3, 0.3, 0, "0102", at(kDay, 23, 59, 59, 500));
    l.cashLine("260314000011", "0002", 0.1, 3, 1, 0.1);
}
}  // namespace

template <typename Screen>
class LedgerReportTest : public ReportTest<Screen> {
protected:
    // Every screen test reseeds the same rows before the screen opens, so each expected count
    // below starts from this ledger.
    void beforeOpen() override { sharedLedger(this->ledger()); }
};

using DepositTest = LedgerReportTest<DepositDetailsScreen>;
VELSTRA_DB_TEST_SUITE(DepositTest);

TEST_P(DepositTest, FiltersAloneAndTogetherJoinAndDayBounds) {
    struct Case {
        QString card, unit, kind, op;
        QStringList cards;
        QString count, total;
    };
    // With no filter, the kDay deposits of 100, 0 and 30.5 give 3 rows and 130.5, while the 0999
    // deposit and the 70 of the day before are left out. "123" finds only the two rows of
    // 0000000123. The last case pairs that card, whose deposits are operator 0101's, with operator
    // 乙, so both boxes read 0.
    const QList<Case> cases = {
        {"", "", "", "", {"0000000123", "0000000123", "00000000456"}, "3", "130.5"},
        {"123", "", "", "", {"0000000123", "0000000123"}, "2", "100"},
        {"00000000456", "", "", "", {"00000000456"}, "1", "30.5"},
        {"", QStringLiteral("市二中"), "", "", {"00000000456"}, "1", "30.5"},
        {"", "", QStringLiteral("发卡赠送"), "", {"0000000123"}, "1", "0"},
        {"", "", "", QStringLiteral("乙"), {"00000000456"}, "1", "30.5"},
        {"123", QStringLiteral("市一中"), QStringLiteral("发卡"), QStringLiteral("甲"), {"0000000123"}, "1", "100"},
        {"123", "", "", QStringLiteral("乙"), {}, "0", "0"},
    };
    ReportView* v = view();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.card + "/" + c.unit + "/" + c.kind + "/" + c.op).toStdString());
        // Every filter is set on each pass, so nothing from the previous case carries over.
        find<QLineEdit>("Edit1")->setText(c.card);
        choose("dw", c.unit);
        choose("lb", c.kind);
        choose("czy", c.op);
        query();
        EXPECT_EQ(columnTexts(v, 1), c.cards);
        EXPECT_EQ(text("Edit2"), c.count);
        EXPECT_EQ(text("Edit3"), c.total);
    }
    find<QLineEdit>("Edit1")->setText("123");
    choose("dw", "");
    choose("lb", "");
    choose("czy", "");
    query();
    // The short number typed is written back padded with leading zeros to ten digits, and matches
    // as 0000000123.
    EXPECT_EQ(text("Edit1"), "0000000123");
    EXPECT_EQ(v->table()->rows().row(0),
              QStringList({"", "0000000123", QStringLiteral("张三"), QStringLiteral("市一中"), "100",
                           QStringLiteral("发卡"), "0101", "2026-03-14"}));
}

using PointsTest = LedgerReportTest<PointsDetailsScreen>;
VELSTRA_DB_TEST_SUITE(PointsTest);

TEST_P(PointsTest, KindsOperatorsAndWholeTotal) {
    query();
    QStringList points = columnTexts(view(), 4);
    points.sort();
    // Sorted as text, so "0", "38", "5"; the total 43 is 38 + 0 + 5 over all three kinds.
    EXPECT_EQ(points, QStringList({"0", "38", "5"}));
    EXPECT_EQ(text("Edit2"), "3");
    EXPECT_EQ(text("Edit3"), "43");
    choose("lb", QStringLiteral("自由积分"));
    query();
    EXPECT_EQ(columnTexts(view(), 6), QStringList{"0101"});
    // 积分 is only part of each kind's name and selects no rows, so the kind filter does not match
    // on part of a name.
    choose("lb", QStringLiteral("积分"));
    query();
    EXPECT_EQ(text("Edit2"), "0");
    EXPECT_EQ(text("Edit3"), "0");
}

using CardSalesTest = LedgerReportTest<CardSalesScreen>;
VELSTRA_DB_TEST_SUITE(CardSalesTest);

TEST_P(CardSalesTest, SalesTotalsAndDetailListsOfTheClickedSale) {
    screen->show();
    query();
    ReportView* v = view();
    ASSERT_EQ(v->rowCount(), 2);  // the sale of a card without a member is not listed
    EXPECT_EQ(v->table()->rows().row(0),
              QStringList({"", "260314000001", "0000000123", QStringLiteral("张三"), QStringLiteral("市一中"),
                           "38", "62", "0101", "2026-03-14"}));
    // Two sales, and 38 + 12.5 = 50.5; neither the 1 on card 0000000999 nor the 7 of the day
    // before is counted.
    EXPECT_EQ(text("Edit1"), "2");
    EXPECT_EQ(text("Edit2"), "50.5");
    // Clicking a sale fills ListView2 with its lines and ListView3 with its points. Line one is
    // item 0001 with 10, 3, 0.8 and 8, line two is the 9999 code as 自助消费, and line three is the
    // deleted 0077 with no name.
    clickRow(v, 0);
    screenshot(QStringLiteral("report_card_sales"));
    auto* lines = find<QTableWidget>("ListView2");
    ASSERT_EQ(lines->rowCount(), 3);
    EXPECT_EQ(rowTexts(lines, 0), QStringList({"", "260314000001", QStringLiteral("洗车"), "10", "3", "0.8", "8"}));
    EXPECT_EQ(rowTexts(lines, 1)[2], QStringLiteral("自助消费"));
    EXPECT_EQ(rowTexts(lines, 2)[2], "");
    EXPECT_EQ(rowTexts(find<QTableWidget>("ListView3"), 0),
              QStringList({"", "260314000001", "38", QStringLiteral("消费积分")}));
    choose("czy", QStringLiteral("乙"));
    query();
    EXPECT_EQ(columnTexts(v, 1), QStringList{"260314000002"});
    // A new query empties the detail list filled by the earlier click.
    EXPECT_EQ(lines->rowCount(), 0);

    // Bare data rows: the empty first column stays empty, leading zeros stay.
    files.nextSaveName = exportPath();
    find<QPushButton>("Button2")->click();
    // Only operator 乙's sale is left, and without title or caption rows it is sheet row 1. Its
    // card stays text with its leading zeros, and 12.5 is written as a number with one decimal.
    const QStringList cells = readWorkbook(exportPath());
    EXPECT_EQ(cells.at(0), QStringLiteral("sheet|消费信息表|1"));
    EXPECT_TRUE(cells.contains("C1|00000000456|s|@"));
    EXPECT_TRUE(cells.contains("F1|12.5|n|0.0"));
    EXPECT_TRUE(cells.contains("width A|1"));
    EXPECT_TRUE(cells.contains("width B|37"));
    EXPECT_TRUE(cells.contains("width I|50"));
}

using CardJournalTest = LedgerReportTest<CardJournalScreen>;
VELSTRA_DB_TEST_SUITE(CardJournalTest);

TEST_P(CardJournalTest, LinesLookUpsAndTotals) {
    query();
    ReportView* v = view();
    ASSERT_EQ(v->rowCount(), 5);  // the member-less card's line stays, with empty names
    // Row 0: 10 × 3 = 30 before the discount, and the line's 8 × 3 = 24 after it.
    EXPECT_EQ(v->table()->rows().row(0),
              QStringList({"", "260314000001", "0000000123", QStringLiteral("张三"), QStringLiteral("市一中"),
                           QStringLiteral("洗车"), "10", "3", "30", "2026-03-14", "0101", "0.8", "8",
                           "24"}));
    // Over the five kDay lines, 30 + 14 + 5 + 12.5 + 1 = 62.5 before discounts and 24 + 14 + 5 +
    // 12.5 + 1 = 56.5 after them, so 62.5 − 56.5 = 6 is saved.
    EXPECT_EQ(text("Edit1"), "5");
    EXPECT_EQ(text("Edit2"), "62.5");
    EXPECT_EQ(text("Edit3"), "56.5");
    EXPECT_EQ(text("Edit4"), "6");
    // Every caption, and a time to the second, fits its column: nothing is cut to "…".
    const QFontMetrics metrics(v->horizontalHeader()->font());
    for (int c = 1; c < v->model()->columnCount(); ++c) {
        const QString caption = v->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(v->horizontalHeader()->sectionSize(c), metrics.horizontalAdvance(caption) + 8)
            << caption.toStdString();
    }
    // Column 9 holds the time, so it is measured in the list's font rather than the header's.
    EXPECT_GE(v->horizontalHeader()->sectionSize(9),
              QFontMetrics(v->font()).horizontalAdvance(QStringLiteral("2026-03-14 18:00:01")) + 8);
    screenshot(QStringLiteral("report_card_journal"));
    choose("xfxm", QStringLiteral("自助消费"));
    query();
    EXPECT_EQ(columnTexts(v, 5), QStringList{QStringLiteral("自助消费")});
    // Back to 全部 but with operator 乙, only the line of sale 260314000002 remains.
    choose("xfxm", QStringLiteral("全部"));
    choose("czy", QStringLiteral("乙"));
    query();
    EXPECT_EQ(columnTexts(v, 1), QStringList{"260314000002"});
}

// Totals of many lines with cents and discounts are the sums of the lines to
// the last digit shown: added one by one as plain doubles, these five lines
// would show a discount total of 7.08649999999997.
TEST_P(CardJournalTest, TotalsAddUpToTheDigitsShown) {
    Ledger l = ledger();
    const QDate day = kDay.addDays(1);
    // One day after kDay, so no row of the shared ledger enters this query.
    l.cardSale("260315000001", "0000000123", 100, 0, "0101", at(day, 9, 0, 0));
    const struct {
        double je;
        int shuol;
        double zk;
    } lines[] = {{15.64, 2, 1}, {9.13, 1, 0.95}, {4.19, 2, 0.8}, {30.2, 3, 0.95}, {4.24, 2, 0.95}};
    for (const auto& line : lines) {
        // The discounted amount is stored as the raw double product je * zk, noise included, so
        // the exact totals below must come from the report, not from the stored values.
        l.cardLine("260315000001", "0000000123", "0001", line.je, line.shuol, line.zk, line.je * line.zk);
    }
    query(day, day);
    EXPECT_EQ(text("Edit1"), "5");
    EXPECT_EQ(text("Edit2"), "147.87");
    EXPECT_EQ(text("Edit3"), "140.7835");
    EXPECT_EQ(text("Edit4"), "7.0865");
}

using CashSalesTest = LedgerReportTest<CashSalesScreen>;
VELSTRA_DB_TEST_SUITE(CashSalesTest);

TEST_P(CashSalesTest, SalesWithOperatorNamesLinesAndExport) {
    screen->show();
    query();
    ReportView* v = view("mx");
    ASSERT_EQ(v->rowCount(), 2);
    EXPECT_EQ(v->table()->rows().row(0),
              QStringList({"260314000010", "20", "50", "30", "2026-03-14", QStringLiteral("甲")}));
    EXPECT_EQ(text("jlsl"), "2");
    // The two kDay cash sales, 20 + 0.3 = 20.3; operator 0101 comes back as the name 甲.
    EXPECT_EQ(text("jehj"), "20.3");
    // Clicking the first sale fills ls with its two lines; the 9999 line reads 自助消费 with 2, 1 and
    // 2.
    clickRow(v, 0, 0);
    screenshot(QStringLiteral("report_cash_sales"));
    auto* ls = find<QTableWidget>("ls");
    ASSERT_EQ(ls->rowCount(), 2);
    EXPECT_EQ(rowTexts(ls, 1), QStringList({"260314000010", QStringLiteral("自助消费"), "2", "1", "2"}));
    // Reopening keeps the result.
    screen->close();
    screen->open();
    EXPECT_EQ(v->rowCount(), 2);

    files.nextSaveName = exportPath();
    find<QPushButton>("Button2")->click();
    const QStringList cells = readWorkbook(exportPath());
    // The sheet name and the row-1 title differ. Captions fill row 2 and sales start in row 3, so
    // the second sale is in A4 and the totals sit in B7 and B8.
    EXPECT_EQ(cells.at(0), QStringLiteral("sheet|现金消费记录明细表|1"));
    EXPECT_TRUE(cells.contains(QStringLiteral("B1|现金消费明细表|s|@")));
    EXPECT_TRUE(cells.contains(QStringLiteral("F2|操作员|s|@")));
    EXPECT_TRUE(cells.contains(QStringLiteral("A4|260314000011|s|@")));
    EXPECT_TRUE(cells.contains(QStringLiteral("B7|记录合计：2条|s|@")));
    EXPECT_TRUE(cells.contains(QStringLiteral("B8|金额合计：20.3元|s|@")));
}

using CashJournalTest = LedgerReportTest<CashJournalScreen>;
VELSTRA_DB_TEST_SUITE(CashJournalTest);

TEST_P(CashJournalTest, LinesAndTotals) {
    // Before any query the box reads 0.
    EXPECT_EQ(text("jexj"), "0");
    query();
    ReportView* v = view("mx");
    ASSERT_EQ(v->rowCount(), 3);
    EXPECT_EQ(v->table()->rows().row(0),
              QStringList({"260314000010", QStringLiteral("洗车"), "10", "2", "0.9", "9", "18",
                           "2026-03-14"}));
    EXPECT_EQ(text("jlxj"), "3");
    // jexj is 10 × 2 + 2 × 1 + 0.1 × 3 = 22.3, zhxj is 9 × 2 + 2 + 0.1 × 3 = 20.3, and yhxj is the
    // 2 between them.
    EXPECT_EQ(text("jexj"), "22.3");
    EXPECT_EQ(text("zhxj"), "20.3");
    EXPECT_EQ(text("yhxj"), "2");
    choose("xflb", QStringLiteral("自助消费"));
    query();
    EXPECT_EQ(columnTexts(v, 1), QStringList{QStringLiteral("自助消费")});
}

// 28 cash sales of 3.3, their change stored with the binary noise an older
// program wrote (0.09999999999999964): every amount shows its decimal form and
// the totals are exact, on screen, in the business summary and in the workbook.
TEST_P(CashSalesTest, ManySalesAddUpExactly) {
    Ledger l = ledger();
    const QDate day = kDay.addDays(2);
    // Sale numbers 260316000000 to 260316000027, one second apart from 09:00:00, two days after
    // kDay so the shared ledger stays out.
    for (int i = 0; i < 28; ++i) {
        l.cashSale(QStringLiteral("2603160000%1").arg(i, 2, 10, QLatin1Char('0')), 3.3, 3.4,
                   3.4 - 3.3, "0101", at(day, 9, 0, i));
    }
    query(day, day);
    EXPECT_EQ(text("jlsl"), "28");
    // 28 × 3.3 = 92.4.
    EXPECT_EQ(text("jehj"), "92.4");
    ReportView* v = view("mx");
    ASSERT_EQ(v->rowCount(), 28);
    // mid(1, 3) skips the sale number and keeps the three amounts.
    EXPECT_EQ(v->table()->rows().row(0).mid(1, 3), QStringList({"3.3", "3.4", "0.1"}));

    files.nextSaveName = exportPath();
    find<QPushButton>("Button2")->click();
    const QStringList cells = readWorkbook(exportPath());
    // The 28 sales fill sheet rows 3 to 30, so the first change is in D3 and the amount total
    // lands in B34.
    EXPECT_TRUE(cells.contains(QStringLiteral("D3|0.1|n|0.0")));
    EXPECT_TRUE(cells.contains(QStringLiteral("B34|金额合计：92.4元|s|@")));

    // The same day through the summary query: 合计消费, the seventh row, equals 现金消费 because no card
    // sale falls on that day.
    const QList<SummaryRow> summary = queryBusinessSummary(dm(), DateRange{day, day}, QString());
    ASSERT_EQ(summary.size(), 7);
    EXPECT_EQ(summary[5].category, QStringLiteral("现金消费"));
    EXPECT_EQ(summary[5].amount.text(), "92.4");
    EXPECT_EQ(summary[6].amount.text(), "92.4");
    const QList<DailyTakings> days = queryDailyTakings(dm(), DateRange{day, day}, QString());
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].cashSales.text(), "92.4");
}

// A line of 9.99 at 5% off: the saving is 0.4995, not 0.499499999999999.
TEST_P(CashJournalTest, TheSavingIsExact) {
    Ledger l = ledger();
    const QDate day = kDay.addDays(2);
    l.cashSale("260316000001", 9.4905, 10, 0.51, "0101", at(day, 9, 0, 0));
    // One unit of 9.99 with zk 0.95; the stored discounted amount is the raw double product of the
    // two.
    l.cashLine("260316000001", "0001", 9.99, 1, 0.95, 9.99 * 0.95);
    query(day, day);
    EXPECT_EQ(text("jexj"), "9.99");
    EXPECT_EQ(text("zhxj"), "9.4905");
    // 0.4995 is 9.99 − 9.4905; with a quantity of 1, the row shows 9.4905 both as the discounted
    // amount and as the line total.
    EXPECT_EQ(text("yhxj"), "0.4995");
    EXPECT_EQ(view("mx")->table()->rows().row(0).mid(2, 5),
              QStringList({"9.99", "1", "0.95", "9.4905", "9.4905"}));
}
