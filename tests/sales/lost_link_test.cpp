// A till whose link to a central PostgreSQL breaks: the packet with the commit
// gets through and the answer never comes back, or the link stalls. A recorded
// action is never reported as failed nor written twice, and the next action
// reconnects by itself.

#include "cards/card_issue.h"
#include "cards/recharge.h"
#include "cards/redemption.h"
#include "sales/free_points.h"
#include "sales/card_settlement.h"
#include "sales/cash_sale.h"
#include "sales/sale_records.h"

#include "sale_fixture.h"
#include "support/db_fixture.h"
#include "support/fault_relay.h"
#include "support/money_support.h"

#include <QSqlQuery>
#include <random>

using namespace velstra;
using namespace velstra::test;

namespace {

const QString kCard = QStringLiteral("0000056789");

// The till's connection, through the relay (plain TCP, so that the relay sees
// the statements go by).
ConnectionSettings throughRelay(const FaultRelay& relay) {
    ConnectionSettings s = testConnection(Engine::PostgreSQL);
    s.dataSource = QStringLiteral("127.0.0.1");
    s.port = QString::number(relay.port());
    s.sslMode = QStringLiteral("disable");
    return s;
}

int pgPort() { return qEnvironmentVariable("VELSTRA_PG_PORT").toInt(); }

class LostLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        head = &sharedSession(Engine::PostgreSQL);
        for (const char* table : {"xiaofmingxliush", "xiaofmingx", "jifmingx", "jifduihmingx",
                                  "cunkmingx", "huiyjibxinx", "xianjxiaofmingxlius",
                                  "xianjxiaofmingx"}) {
            head->execDirect(QStringLiteral("delete from ") + QString::fromLatin1(table));
        }
        addCard(*head, kCard, 100, 0);
        relay = std::make_unique<FaultRelay>(pgPort());
        till.open(throughRelay(*relay));
    }
    void TearDown() override {
        till.close();
        relay.reset();
    }
    double scalarOf(const QString& sql) {
        QSqlQuery q(head->database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0).toDouble() : -1;
    }
    double balance() { return scalarOf("select kaye from huiyjibxinx where bianh='" + kCard + "'"); }

    CardSale sale() {
        CardSale s;
        s.lookedUpCard = s.cardNumber = kCard;
        s.basket = {BasketLineText{"0001", QStringLiteral("洗车"), "12.5", "1", "1", "12.5"}};
        s.total = "12.5";
        s.earnedPoints = "13";
        s.serialNumber = "260314092653";
        s.operatorCode = "0001";
        s.now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        return s;
    }

    DbSession* head = nullptr;
    std::unique_ptr<FaultRelay> relay;
    DbSession till{QStringLiteral("velstra-lost-link-till")};
};

}  // namespace

TEST_F(LostLinkTest, ACardSaleWhoseCommitAnswerIsLostIsRecordedOnce) {
    relay->cutAfterForwarding("commit");
    CardSettlement s;
    QString error;
    try {
        s = settleCardSale(till, sale());
    } catch (const DbError& e) {
        error = e.text();
    }
    ASSERT_TRUE(relay->cutDone());
    EXPECT_EQ(balance(), 87.5);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(s.recorded()) << s.message().toStdString();
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 1);

    // The next sale on the same till goes through without a word about the link.
    CardSale next = sale();
    next.serialNumber = "260314092700";
    const CardSettlement n = settleCardSale(till, next);
    EXPECT_TRUE(n.recorded()) << n.message().toStdString();
    EXPECT_EQ(balance(), 75);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 2);
}

