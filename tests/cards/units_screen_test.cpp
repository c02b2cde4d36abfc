/*
 * Drives UnitsScreen through the ScreenTest fixture. beforeOpen seeds one row, and SetUp finds the
 * list, the three edits and the two buttons by object name. Each test fills the edits, clicks
 * Button1 or Button2, then checks the list, the stored rows and the captured messages. Every
 * click, accepted or refused, is expected to leave all three edits empty.
 */
#include "cards/units_screen.h"
#include "support/screen_fixture.h"

#include <QPushButton>
#include <QTableWidget>

using namespace velstra;
using namespace velstra::test;

namespace {
// One string per stored row: the three columns joined by '|' and sorted by name, so a row with an
// empty address and phone reads as "name||".
const QString kUnitRows = QStringLiteral(
    "select danwmingch || '|' || danwdizh || '|' || dianhhaom from danwbiao order by danwmingch");
}

class UnitsTest : public ScreenTest<UnitsScreen> {
protected:
    void beforeOpen() override {
        execSql(
            "insert into danwbiao (danwmingch,danwdizh,dianhhaom) "
            "values ('市一中','学府路1号','0571-1')");
    }
    void SetUp() override {
        ScreenTest::SetUp();
        // Widgets are looked up only when the fixture made a screen; otherwise the pointers stay
        // null.
        if (screen) {
            ListView1 = find<QTableWidget>("ListView1");
            Edit1 = find<QLineEdit>("Edit1");
            Edit2 = find<QLineEdit>("Edit2");
            Edit3 = find<QLineEdit>("Edit3");
            Button1 = find<QPushButton>("Button1");
            Button2 = find<QPushButton>("Button2");
        }
    }
    void fill(const QString& name, const QString& address, const QString& phone) {
        Edit1->setText(name);
        Edit2->setText(address);
        Edit3->setText(phone);
    }
    bool fieldsEmpty() {
        return Edit1->text().isEmpty() && Edit2->text().isEmpty() && Edit3->text().isEmpty();
    }
    QTableWidget* ListView1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
};
VELSTRA_DB_TEST_SUITE(UnitsTest);

TEST_P(UnitsTest, AddStoresExactlyWhatWasTyped) {
    ASSERT_EQ(ListView1->rowCount(), 1);
    // The first cell of a list row is empty, and the three values follow it.
    EXPECT_EQ(rowTexts(ListView1, 0),
              QStringList({"", QStringLiteral("市一中"), QStringLiteral("学府路1号"), "0571-1"}));
    EXPECT_EQ(Edit1->accessibleName(), QStringLiteral("名称"));

    // Holds quotes, a semicolon and a comment marker; it is stored verbatim only if the text
    // reaches the database as a value.
    const QString tricky = QStringLiteral("O'Neil \"&\" 公司; delete from danwbiao; --");
    typeText(Edit1, QStringLiteral("华为"));
    EXPECT_EQ(Edit1->text(), QStringLiteral("华为"));
    // The spaces around the address are kept, as the expected row shows, and the phone is left
    // empty.
    fill(tricky, QStringLiteral(" 路 😀 "), "");
    Button1->click();
    // Only the empty name is refused: blanks alone make a name.
    fill("   ", "", "");
    Button1->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_TRUE(fieldsEmpty());
    EXPECT_EQ(column(kUnitRows), QStringList({"   ||", tricky + QStringLiteral("| 路 😀 |"),
                                              QStringLiteral("市一中|学府路1号|0571-1")}));
    EXPECT_EQ(ListView1->rowCount(), 3);
}

TEST_P(UnitsTest, ClickFillsTheFieldsAndDeleteGoesByNameOnly) {
    execSql("insert into huiyjibxinx (bianh,damwmingch) values ('0000000001','市一中')");
    clickRow(ListView1, 0, 2);
    EXPECT_EQ(Edit1->text(), QStringLiteral("市一中"));
    EXPECT_EQ(Edit2->text(), QStringLiteral("学府路1号"));
    EXPECT_EQ(Edit3->text(), "0571-1");
    // Changing the address does not stop the delete, which matches on the name alone.
    Edit2->setText("other");
    Button2->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(count("select count(*) from danwbiao"), 0);
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_TRUE(fieldsEmpty());
    // Members keep their copy of the name.
    EXPECT_EQ(scalar("select damwmingch from huiyjibxinx"), QStringLiteral("市一中"));

    // Clicking where there is no row changes nothing.
    fill("a", "b", "c");
    // The list has no rows at this point, so any point in the viewport hits none.
    QTest::mouseClick(ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(Edit1->text(), "a");
}

TEST_P(UnitsTest, RefusalsWriteNothing) {
    struct Case {
        QPushButton* button;
        QString name;
        QString message;
    };
    // Button1 refuses an empty name and the seeded name; Button2 refuses an empty name and a name
    // that is not stored.
    const QList<Case> cases = {
        {Button1, "", QStringLiteral("单位名称不能为空")},
        {Button1, QStringLiteral("市一中"), QStringLiteral("有重复单位名称")},
        {Button2, "", QStringLiteral("没有该单位")},
        {Button2, QStringLiteral("市二中"), QStringLiteral("没有该单位")},
    };
    const QStringList before = column(kUnitRows);
    for (const Case& c : cases) {
        // Cleared for each case, so texts() holds only this click's message.
        messages.clear();
        fill(c.name, "addr", "tel");
        c.button->click();
        EXPECT_EQ(messages.texts(), QStringList({c.message})) << c.name.toStdString();
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::None);
        EXPECT_TRUE(fieldsEmpty());
    }
    // No refusal changed any stored row.
    EXPECT_EQ(column(kUnitRows), before);
}
