/*
 * Drives the business summary screen over one fixed ledger. beforeOpen seeds deposits, card sales
 * and a cash sale, some a millisecond inside kDay's ends and some just beyond them, so every check
 * also tests the day bounds. A query per operator fills seven category rows of counts and amounts.
 * The export writes those rows as a titled workbook, and the takings chart spreads the same
 * records over the days of a range. Closing and reopening the screen must clear both the list and
 * the chart.
 */
#include "reports/business_chart_ui.h"
#include "reports/business_summary_screen.h"
#include "reports/ledger_fixture.h"

using namespace velstra;
using namespace velstra::test;

class BusinessSummaryTest : public ReportTest<BusinessSummaryScreen> {
protected:
    void beforeOpen() override {
        Ledger l = ledger();
        l.op("0101", QStringLiteral("张三"));
        l.op("0102", QStringLiteral("李四"));
        l.op("0103", QStringLiteral("王五"));
        // Rows at before 23:59:59.999 and at after 00:00 fall outside kDay, while those at
        // 00:00:00.500 and 23:59:59.999 on kDay fall inside; the totals below hold only if a day
        // query covers 00:00:00.000 to 23:59:59.999.
        const QDate before = kDay.addDays(-1), after = kDay.addDays(1);
        // Deposits: an issue with its zero bonus, a recharge with bonus, one of an
        // unknown kind, and two just outside the day.
        l.deposit("0000000001", 100, QStringLiteral("发卡"), "0101", at(kDay, 0, 0, 0, 500));
        l.deposit("0000000001", 0, QStringLiteral("发卡赠送"), "0101", at(kDay, 0, 0, 0, 500));
        l.deposit("0000000001", 50.5, QStringLiteral("充值"), "0102", at(kDay, 23, 59, 59, 500));
        l.deposit("0000000001", 5, QStringLiteral("充值赠送"), "0102", at(kDay, 23, 59, 59, 500));
        l.deposit("0000000001", 7, QStringLiteral("退款"), "0101", at(kDay, 12, 0, 0));
        l.deposit("0000000001", 1000, QStringLiteral("发卡"), "0101", at(before, 23, 59, 59, 999));
        l.deposit("0000000001", 1000, QStringLiteral("充值"), "0101", at(after, 0, 0, 0));
        l.cardSale("260314000001", "0000000001", 12.5, 138, "0101", at(kDay, 0, 0, 0));
        l.cardSale("260314000002", "0000000001", 0.1, 137.9, "0102", at(kDay, 10, 0, 0));
        l.cardSale("260315000001", "0000000001", 99, 0, "0101", at(after, 0, 0, 0));
        // Only the first amount of a cash sale reaches the summary: 现金消费 expects 0.2, not the 1 or
        // 0.8 after it.
        l.cashSale("260314000003", 0.2, 1, 0.8, "0103", at(kDay, 23, 59, 59, 999));
    }
};
VELSTRA_DB_TEST_SUITE(BusinessSummaryTest);

TEST_P(BusinessSummaryTest, SevenRowsPerOperatorAndDayBounds) {
    const QStringList kinds = {QStringLiteral("发卡"), QStringLiteral("发卡赠送"),
                               QStringLiteral("充值"), QStringLiteral("充值赠送"),
                               QStringLiteral("储值卡消费"), QStringLiteral("现金消费"),
                               QStringLiteral("合计消费")};
    struct Case {
        QString operatorName;
        QStringList counts;
        QStringList amounts;
    };
    // For 全部: 发卡 counts only the 100, because the 1000 is the day before, and the 1000 充值 falls
    // the day after. The 退款 of 7 fits no row. Card sales are 12.5 + 0.1 = 12.6 over 2 sales, and
    // 合计消费 adds the cash 0.2 to give 12.8 over 3. 张三 is operator 0101, so only its 100 issue, its
    // zero bonus and its 12.5 sale count.
    const QList<Case> cases = {
        {QStringLiteral("全部"), {"1", "1", "1", "1", "2", "1", "3"},
         {"100", "0", "50.5", "5", "12.6", "0.2", "12.8"}},
        {QStringLiteral("张三"), {"1", "1", "0", "0", "1", "0", "1"},
         {"100", "0", "0", "0", "12.5", "0", "12.5"}},
        // Only cash sales: everything else reads 0.
        {QStringLiteral("王五"), {"0", "0", "0", "0", "0", "1", "1"},
         {"0", "0", "0", "0", "0", "0.2", "0.2"}},
    };
    ReportView* mx = view("mx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operatorName.toStdString());
        choose("czy", c.operatorName);
        query();
        ASSERT_EQ(mx->rowCount(), 7);
        EXPECT_EQ(columnTexts(mx, 0), kinds);
        EXPECT_EQ(columnTexts(mx, 1), c.counts);
        EXPECT_EQ(columnTexts(mx, 2), c.amounts);
    }
    screenshot(QStringLiteral("report_business_summary"));
    // The pickers keep the bound times.
    EXPECT_EQ(find<QDateTimeEdit>("qsrq")->time(), QTime(0, 0, 0, 0));
    EXPECT_EQ(find<QDateTimeEdit>("zzrq")->time(), QTime(23, 59, 59, 999));
    // Reopening empties the list and puts 全部 back.
    screen->close();
    screen->open();
    EXPECT_EQ(mx->rowCount(), 0);
    EXPECT_EQ(find<QComboBox>("czy")->currentText(), QStringLiteral("全部"));
    // One entry per row of yonghdaim plus the leading 全部, so every operator inserted by beforeOpen
    // is offered.
    EXPECT_EQ(find<QComboBox>("czy")->count(), 1 + count("select count(*) from yonghdaim"));
}

