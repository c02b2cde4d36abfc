/*
 * Drives the free-points screen through its widgets against a test database. Two cards are added
 * before the screen opens. Enter in Edit1 looks a card up, fills the read-only fields and enables
 * Button1, and Button1 adds the typed points to the card's balance and writes one jifmingx row.
 * The other cases cover refusals, changes made from a second workstation between the lookup and
 * the grant, and a ledger insert made to fail.
 */
#include "sales/free_points_screen.h"

#include "core/helpers.h"

#include "sale_fixture.h"
#include "sample_sale.h"
#include "support/screen_fixture.h"

#include <QPushButton>

using namespace velstra;
using namespace velstra::test;

class FreePointsTest : public ScreenTest<FreePointsScreen> {
protected:
    // The first card is shown with 88.5 in Edit7 and 120 in Edit10. The second is a lost card with
    // nothing on it, used to show that a lost card can still receive points.
    void beforeOpen() override {
        addCard(dm(), "0000056789", 88.5, 120);
        addCard(dm(), "0000000007", 0, 0, QStringLiteral("挂失卡"));
        session().czydm = "0002";
    }
    // The widgets are looked up only when the base SetUp produced a screen, so a failed open
    // leaves them null instead of crashing in find.
    void SetUp() override {
        ScreenTest::SetUp();
        if (screen) {
            Edit1 = find<QLineEdit>("Edit1");
            Edit11 = find<QLineEdit>("Edit11");
            Button1 = find<QPushButton>("Button1");
        }
    }
    QString field(const char* name) { return find<QLineEdit>(name)->text(); }
    void lookUp(const QString& number) {
        typeText(Edit1, number);
        pressEnter(Edit1);
    }
    QString points(const QString& card) {
        return scalar("select jfye from huiyjibxinx where bianh='" + card + "'");
    }

    QLineEdit *Edit1 = nullptr, *Edit11 = nullptr;
    QPushButton* Button1 = nullptr;
};
VELSTRA_DB_TEST_SUITE(FreePointsTest);

TEST_P(FreePointsTest, GrantAddsToTheBalanceAndWritesTheLedgerRow) {
    EXPECT_FALSE(Button1->isEnabled());
    // Typing "56789" is enough, because the lookup pads the number to ten digits, "0000056789", as
    // the next check expects.
    lookUp("56789");
    EXPECT_EQ(Edit1->text(), "0000056789");
    EXPECT_FALSE(Edit1->isEnabled());
    EXPECT_TRUE(Button1->isEnabled());
    EXPECT_EQ(field("Edit2"), QStringLiteral("李四"));
    EXPECT_EQ(field("Edit6"), QStringLiteral("正常卡"));
    EXPECT_EQ(field("Edit7"), "88.5");
    EXPECT_EQ(field("Edit8") + "/" + field("Edit9"), "03/15");
    EXPECT_EQ(field("Edit10"), "120");

    // Letters are refused as they are typed, so "3a0" arrives as "30" and the grant adds 30: 120 +
    // 30 = 150.
    typeText(Edit11, "3a0");
    EXPECT_EQ(Edit11->text(), "30");
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("积分成功")});
    EXPECT_EQ(points("0000056789"), "150");
    EXPECT_EQ(column("select bianh || '|' || jf || '|' || jflb || '|' || caozyuandaim || '|' || "
                     "liushh from jifmingx"),
              QStringList{QStringLiteral("0000056789|30|自由积分|0002|000000000000")});
    EXPECT_EQ(dateTimeToText(DbSession::parseDateTime(scalar("select sj from jifmingx"))),
              "2026-03-14 09:26:53");
    // Reset for the next card.
    for (const char* name : {"Edit1", "Edit2", "Edit7", "Edit10", "Edit11"}) {
        EXPECT_TRUE(field(name).isEmpty()) << name;
    }
    EXPECT_TRUE(Edit1->isEnabled());
    EXPECT_FALSE(Button1->isEnabled());
}

TEST_P(FreePointsTest, RefusalsAndEdgeCases) {
    lookUp("12345");
    EXPECT_EQ(messages.last(), QStringLiteral("此卡未发行"));
    EXPECT_TRUE(Edit1->text().isEmpty());
    EXPECT_TRUE(Edit1->isEnabled());

    // A lost card is shown and can receive points; 0 points writes a row of 0.
    lookUp("7");
    EXPECT_EQ(field("Edit6"), QStringLiteral("挂失卡"));
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("没有输入积分值"));
    EXPECT_EQ(count("select count(*) from jifmingx"), 0);
    typeText(Edit11, "0");
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("积分成功"));
    EXPECT_EQ(points("0000000007"), "0");
    EXPECT_EQ(column("select jf from jifmingx"), QStringList{"0"});

    // "取消" empties the screen.
    lookUp("56789");
    typeText(Edit11, "5");
    find<QPushButton>("Button2")->click();
    EXPECT_TRUE(field("Edit2").isEmpty());
    EXPECT_TRUE(Edit11->text().isEmpty());
    EXPECT_FALSE(Button1->isEnabled());
}

TEST_P(FreePointsTest, PointsChangedElsewhereAfterTheLookupAreKept) {
    lookUp("56789");
    auto other = secondWorkstation(engine(), "velstra-test-other");
    // Another workstation adds 500 after this screen showed 120. The grant adds to the stored
    // balance, so 620 + 30 = 650, not 120 + 30.
    other->execDirect("update huiyjibxinx set jfye=jfye+500 where bianh='0000056789'");
    typeText(Edit11, "30");
    Button1->click();
    EXPECT_EQ(points("0000056789"), "650");

    // Reissued to another number meanwhile: refused, nothing written.
    lookUp("56789");
    // The card is renumbered after the lookup, so the grant finds no card under the looked-up
    // number. The ledger count stays at the one row from the earlier grant.
    other->execDirect("update huiyjibxinx set bianh='0000056790' where bianh='0000056789'");
    typeText(Edit11, "30");
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("此卡未发行"));
    EXPECT_EQ(count("select count(*) from jifmingx"), 1);
}

TEST_P(FreePointsTest, AFailingLedgerRowLeavesThePointsAsTheyWere) {
    lookUp("56789");
    typeText(Edit11, "30");
    {
        // The failure is armed only for this click. The balance stays at 120 with no ledger row,
        // so the balance update and the row either both land or neither does.
        FailingWrite fail(dm(), "jifmingx", "insert", "true");
        Button1->click();
    }
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(points("0000056789"), "120");
    EXPECT_EQ(count("select count(*) from jifmingx"), 0);
}
