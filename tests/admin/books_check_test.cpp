// velstra-admin verify on books written the way the card and till actions write
// them, and on books with one fault of each kind.

#include "cards/card_issue.h"
#include "cards/card_reissue.h"
#include "cards/recharge.h"
#include "support/db_fixture.h"
#include "support/money_support.h"
#include "admin/shop_books.h"

#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

class VerifyBooks : public DbTest {
protected:
    AdminRun verify() {
        writeConfig(configPath(), testConnection(engine()));
        return runAdminStdout({"verify", "--config", configPath(), "--json"});
    }

    static QSet<QString> faults(const QJsonObject& report) {
        QSet<QString> found;
        for (const QJsonValue& f : report.value("faults").toArray()) {
            const QJsonObject o = f.toObject();
            found << o.value("kind").toString() + " " +
                         (o.value("card").toString().isEmpty() ? o.value("liushh").toString()
                                                               : o.value("card").toString());
        }
        return found;
    }
};

TEST_P(VerifyBooks, BooksWrittenByTheActionsHold) {
    ShopBooks books(dm());
    books.writeShop();
    // A card whose only points, free ones, stay on its old number: no sale links
    // the two numbers, so its points can be checked in the overall sum only.
    books.issue("0000000004", 10, 0);
    books.freePoints("0000000004", 8);
    books.reissue("0000000004", "0000000014");

    const AdminRun run = verify();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonObject r = run.json();
    EXPECT_TRUE(r.value("holds").toBool());
    EXPECT_EQ(r.value("cards").toInt(), 4);
    // A third of a yuan written by hand is read to the ten-thousandth, 0.3333.
    EXPECT_EQ(r.value("moneyHeld").toDouble(), 148.0833);  // 120 - 41.3 + 90 - 20 + 0.3 + 0.3333 - 11.25 + 10
    // 41 + 5 gift + 30 free - 10 - 7 redeemed + 11 + 20 earned + 8 free
    EXPECT_EQ(r.value("pointsHeld").toInt(), 98);
    EXPECT_EQ(r.value("cashSaleCount").toInt(), 1);
    EXPECT_EQ(r.value("cardSaleLines").toInt(), 4);

    QMap<QString, QString> movedTo;
    for (const QJsonValue& v : r.value("leftBehind").toArray()) {
        movedTo[v.toObject().value("number").toString()] = v.toObject().value("movedTo").toString();
    }
    EXPECT_EQ(movedTo, (QMap<QString, QString>{{"0000000001", "0000000011"}, {"0000000004", ""}}));
    EXPECT_EQ(r.value("pointsCheckedOverallOnly").toArray(), QJsonArray{"0000000014"});
    EXPECT_EQ(r.value("cardsPointsChecked").toInt(), 3);

    writeConfig(configPath(), testConnection(engine()));
    const AdminRun text = runAdmin({"verify", "--config", configPath()});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.output.contains("The books hold.")) << text.output.toStdString();
}

TEST_P(VerifyBooks, FindsOneFaultOfEachKind) {
    ShopBooks books(dm());
    books.writeShop();
    // Each fault as a till, a screen or a hand in the database could leave it.
    execSql("update huiyjibxinx set kaye = kaye + 0.01 where bianh = '0000000002'");
    execSql("update huiyjibxinx set jfye = jfye + 5 where bianh = '0000000003'");
    books.issue("0000000005", 10, 0);
    books.sale("0000000005", {{"0001", 15, 1, 1}}, 0, "260314130000");  // more than the balance
    books.redeem("0000000011", 500);                                      // more points than held
    execSql("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
            "values ('260314140000','0000000002','0001',1,1,1,1)");
    execSql("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) "
            "values ('260314150000','0001',1,1,1,1)");
    execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,caozhyuandaim) "
            "values ('260314160000',5,5,0,'0001')");
    books.cashSale("260314130000", {{"0001", 2, 1, 1}});  // the serial number of a card sale
    execSql("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma) "
            "values ('0000009999',50,'充值','0001')");

    const AdminRun run = verify();
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(faults(run.json()), (QSet<QString>{
                                      "balance_mismatch 0000000002",
                                      "points_mismatch 0000000003",
                                      "points_total_mismatch ",
                                      "sale_overdrawn 0000000005",
                                      "redemption_overdrawn 0000000011",
                                      "line_without_header 260314140000",
                                      "line_without_header 260314150000",
                                      "header_without_lines 260314160000",
                                      "duplicate_serial 260314130000",
                                      "unknown_card 0000009999",
                                  }))
        << run.output.toStdString();
    for (const QJsonValue& f : run.json().value("faults").toArray()) {
        if (f.toObject().value("kind") == "balance_mismatch") {
            EXPECT_NEAR(f.toObject().value("recorded").toDouble(), 70.01, 1e-9);
            EXPECT_NEAR(f.toObject().value("expected").toDouble(), 70, 1e-9);
        }
    }
}

TEST_P(VerifyBooks, BooksWrittenThroughTheCardActionsHold) {
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 26, 53, 250));
    for (const auto& [number, deposit, bonus] :
         {std::tuple{"0000000101", "100", "20"}, std::tuple{"0000000102", "0.1", "0.2"}}) {
        NewCard card;
        card.number = number;
        card.deposit = yuan(deposit);
        card.bonus = yuan(bonus);
        card.paymentPassword = "580247";
        card.operatorCode = "0001";
        card.now = now;
        ASSERT_EQ(issueCard(dm(), card), CardIssue::Issued);
    }
    ASSERT_TRUE(rechargeCard(dm(), Recharge{"0000000102", yuan("0.33"), yuan("0.05"), "0001", now}));
    ShopBooks books(dm());
    books.sale("0000000101", {{"0001", 20, 2, 0.95}}, 3);
    books.freePoints("0000000101", 12);
    ASSERT_EQ(reissueCard(dm(), "0000000101", "0000000201"), CardMove::Moved);
    books.sale("0000000201", {{"0002", 7.5, 1, 1}});

    const AdminRun run = verify();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonArray leftBehind = run.json().value("leftBehind").toArray();
    ASSERT_EQ(leftBehind.size(), 1);
    EXPECT_EQ(leftBehind[0].toObject().value("number").toString(), "0000000101");
    EXPECT_EQ(leftBehind[0].toObject().value("movedTo").toString(), "0000000201");
    EXPECT_EQ(run.json().value("cardsPointsChecked").toInt(), 2);
}

VELSTRA_DB_TEST_SUITE(VerifyBooks);

}  // namespace