TEST_P(BusinessSummaryTest, ExportWritesTitleCaptionsRowsAndOnlyItsOwnFooter) {
    // Before any query the click is refused with a message and no save dialog is opened, so no
    // dialog caption is recorded.
    files.nextSaveName = exportPath();
    find<QPushButton>("Button2")->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("无数据可导出")});
    EXPECT_TRUE(files.captions.isEmpty());
    messages.clear();

    query();
    // Two exports go to one path. The second, with the clock fixed at 18:00:01, replaces the
    // first, and comparing the whole cell list shows that nothing of the first file survives.
    find<QPushButton>("Button2")->click();
    app().clock.setFixed(at(kDay, 18, 0, 1));
    find<QPushButton>("Button2")->click();
    EXPECT_TRUE(messages.shown.isEmpty());
    const QStringList cells = readWorkbook(exportPath());
    const QString t = QStringLiteral("|s|@");
    QStringList expected = {QStringLiteral("sheet|营业汇总表|1"), QStringLiteral("B1|营业汇总表") + t,
                            QStringLiteral("A2|类别") + t, QStringLiteral("B2|人次") + t,
                            QStringLiteral("C2|金额") + t};
    const ReportView* mx = view("mx");
    // Title in row 1 and captions in row 2, so list row r lands in sheet row r + 3; the seven rows
    // end at row 9, which leaves B10 to B12 for the footer.
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 3; ++c) {
            // 人次 and 金额 are numbers to add up; 类别 is text.
            expected << QString(QChar('A' + c)) + QString::number(r + 3) +
                            writtenCell(mx->cell(r, c), c > 0);
        }
    }
    expected << QStringLiteral("B10|起始日期：2026-03-14") + t
             << QStringLiteral("B11|终止日期：2026-03-14") + t
             << QStringLiteral("B12|导出时间：2026-03-14 18:00:01") + t
             << "width A|37" << "width B|25" << "width C|37";
    EXPECT_EQ(cells, expected);

    // A cancelled save dialog writes nothing, not even to the earlier file.
    const QDateTime written = QFileInfo(exportPath()).lastModified();
    files.nextSaveName.clear();
    find<QPushButton>("Button2")->click();
    EXPECT_EQ(QFileInfo(exportPath()).lastModified(), written);
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::Files), QStringList{"out.xlsx"});
}

TEST_P(BusinessSummaryTest, ChartOfTheDaysAddsUpToTheTableToTheCent) {
    // Compared in whole cents: the chart's doubles are summed and rounded with qRound64, so 12.5 +
    // 0.1 matches the table's 12.6 despite binary noise.
    auto cents = [](double v) { return qRound64(v * 100); };
    auto sumCents = [&](const QList<double>& values) {
        double sum = 0;
        for (double v : values) {
            sum += v;
        }
        return cents(sum);
    };
    auto* chart = find<TakingsChart>("chart");
    ReportView* mx = view("mx");
    const QDate before = kDay.addDays(-1), after = kDay.addDays(1);
    for (const QString& name : {QStringLiteral("全部"), QStringLiteral("张三"), QStringLiteral("王五")}) {
        SCOPED_TRACE(name.toStdString());
        choose("czy", name);
        // A three-day range: the chart gets one point per day, while the table adds up all three
        // days, so each series total is compared with the table.
        query(before, after);
        ASSERT_EQ(mx->rowCount(), 7);
        const QStringList amounts = columnTexts(mx, 2);
        EXPECT_EQ(chart->days(), QStringList({"03-13", "03-14", "03-15"}));
        EXPECT_EQ(sumCents(chart->values(QStringLiteral("储值卡消费"))), cents(amounts[4].toDouble()));
        EXPECT_EQ(sumCents(chart->values(QStringLiteral("现金消费"))), cents(amounts[5].toDouble()));
        EXPECT_EQ(sumCents(chart->values(QStringLiteral("存款（发卡、充值）"))),
                  cents(amounts[0].toDouble() + amounts[2].toDouble()));
    }
    // Each day on its own, for every operator: bonuses and unknown kinds are no takings.
    choose("czy", QStringLiteral("全部"));
    query(before, after);
    // For all operators: 1000 the day before, 100 + 50.5 = 150.5 on kDay with the 0 and 5 bonuses
    // and the 退款 of 7 left out, and 1000 the day after.
    EXPECT_EQ(chart->values(QStringLiteral("存款（发卡、充值）")), QList<double>({1000, 150.5, 1000}));
    EXPECT_EQ(chart->values(QStringLiteral("储值卡消费")), QList<double>({0, 12.5 + 0.1, 99}));
    EXPECT_EQ(chart->values(QStringLiteral("现金消费")), QList<double>({0, 0.2, 0}));
    screenshot(QStringLiteral("report_business_summary_chart"));
    // Reopening clears the chart with the table.
    screen->close();
    screen->open();
    EXPECT_TRUE(chart->kinds().isEmpty());
}