// The link died since the last action and it shows only when the next one's
// first statements go out (a router that dropped it answers them with a
// reset): the action is recorded once, without a word.
TEST_F(LostLinkTest, AnActionMeetingALinkThatDiedMeanwhileGoesThroughAtTheFirstPress) {
    // The sale, sent whole with its commit, reaches the server; the link
    // closes before the answer: the till finds the sale in the books.
    relay->cutAfterForwarding("update huiyjibxinx");
    CardSettlement s;
    EXPECT_NO_THROW(s = settleCardSale(till, sale()));
    ASSERT_TRUE(relay->cutDone());
    EXPECT_TRUE(s.recorded()) << s.message().toStdString();
    EXPECT_EQ(balance(), 87.5);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 1);

    // The same for a recharge, sent whole with its commit.
    relay->cutAfterForwarding("begin");
    std::optional<RechargeBalances> r;
    EXPECT_NO_THROW(r = rechargeCard(till, Recharge{kCard, yuan("10"), yuan("0"), "0001",
                                                    QDateTime(QDate(2026, 3, 14), QTime(9, 30))}));
    EXPECT_EQ(relay->cuts(), 2);
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ(balance(), 97.5);
    EXPECT_EQ(scalarOf("select count(*) from cunkmingx where cunkleib='充值'"), 1);
}

// The link breaks before the sale reaches the server. The whole sale, its
// commit with it, goes in one packet, so the till cannot tell this from an
// answer lost on the way back: with the head office out of reach it says it
// cannot tell; pressed again once the link is back it finds the sale not
// recorded and records it, once. With the head office in reach at once, the
// till finds that out by itself and sends the sale again at the first press.
TEST_F(LostLinkTest, ACardSaleThatNeverReachedTheServerIsRecordedOnceWhenPressedAgain) {
    relay->cutBeforeForwarding("update huiyjibxinx", /*refuseAfter=*/true);
    const CardSettlement first = settleCardSale(till, sale());
    ASSERT_TRUE(relay->cutDone());
    EXPECT_EQ(first.outcome, CardSaleOutcome::Unconfirmed);
    EXPECT_EQ(balance(), 100);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 0);

    relay->acceptAgain();
    CardSale again = sale();
    again.unconfirmedSerial = first.serialNumber;
    again.unconfirmedAt = sale().now;
    const CardSettlement second = settleCardSale(till, again);
    EXPECT_TRUE(second.recorded()) << second.message().toStdString();
    EXPECT_EQ(second.serialNumber, sale().serialNumber);
    EXPECT_EQ(balance(), 87.5);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 1);

    relay->cutBeforeForwarding("update huiyjibxinx");
    CardSale next = sale();
    next.serialNumber = "260314092700";
    next.now = next.now.addSecs(67);
    CardSettlement n;
    EXPECT_NO_THROW(n = settleCardSale(till, next));
    EXPECT_EQ(relay->cuts(), 2);
    EXPECT_TRUE(n.recorded()) << n.message().toStdString();
    EXPECT_EQ(n.serialNumber, "260314092700");
    EXPECT_EQ(balance(), 75);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 2);
}

// The commit went through but the head office stays out of reach: the till
// cannot tell and says so, and asks to be pressed again once the link is back;
// that press finds the sale recorded and writes nothing.
TEST_F(LostLinkTest, AnUnconfirmedCardSaleIsLookedUpBeforeItIsSettledAgain) {
    relay->cutAfterForwarding("commit", true);
    const CardSettlement first = settleCardSale(till, sale());
    ASSERT_TRUE(relay->cutDone());
    EXPECT_EQ(first.outcome, CardSaleOutcome::Unconfirmed);
    EXPECT_TRUE(first.message().contains(QStringLiteral("无法确认本次消费是否已经记账")))
        << first.message().toStdString();
    EXPECT_EQ(balance(), 87.5);

    relay->acceptAgain();
    CardSale again = sale();
    again.unconfirmedSerial = first.serialNumber;
    again.unconfirmedAt = sale().now;
    again.now = again.now.addSecs(40);  // pressed again later
    const CardSettlement second = settleCardSale(till, again);
    EXPECT_EQ(second.outcome, CardSaleOutcome::RecordedEarlier);
    EXPECT_TRUE(second.inBooks());
    EXPECT_EQ(balance(), 87.5);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 1);
}

