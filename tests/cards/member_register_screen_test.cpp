/*
 * Tests the member register screen on RegisterTest's five members. Button1 lists cards by the
 * filter fields, and a card with a non-empty remark is listed only when no filter is set. Button5
 * lists cards by a birthday range, comparing month and day as text and ignoring the other filters.
 * Each listing refreshes the count and totals in Edit3 to Edit5. Selecting a row fills the points
 * field and the redemption and message lists. Button2 exports the listed rows to a workbook named
 * through the fake save dialog.
 */
#include "cards/member_register.h"
#include "cards/member_register_ui.h"
#include "member_register_fixture.h"
#include "reports/ledger_fixture.h"

#include <QTemporaryDir>

using namespace velstra;
using namespace velstra::test;

VELSTRA_DB_TEST_SUITE(RegisterTest);

TEST_P(RegisterTest, OpensEmptyAndNoFilterListsEveryCardByNumber) {
    EXPECT_EQ(ListView1->rowCount(), 0);
    // Before any query the count reads 0 and every birthday bound defaults to 1.
    EXPECT_EQ(text("Edit3"), "0");
    EXPECT_EQ(text("Edit4"), "");
    EXPECT_EQ(text("Edit5"), "0.00");
    for (const char* name : {"Edit9", "Edit10", "Edit11", "Edit12"}) {
        EXPECT_EQ(text(name), "1") << name;
    }
    EXPECT_EQ(find<QComboBox>("dw")->count(), 2);
    EXPECT_EQ(find<QComboBox>("kzt")->currentText(), "");

    query();
    // Also the card whose remark is not empty.
    EXPECT_EQ(numbers(), QStringList({"0000000003", "0000000012", "0000000056", "0000000099",
                                      "0000000100"}));
    EXPECT_EQ(registerRow(2),
              QStringList({"", "0000000056", QStringLiteral("张三"), QStringLiteral("市二中"),
                           QStringLiteral("学府路1号"), "13800000001", "10.5",
                           QStringLiteral("正常卡"), "2026-01-05", "3", QStringLiteral("03月15日")}));
    // Card 99 has no stored birthday, so only the month and day labels are shown.
    EXPECT_EQ(ListView1->cell(3, RegisterBirthday), QStringLiteral("月日"));
    // The totals add all five cards: balances 10.5+20+7.25+1+0.1 give 38.85, and points
    // 3+4+0+120+1 give 128.
    EXPECT_EQ(text("Edit3"), "5");
    EXPECT_EQ(text("Edit4"), "38.85");
    EXPECT_EQ(text("Edit5"), "128");
}