// The same for a sale whose difference was taken in cash: the press after the
// link is back finds the sale, with its recharge, and writes nothing more.
TEST_F(LostLinkTest, AnUnconfirmedSaleToppedUpInCashIsNotTakenTwice) {
    head->execDirect("update huiyjibxinx set kaye=10 where bianh='0000056789'");
    CardSale s = sale();
    s.topUp = CashTopUp{yuan("10"), CashPayment{yuan("2.5"), yuan("5"), yuan("2.5")}};
    relay->cutAfterForwarding("commit", true);
    const CardSettlement first = settleCardSale(till, s);
    ASSERT_TRUE(relay->cutDone());
    EXPECT_EQ(first.outcome, CardSaleOutcome::Unconfirmed);
    EXPECT_EQ(balance(), 0);

    relay->acceptAgain();
    CardSale again = sale();  // as the till presses it again: no cash yet
    again.unconfirmedSerial = first.serialNumber;
    again.unconfirmedAt = s.now;
    again.now = s.now.addSecs(40);
    EXPECT_EQ(settleCardSale(till, again).outcome, CardSaleOutcome::RecordedEarlier);
    EXPECT_EQ(balance(), 0);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), 1);
    EXPECT_EQ(scalarOf("select count(*) from cunkmingx where cunkleib='充值'"), 1);
}

// Every action that writes money or points, its commit answer lost: after
// reconnecting it finds its own rows, reports success, and nothing is doubled.
// With the head office out of reach it says it cannot tell, never "failed".
TEST_F(LostLinkTest, EveryActionWhoseCommitAnswerIsLostFindsItsOwnRows) {
    const QDateTime now(QDate(2026, 3, 14), QTime(10, 0, 0, 125));
    head->execDirect("update huiyjibxinx set jfye=50 where bianh='0000056789'");
    const struct {
        const char* what;
        std::function<void()> act;
        const char* rows;  // the action's rows, counted after it
        const char* effect;
        double expected;
    } cases[] = {
        {"recharge",
         [&] { ASSERT_TRUE(rechargeCard(till, Recharge{kCard, yuan("50"), yuan("5"), "0001", now})); },
         "select count(*) from cunkmingx where cunkleib='充值'",
         "select kaye from huiyjibxinx where bianh='0000056789'", 155},
        {"card issue",
         [&] {
             NewCard c;
             c.number = "0000000077";
             c.name = QStringLiteral("王五");
             c.deposit = yuan("30");
             c.paymentPassword = "580247";
             c.operatorCode = "0001";
             c.now = now;
             ASSERT_EQ(issueCard(till, c), CardIssue::Issued);
         },
         "select count(*) from huiyjibxinx where bianh='0000000077'",
         "select kaye from huiyjibxinx where bianh='0000000077'", 30},
        {"cash sale",
         [&] {
             CashSale c;
             c.serialNumber = "260314100000";
             c.basket = {BasketLineText{"0001", QStringLiteral("洗车"), "12.5", "1", "1", "12.5"}};
             c.due = yuan("12.5");
             c.tendered = yuan("20");
             c.operatorCode = "0001";
             c.now = now;
             ASSERT_EQ(recordCashSale(till, c).outcome, CashSaleOutcome::Recorded);
         },
         "select count(*) from xianjxiaofmingx", "select zlje from xianjxiaofmingx", 7.5},
        {"free points",
         [&] { ASSERT_TRUE(grantFreePoints(till, PointsGrant{kCard, 7, "0001", now}).granted); },
         "select count(*) from jifmingx where jflb='自由积分'",
         "select jfye from huiyjibxinx where bianh='0000056789'", 57},
        {"redemption",
         [&] {
             ASSERT_EQ(redeemPoints(till, Redemption{kCard, 20, QStringLiteral("毛巾"), "0001", now})
                           .outcome,
                       RedemptionOutcome::Redeemed);
         },
         "select count(*) from jifduihmingx",
         "select jfye from huiyjibxinx where bianh='0000056789'", 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relay->cutAfterForwarding("commit");
        c.act();
        EXPECT_TRUE(relay->cutDone());
        EXPECT_EQ(scalarOf(QString::fromUtf8(c.rows)), 1);
        EXPECT_EQ(scalarOf(QString::fromUtf8(c.effect)), c.expected);
        relay = std::make_unique<FaultRelay>(pgPort());
        till.open(throughRelay(*relay));
    }

    // Out of reach after the commit: the recharge says it cannot tell.
    relay->cutAfterForwarding("commit", true);
    QString said;
    try {
        rechargeCard(till, Recharge{kCard, yuan("1"), Money(), "0001", now.addSecs(1)});
    } catch (const CommitOutcomeUnknown& e) {
        said = e.text();
    }
    EXPECT_TRUE(said.contains(QStringLiteral("无法确认本次充值是否已经记账"))) << said.toStdString();
    EXPECT_EQ(scalarOf("select count(*) from cunkmingx where cunkleib='充值'"), 2);
}

// A till whose link died inside a transaction (it sends nothing more, the
// server is not told) holds the card's row lock only until the server ends its
// idle transaction: another till's update of that card goes through instead of
// running into its lock time-out, and the dead till's next action reconnects.
TEST_F(LostLinkTest, ADeadTillsTransactionDoesNotStopTheOtherTills) {
    till.beginTransaction();
    ASSERT_TRUE(lockCardRow(till, kCard));
    relay->stall();  // from now on nothing reaches the server nor comes back

    DbSession other(QStringLiteral("velstra-lost-link-other"));
    other.open(testConnection(Engine::PostgreSQL));
    QString error;
    try {
        Transaction tx(other);
        other.execDirect("update huiyjibxinx set kaye=kaye-1 where bianh='0000056789'");
        tx.commit();
    } catch (const DbError& e) {
        error = e.text();
    }
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(balance(), 99);
    other.close();

    relay->resume();
    till.rollback();
    const CardSettlement s = settleCardSale(till, sale());
    EXPECT_TRUE(s.recorded()) << s.message().toStdString();
    EXPECT_EQ(balance(), 86.5);
}

// Fifty card sales, recharges and redemptions, the link cut after a random
// packet of each: what each action told the till is checked against the rows.
// None recorded is reported as failed, none is written twice, none is lost.
TEST_F(LostLinkTest, FiftyRandomCutsLoseAndDoubleNothing) {
    head->execDirect("update huiyjibxinx set kaye=10000, jfye=1000 where bianh='0000056789'");
    std::mt19937 random(20261213);
    int told[3] = {0, 0, 0};  // recorded as told: sales, recharges, redemptions
    int failedTold = 0;
    for (int i = 0; i < 50; ++i) {
        const int kind = i % 3;
        const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(11, 0)).addSecs(i);
        relay->cutAfterChunks(std::uniform_int_distribution<int>(1, 4)(random));
        bool recorded = false;
        try {
            if (kind == 0) {
                CardSale s = sale();
                s.serialNumber = MakeLiushh(now);
                s.now = now;
                const CardSettlement r = settleCardSale(till, s);
                ASSERT_NE(r.outcome, CardSaleOutcome::Unconfirmed) << "the link came back at once";
                recorded = r.recorded();
            } else if (kind == 1) {
                recorded = rechargeCard(till, Recharge{kCard, yuan("20"), Money(), "0001", now}).has_value();
            } else {
                recorded = redeemPoints(till, Redemption{kCard, 3, QString(), "0001", now}).outcome ==
                           RedemptionOutcome::Redeemed;
            }
        } catch (const CommitOutcomeUnknown& e) {
            FAIL() << "the link came back at once: " << e.text().toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("与数据库服务器的连接中断")))
                << kind << ": " << e.text().toStdString();
            ++failedTold;
        }
        relay->disarm();
        told[kind] += recorded ? 1 : 0;
    }
    EXPECT_GT(relay->cuts(), 30);
    EXPECT_GT(failedTold, 0);
    EXPECT_EQ(scalarOf("select count(*) from xiaofmingx"), told[0]);
    EXPECT_EQ(scalarOf("select count(*) from cunkmingx where cunkleib='充值'"), told[1]);
    EXPECT_EQ(scalarOf("select count(*) from jifduihmingx"), told[2]);
    EXPECT_EQ(balance(), 10000 - 12.5 * told[0] + 20 * told[1]);
    EXPECT_EQ(scalarOf("select jfye from huiyjibxinx where bianh='0000056789'"),
              1000 + 13 * told[0] - 3 * told[2]);
}