TEST_P(RegisterTest, EachFilterListsOnlyMatchingCardsWithAnEmptyRemark) {
    struct Case {
        const char* field;
        QString value;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"Edit1", "56", {"0000000056"}},
        {"Edit1", "3", {}},  // the card with a remark
        {"Edit2", QStringLiteral("张三"), {"0000000056", "0000000100"}},
        {"Edit2", QStringLiteral("张"), {}},  // equality, not a part of the name
        {"dw", QStringLiteral("市一中"), {"0000000099", "0000000100"}},
        {"kzt", QStringLiteral("挂失卡"), {"0000000012"}},
        {"kzt", QStringLiteral("正常卡"), {"0000000056", "0000000099", "0000000100"}},
        {"Edit8", "13800000002", {"0000000012"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toStdString());
        if (QString(c.field) == "dw" || QString(c.field) == "kzt") {
            auto* box = find<QComboBox>(c.field);
            box->setCurrentIndex(box->findText(c.value));
        } else {
            setText(c.field, c.value);
        }
        query();
        EXPECT_EQ(numbers(), c.expected);
        if (QString(c.field) == "Edit1") {
            // The typed card number is padded, so 56 reads 0000000056.
            EXPECT_EQ(text("Edit1"), padCardNumber(c.value));
        }
        screen->close();
        // Reopening clears every filter, so each case starts from an empty form.
        screen->open();  // every filter empty again
    }

    // Filters combine; the state box empties with Backspace and refuses typing.
    auto* kzt = find<QComboBox>("kzt");
    kzt->setCurrentIndex(kzt->findText(QStringLiteral("正常卡")));
    setText("Edit2", QStringLiteral("张三"));
    query();
    // Normal state combined with the name 张三 leaves 56 and 100; 12 is lost and 03, besides its
    // remark, has another name.
    EXPECT_EQ(numbers(), QStringList({"0000000056", "0000000100"}));
    kzt->setFocus();
    typeText(kzt->lineEdit(), "x");
    EXPECT_EQ(kzt->currentText(), QStringLiteral("正常卡"));
    pressKey(kzt->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(kzt->currentText(), "");
    EXPECT_EQ(kzt->count(), 2);
}

TEST_P(RegisterTest, BirthdayRangesCompareMonthAndDayAsText) {
    auto* from = find<UpDownEdit>("Edit9");
    struct Case {
        int fromMonth, fromDay, toMonth, toDay;
        QStringList expected;
    };
    const QList<Case> cases = {
        // The remark does not count here, and the other filters are ignored.
        {3, 1, 3, 31, {"0000000003", "0000000012", "0000000056"}},
        {3, 15, 4, 1, {"0000000003", "0000000056", "0000000100"}},
        {12, 20, 1, 10, {}},
        {1, 1, 12, 31, {"0000000003", "0000000012", "0000000056", "0000000100"}},
    };
    setText("Edit2", QStringLiteral("李四"));
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1-%2 %3-%4").arg(c.fromMonth).arg(c.fromDay).arg(c.toMonth)
                         .arg(c.toDay).toStdString());
        setText("Edit9", QString::number(c.fromMonth));
        setText("Edit10", QString::number(c.fromDay));
        setText("Edit11", QString::number(c.toMonth));
        setText("Edit12", QString::number(c.toDay));
        find<QPushButton>("Button5")->click();
        waitForReads();
        EXPECT_EQ(numbers(), c.expected);
        // After the query the start month is shown padded, for example 3 as 03.
        EXPECT_EQ(text("Edit9"), QString::number(c.fromMonth).rightJustified(2, '0'));
    }
    // The up-down control steps within 1 to 12 and shows the plain number.
    from->setText("11");
    from->stepUp();
    EXPECT_EQ(from->text(), "12");
    from->stepUp();
    // Stepping up stops at 12, and typed digits are refused.
    EXPECT_EQ(from->text(), "12");
    pressKey(from, Qt::Key_Down);
    EXPECT_EQ(from->text(), "11");
    typeText(from, "5");
    EXPECT_EQ(from->text(), "11");
}

TEST_P(RegisterTest, TotalsAddBalancesAndPoints) {
    auto* dw = find<QComboBox>("dw");
    dw->setCurrentIndex(dw->findText(QStringLiteral("市二中")));
    query();
    EXPECT_EQ(numbers(), QStringList({"0000000012", "0000000056"}));
    EXPECT_EQ(text("Edit3"), "2");
    // Cards 12 and 56 give 20+10.5 = 30.5 in balance and 4+3 = 7 in points.
    EXPECT_EQ(text("Edit4"), "30.5");
    EXPECT_EQ(text("Edit5"), "7");
    // Nothing found: count and totals read 0.
    setText("Edit1", "77");
    query();
    EXPECT_EQ(text("Edit3"), "0");
    EXPECT_EQ(text("Edit4"), "0");
    EXPECT_EQ(text("Edit5"), "0");

    // Stored balances with binary noise read and add up to the ten-thousandth.
    execSql("update huiyjibxinx set kaye=0.29999999999999716 where bianh='0000000012'");
    execSql("update huiyjibxinx set kaye=0.1 where bianh='0000000056'");
    setText("Edit1", "");
    query();
    // The unit filter still holds 市二中, so only cards 12 and 56 are added: 0.29999999999999716+0.1
    // reads 0.4.
    EXPECT_EQ(text("Edit4"), "0.4");
}

TEST_P(RegisterTest, SelectingAMemberShowsItsPointsRedemptionsAndMessages) {
    execSql("insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) values "
            "('0000000056',2,'2026-03-01 10:00:00.000','换杯子','0001',1)");
    execSql("insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) values "
            "('0000000012',9,'2026-03-01 10:00:00.000','','0001',0)");
    execSql("insert into shengrtix (bianh,beiz,caozyuandma,sj) values "
            "('0000000056','生日快乐','0003','2026-03-02 08:30:00.000')");
    // No row selected: nothing happens; 编辑 asks for one.
    find<QPushButton>("Button6")->click();
    // Without a selection, 编辑 only shows this message.
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("请选择记录!")}));

    find<QLineEdit>("Edit7")->setText("5");
    find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("备注"));
    select("0000000056");
    // Selecting a member clears Edit7 and Memo1 and shows the card's points, 3 for card 56.
    EXPECT_EQ(text("Edit6"), "3");
    EXPECT_EQ(text("Edit7"), "");
    EXPECT_EQ(find<QPlainTextEdit>("Memo1")->toPlainText(), "");
    auto* ListView2 = find<ReportList>("ListView2");
    auto* ListView3 = find<ReportList>("ListView3");
    ASSERT_EQ(ListView2->rowCount(), 1);
    // Only card 56's redemption is listed: 2 points redeemed, 1 point left, its time, remark and
    // operator; card 12's row is not.
    EXPECT_EQ(rowTexts(ListView2, 0), QStringList({"", "2", "1", "2026-03-01 10:00:00",
                                                   QStringLiteral("换杯子"), "0001"}));
    ASSERT_EQ(ListView3->rowCount(), 1);
    EXPECT_EQ(rowTexts(ListView3, 0),
              QStringList({"", QStringLiteral("生日快乐"), "2026-03-02 08:30:00", "0003"}));

    // The points shown are the card's own, also when the list is older.
    execSql("update huiyjibxinx set jfye=40 where bianh='0000000099'");
    clickRow(ListView1, numbers().indexOf("0000000099"));
    // The list was loaded while card 99 still had 120 points, yet the field shows the updated 40.
    EXPECT_EQ(text("Edit6"), "40");
    EXPECT_EQ(ListView2->rowCount(), 0);
    EXPECT_EQ(ListView3->rowCount(), 0);
}

// The rows as they are; balances and points as numbers the owner can add up.
TEST_P(RegisterTest, ExportWritesBareRowsAsText) {
    QTemporaryDir out;
    // The fake save dialog answers with this path.
    files.nextSaveName = out.filePath("register.xlsx");
    query();
    find<QPushButton>("Button2")->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("\n").toStdString();
    const QStringList cells = readWorkbook(files.nextSaveName);
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.first(), QStringLiteral("sheet|智能卡信息表|1"));
    QStringList expected = {QStringLiteral("sheet|智能卡信息表|1")};
    for (int r = 0; r < ListView1->rowCount(); ++r) {
        // Column 0 is skipped, and column c goes to letter 'A'+c, so the card number in column 1
        // lands in B and list row r becomes sheet row r+1.
        for (int c = 1; c < RegisterColumnCount; ++c) {
            if (!ListView1->cell(r, c).isEmpty()) {
                expected << QString(QChar('A' + c)) + QString::number(r + 1) +
                                writtenCell(ListView1->cell(r, c),
                                            c == RegisterBalance || c == RegisterPoints);
            }
        }
    }
    for (const char* width : {"A|2", "B|22", "C|17", "D|30", "E|37", "F|25", "G|17", "H|15",
                              "I|22", "J|15", "K|20"}) {
        expected << QStringLiteral("width ") + QString::fromLatin1(width);
    }
    EXPECT_EQ(cells, expected);
    EXPECT_TRUE(cells.contains(QStringLiteral("B1|0000000003|s|@")));
    // Card 03's balance 7.25 lands in G1 as a number formatted 0.00, while its number in B1 is
    // text.
    EXPECT_TRUE(cells.contains(QStringLiteral("G1|7.25|n|0.00")));

    // An empty list is exported too; a cancelled dialog writes nothing.
    setText("Edit1", "77");
    query();
    find<QPushButton>("Button2")->click();
    // An empty list still writes the sheet line and one width line per column, with no cells.
    EXPECT_EQ(readWorkbook(files.nextSaveName).size(), 1 + RegisterColumnCount);
    const QString written = files.nextSaveName;
    setText("Edit1", "");
    query();
    // An empty save name stands for a cancelled dialog: no new file appears, the earlier file
    // keeps its empty export, and no message is shown.
    files.nextSaveName.clear();
    find<QPushButton>("Button2")->click();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"register.xlsx"});
    EXPECT_EQ(readWorkbook(written).size(), 1 + RegisterColumnCount);
    EXPECT_TRUE(messages.shown.isEmpty());
}
