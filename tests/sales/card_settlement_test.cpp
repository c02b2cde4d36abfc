/*
 * Tests how a card sale is settled against the database, from the bare write up to the till's run
 * with messages, printouts, the sale notice and cash. settleCardSale takes a CardSale built by the
 * fixture and returns a CardSettlement. The tests read its recorded(), message(), balances and
 * serial, and compare them with the rows written to the sale header, sale lines, points and card
 * tables. Each test starts from one issued card holding 100 in balance and 100 points. Other
 * sessions, threads, triggers that fail on purpose and renamed columns change that state while a
 * settlement runs, and the tests check that the settlement uses the balance in the database and
 * leaves no partial rows. CashTopUpTest reuses the fixture for sales the card pays only in part,
 * with cash paying the rest.
 */
#include "sales/card_settlement.h"
#include "sales/card_settlement_ui.h"

#include "cards/recharge.h"

#include "core/helpers.h"
#include "sale_fixture.h"
#include "sample_sale.h"
#include "devices/print_backend_ui.h"
#include "support/fake_escpos_printer.h"
#include "support/fake_sms_gateway.h"
#include "support/money_support.h"

#include <QTest>

#include <QProcess>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using namespace velstra;
using namespace velstra::test;

namespace {

// The one card every sale in these tests is made for; SetUp issues it with balance 100 and points
// 100, and expectNoTrace checks it is still in that state.
const QString kCard = QStringLiteral("0000056789");

// What the settlement writes, one text per table, to compare before and after.
const QStringList kSaleTables = {
    QStringLiteral("select count(*) from xiaofmingx"),
    QStringLiteral("select count(*) from xiaofmingxliush"),
    QStringLiteral("select count(*) from jifmingx"),
};

}  // namespace

// Every TEST_P here runs once per engine the suite is registered for, each on a fresh database
// with the card issued.
class CardSettlementTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // If the base SetUp failed, for example with no connection, issuing the card would fail as
        // well, so the fixture stops here.
        if (HasFatalFailure()) {
            return;
        }
        addCard(dm(), kCard, 100, 100);
    }

    // A sale of two lines, 20 x 2 at 0.95 and 12.5 x 1: total 50.5.
    CardSale sale(const QString& total = QStringLiteral("50.5")) {
        // The basket's last field is each line's amount after discount: 20 at 0.95 is 19 each, so
        // 19 x 2 + 12.5 = 50.5, and 52.5 before discount. Points end at 100 + 51 + 5 = 156.
        CardSale s;
        s.lookedUpCard = kCard;
        s.cardNumber = kCard;
        s.basket = {BasketLineText{"0001", QStringLiteral("洗车"), "20", "2", "0.95", "19"},
                    BasketLineText{"0002", QStringLiteral("打蜡"), "12.5", "1", "1", "12.5"}};
        s.total = total;
        s.earnedPoints = QStringLiteral("51");
        s.giftPoints = QStringLiteral("5");
        // The serial is the sale time as yymmddhhmmss (2026-03-14 09:26:53 gives 260314092653), in
        // the same form cardSaleOf builds it from now.
        s.serialNumber = QStringLiteral("260314092653");
        s.operatorCode = QStringLiteral("0001");
        s.now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        return s;
    }

    // Reads one column of the card's row as text. The column name is put into the SQL as given, so
    // only fixed column names from these tests are passed.
    QString card(const QString& column) {
        return scalar(QStringLiteral("select %1 from huiyjibxinx where bianh='%2'").arg(column, kCard));
    }

    // Nothing of a sale is in the database and the card is as issued.
    void expectNoTrace() {
        for (const QString& sql : kSaleTables) {
            EXPECT_EQ(count(sql), 0) << sql.toStdString();
        }
        EXPECT_EQ(card("kaye").toDouble(), 100.0);
        EXPECT_EQ(card("jfye"), "100");
        // Whatever happens, the settlement must not leave the session inside a transaction, or the
        // next test's writes would stay uncommitted.
        EXPECT_FALSE(dm().inTransaction());
    }
};
VELSTRA_DB_TEST_SUITE(CardSettlementTest);

TEST_P(CardSettlementTest, RecordsHeaderLinesPointsAndTheCardUnderOneSerial) {
    const CardSettlement s = settleCardSale(dm(), sale());
    ASSERT_TRUE(s.recorded());
    EXPECT_EQ(s.message(), QStringLiteral("消费成功"));
    EXPECT_EQ(s.serialNumber, "260314092653");
    EXPECT_EQ(s.balanceBefore, yuan("100.0"));
    // 100 - 50.5 = 49.5, returned in the settlement and also written to the header's ye column and
    // to the card.
    EXPECT_EQ(s.balanceAfter, yuan("49.5"));
    EXPECT_EQ(s.pointsAfter, 156);

    // rowsOf joins each row's columns with '|'. The empty field is beiz, the header's remark,
    // which a card sale leaves empty.
    EXPECT_EQ(rowsOf(dm(), "select liushh,bianh,xiaofe,beiz,"
                     "caozhyuandaim,ye from xiaofmingx"),
              QStringList{"260314092653|0000056789|50.5||0001|49.5"});
    // The time is parsed back and formatted again, so the check holds whatever text form each
    // engine stores a timestamp in.
    EXPECT_EQ(dateTimeToText(DbSession::parseDateTime(scalar("select sj from xiaofmingx"))),
              "2026-03-14 09:26:53");
    // insertionOrder() sorts rows in the order they were written, so the lines must follow the
    // basket's order.
    EXPECT_EQ(rowsOf(dm(), "select liushh,bianh,xiaofliebhao,je,"
                     "shuol,zk,zhje from xiaofmingxliush order by " +
                     insertionOrder()),
              (QStringList{"260314092653|0000056789|0001|20|2|0.95|19",
                           "260314092653|0000056789|0002|12.5|1|1|12.5"}));
    // Earned points come before gift points, each row under the sale's serial and operator.
    EXPECT_EQ(column("select bianh || '|' || jf || '|' || jflb || '|' || caozyuandaim || '|' || "
                     "liushh from jifmingx order by " + insertionOrder()),
              (QStringList{QStringLiteral("0000056789|51|消费积分|0001|260314092653"),
                           QStringLiteral("0000056789|5|赠送积分|0001|260314092653")}));
    EXPECT_EQ(card("kaye").toDouble(), 49.5);
    EXPECT_EQ(card("jfye"), "156");
}

TEST_P(CardSettlementTest, WholeBalanceZeroPointsAndEmptyGiftPoints) {
    // Balance 100, total 100: accepted and the card is left with 0. No points
    // earned still writes the 消费积分 row; an empty gift field counts as 0.
    CardSale s = sale(QStringLiteral("100"));
    s.earnedPoints = QStringLiteral("0");
    s.giftPoints = QString();
    const CardSettlement result = settleCardSale(dm(), s);
    ASSERT_TRUE(result.recorded());
    EXPECT_EQ(card("kaye").toDouble(), 0.0);
    EXPECT_EQ(scalar("select ye from xiaofmingx").toDouble(), 0.0);
    // No points earned and none given, so the card keeps its 100 points.
    EXPECT_EQ(card("jfye"), "100");
    // Only one points row is left: the earned row with 0, and no gift row for the empty gift
    // field.
    EXPECT_EQ(column("select jf || jflb from jifmingx"), QStringList{QStringLiteral("0消费积分")});
}

TEST_P(CardSettlementTest, RefusalsWriteNothing) {
    // A second card with room for the sale, used for a number that was typed in but never looked
    // up: cardNumber differs from lookedUpCard, and that is refused like a missing card.
    execSql("insert into huiyjibxinx (bianh,kaye,jfye,kazhtaidaim) values "
            "('0000000002',500,0,'正常卡')");
    // change edits the sale before it is settled, and meanwhile changes the database between the
    // lookup and the settlement. Either can be empty. message is the text the refusal must carry.
    struct Case {
        const char* what;
        std::function<void(CardSale&)> change;
        std::function<void()> meanwhile;
        QString message;
    };
    const QList<Case> cases = {
        {"no card number", [](CardSale& s) { s.cardNumber.clear(); }, {},
         QStringLiteral("请先刷卡")},
        {"a number typed without its lookup", [](CardSale& s) { s.cardNumber = "0000000002"; }, {},
         QStringLiteral("请先刷卡")},
        {"an empty basket", [](CardSale& s) { s.basket.clear(); s.total = "0.00"; }, {},
         QStringLiteral("消费额为零，不能结帐")},
        {"an emptied basket whose total drifted below 0",
         [](CardSale& s) { s.basket.clear(); s.total = "-3.5527136788005E-15"; }, {},
         QStringLiteral("消费额为零，不能结帐")},
        {"lines adding up to 0",
         [](CardSale& s) {
             s.basket = {BasketLineText{"9999", QStringLiteral("自助消费"), "5", "1", "1", "5"},
                         BasketLineText{"9999", QStringLiteral("自助消费"), "-5", "1", "1", "-5"}};
             s.total = "0";
         },
         {}, QStringLiteral("消费额为零，不能结帐")},
        {"total 100.01 on a balance of 100",
         [](CardSale& s) {
             // One cent more than the balance of 100 is enough to be refused.
             s.basket = {BasketLineText{"0001", QStringLiteral("洗车"), "100.01", "1", "1", "100.01"}};
             s.total = "100.01";
         },
         {}, QStringLiteral("卡余额不足，请充值")},
        {"reported lost since the lookup", {},
         [this] { execSql("update huiyjibxinx set kazhtaidaim='挂失卡' where bianh='0000056789'"); },
         QStringLiteral("挂失卡不能消费")},
        {"moved to another number since the lookup", {},
         [this] { execSql("update huiyjibxinx set bianh='0000099999' where bianh='0000056789'"); },
         QStringLiteral("此卡未发行")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardSale s = sale();
        // Each case starts from a fresh sale, so one case's edit never carries over into the next.
        if (c.change) {
            c.change(s);
        }
        if (c.meanwhile) {
            c.meanwhile();
        }
        const CardSettlement result = settleCardSale(dm(), s);
        EXPECT_FALSE(result.recorded());
        EXPECT_EQ(result.message(), c.message);
        for (const QString& sql : kSaleTables) {
            EXPECT_EQ(count(sql), 0) << sql.toStdString();
        }
        EXPECT_FALSE(dm().inTransaction());
        // Puts the card's status and number back after each case. The where clause names both
        // numbers because one case renames the card.
        execSql("update huiyjibxinx set kazhtaidaim='正常卡', bianh='0000056789' "
                "where bianh in ('0000056789','0000099999')");
    }
    // After all eight refusals the card still holds exactly 100.
    EXPECT_EQ(card("kaye").toDouble(), 100.0);
}

TEST_P(CardSettlementTest, BalanceIsTheDatabasesNotTheLookups) {
    // A second session on the same database, standing in for another till, that can change the
    // card while this one settles.
    auto other = secondWorkstation(engine(), "velstra-test-other");
    // The till looked the card up at 100; another workstation recharges 50 before
    // the settlement: the sale takes 50.5 from 150.
    rechargeFrom(*other, kCard, 50);
    // The settlement reads the balance again when it writes: 100 + 50 = 150 before the sale, and
    // 150 - 50.5 = 99.5 after it, not the 49.5 the lookup would give.
    CardSettlement s = settleCardSale(dm(), sale());
    ASSERT_TRUE(s.recorded());
    EXPECT_EQ(s.balanceBefore, yuan("150.0"));
    EXPECT_EQ(card("kaye").toDouble(), 99.5);
    EXPECT_EQ(scalar("select ye from xiaofmingx").toDouble(), 99.5);

    // Another workstation sells 90 and grants 10 points meanwhile: a sale of
    // 50.5 no longer fits, although the till still shows the old balance.
    other->execDirect("update huiyjibxinx set kaye=kaye-90, jfye=jfye+10 where bianh='0000056789'");
    CardSale next = sale();
    // A new serial, so the second and third sales don't depend on a taken serial being moved.
    next.serialNumber = "260314092700";
    s = settleCardSale(dm(), next);
    EXPECT_EQ(s.message(), QStringLiteral("卡余额不足，请充值"));
    EXPECT_EQ(card("kaye").toDouble(), 9.5);

    // A total equal to the 9.5 left is accepted and leaves 0.
    next.total = "9.5";
    s = settleCardSale(dm(), next);
    ASSERT_TRUE(s.recorded());
    EXPECT_EQ(card("kaye").toDouble(), 0.0);
    // Points: 100 at issue, 56 from the first sale, 10 from the other session and 56 from this
    // sale; the refused sale added none.
    EXPECT_EQ(card("jfye"), QString::number(100 + 56 + 10 + 56));
    // Closes the second session before the fixture tears the database down.
    other.reset();
}

// The server works the new balance out from the stored double, and must land
// exactly where Money does: the stored value read to the ten-thousandth, the
// amount added or taken, the double nearest the result written. Doubles left
// by sums in floating point (0.1 + 0.2), or by another program, a hair off a
// ten-thousandth either way, are the test.
TEST_P(CardSettlementTest, TheServerWorksBalancesOutExactlyAsMoneyDoes) {
    const struct {
        double stored;
        const char* sale;      // the sale's total, or empty
        const char* recharge;  // the amount recharged (bonus 0.07), or empty
        bool recorded;
    } cases[] = {
        {0.1 + 0.2, "0.3", "", true},                 // 0.30000000000000004 pays 0.3, leaving 0
        {0.29999999999999993, "0.3", "", true},       // a hair under 0.3 is 0.3
        {0.29999999999999993, "0.31", "", false},
        {99.79999999999998, "0.7", "", true},
        {19.999999999999996, "20", "", true},
        {100, "100.01", "", false},
        {1234567.8901, "1234567.89", "", true},       // 0.0001 left
        {12345678.99, "0.01", "", true},
        {0.00004999999999999999, "0.01", "", false},  // reads as 0
        {0.1 + 0.2, "", "0.1", true},                 // 0.3 + 0.1 + 0.07, not 0.4700000000000001
        {-0.00015000000000000001, "", "0.01", true},
        {99.79999999999998, "", "1000000.01", true},
    };
    Statement& q = dm().primary;
    auto storedBalance = [&] {
        q.setSql("select kaye from huiyjibxinx where bianh=:a").bindText("a", kCard);
        q.open();
        const double stored = q.real("kaye");
        q.close();
        return stored;
    };
    int serial = 0;
    for (const auto& c : cases) {
        // The stored double is printed with 17 significant digits, so a failing case shows exactly
        // which value it started from.
        SCOPED_TRACE(QStringLiteral("%1 %2%3")
                         .arg(c.stored, 0, 'g', 17)
                         .arg(QString::fromLatin1(c.sale), QString::fromLatin1(c.recharge))
                         .toStdString());
        // Writes the raw double straight into the card row, without going through Money, so the
        // server has to deal with values a hair off a ten-thousandth.
        q.setSql("update huiyjibxinx set kaye=:a where bianh=:b").bindFloat("a", c.stored).bindText("b", kCard);
        q.exec();
        // The expected figures come from Money alone. The server's result must match them exactly,
        // as both a Money value and a stored double.
        const Money before = Money::fromStored(c.stored);
        // An empty sale text (its first char is the terminator) marks a recharge case instead.
        if (*c.sale) {
            CardSale s = sale(QString::fromLatin1(c.sale));
            // Each sale gets its own serial (26031409300 followed by 1, 2, and so on), since
            // headers from earlier cases stay in the table.
            s.serialNumber = QStringLiteral("2603140930%1").arg(++serial, 2, 10, QLatin1Char('0'));
            const CardSettlement settled = settleCardSale(dm(), s);
            EXPECT_EQ(settled.recorded(), c.recorded) << settled.message().toStdString();
            EXPECT_EQ(settled.balanceBefore, before);
            const Money after = c.recorded ? before - yuan(c.sale) : before;
            // A refused sale must leave the stored double exactly as written, not rounded.
            EXPECT_EQ(storedBalance(), c.recorded ? after.toStored() : c.stored);
            if (c.recorded) {
                EXPECT_EQ(settled.balanceAfter, after);
                EXPECT_EQ(scalar("select ye from xiaofmingx where liushh='" + settled.serialNumber + "'").toDouble(),
                          after.toStored());
            }
        } else {
            // Recharges the given amount with a bonus of 0.07; the new balance must be old +
            // amount + 0.07 in Money, for example 0.3 + 0.1 + 0.07 = 0.47.
            const auto balances = rechargeCard(
                dm(), Recharge{kCard, yuan(c.recharge), yuan("0.07"), "0001", QDateTime(QDate(2026, 3, 14), QTime(9, 30))});
            ASSERT_TRUE(balances);
            EXPECT_EQ(balances->previous, before);
            EXPECT_EQ(balances->next, before + yuan(c.recharge) + yuan("0.07"));
            EXPECT_EQ(storedBalance(), balances->next.toStored());
        }
    }
}

// Another till changes the card while this till's settlement is on its way:
// its change is still uncommitted when the settlement reaches the server, which
// waits for it and then works the sale out from the balance that till left,
// never from the one it found first.
TEST_P(CardSettlementTest, ASaleWaitsForAnotherTillsChangeAndTakesFromWhatItLeft) {
    // First case: 100 - 60 = 40, so the sale of 50.5 is refused and points are 101. Second case:
    // 100 + 30 = 130, so 130 - 50.5 = 79.5 and points are 101 + 51 + 5 = 157.
    const struct {
        const char* change;
        bool recorded;
        double balance;  // the card's, after both
    } cases[] = {
        {"update huiyjibxinx set kaye=kaye-60, jfye=jfye+1 where bianh='0000056789'", false, 40},
        {"update huiyjibxinx set kaye=kaye+30, jfye=jfye+1 where bianh='0000056789'", true, 79.5},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Resets the card before each case, because the first case leaves it at 40 and 101.
        execSql("update huiyjibxinx set kaye=100, jfye=100 where bianh='0000056789'");
        std::atomic<bool> changed{false};
        // The other till runs on its own thread with its own session. It updates the card inside a
        // transaction and holds the row uncommitted for 500 ms before it commits.
        std::thread other([&] {
            DbSession till(QStringLiteral("velstra-test-other-till"));
            till.open(testConnection(engine()));
            Transaction tx(till);
            till.execDirect(QString::fromLatin1(c.change));
            changed = true;
            QThread::msleep(500);
            tx.commit();
        });
        // The settlement starts only once the other till's update has run, so it meets a row that
        // is changed but not yet committed.
        while (!changed) {
            QThread::msleep(10);
        }
        CardSale s = sale();
        s.serialNumber = QStringLiteral("2603140940%1").arg(++serial, 2, 10, QLatin1Char('0'));
        // This call has to wait for the other till's commit; balanceBefore then shows the
        // committed 40 or 130, never 100.
        const CardSettlement settled = settleCardSale(dm(), s);
        // Joined before the checks, so the other till's session is closed and its commit is done
        // when the card is read.
        other.join();
        EXPECT_EQ(settled.recorded(), c.recorded) << settled.message().toStdString();
        EXPECT_EQ(card("kaye").toDouble(), c.balance);
        EXPECT_EQ(card("jfye"), c.recorded ? "157" : "101");
        if (!c.recorded) {
            EXPECT_EQ(settled.message(), QStringLiteral("卡余额不足，请充值"));
            EXPECT_EQ(settled.balanceBefore, yuan("40"));
        } else {
            EXPECT_EQ(settled.balanceBefore, yuan("130"));
        }
    }
}

TEST_P(CardSettlementTest, ATakenSerialMovesToTheNextFreeSecond) {
    // A cash sale has this second, a card sale the next one.
    execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,caozhyuandaim) values "
            "('260314092653',1,1,0,'0001')");
    execSql("insert into xiaofmingx (liushh,bianh,xiaofe,beiz,caozhyuandaim,ye) values "
            "('260314092654','0000000001',1,'','0001',0)");
    const CardSettlement s = settleCardSale(dm(), sale(QStringLiteral("10")));
    ASSERT_TRUE(s.recorded());
    EXPECT_EQ(s.serialNumber, "260314092655");
    // All rows of the sale move to the new serial together: two lines and two points rows.
    EXPECT_EQ(count("select count(*) from xiaofmingxliush where liushh='260314092655'"), 2);
    EXPECT_EQ(count("select count(*) from jifmingx where liushh='260314092655'"), 2);

    // When sales have run ahead of the clock, the second after the latest one.
    execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,caozhyuandaim) values "
            "('260314092659',1,1,0,'0001')");
    // The latest taken serial, 09:26:59, is later than the one wanted, so the sale takes the
    // second after it; the minute rolls over to 09:27:00.
    EXPECT_EQ(settleCardSale(dm(), sale(QStringLiteral("10"))).serialNumber, "260314092700");
}

// The serial a sale takes is the same whoever works it out: on PostgreSQL the
// server, within the sale's one round trip, and the program itself for the
// serials the server leaves to it (no next second of the same form); on the
// other engines the program. Serials already taken by card and cash sales,
// the serial wanted, the one taken.
TEST_P(CardSettlementTest, TheSerialTakenIsTheSameWhoeverWorksItOut) {
    const struct {
        const char* what;
        QStringList cardSales;
        QStringList cashSales;
        const char* wanted;
        const char* taken;
    } cases[] = {
        {"free", {}, {}, "260314092653", "260314092653"},
        {"free, a later one taken", {"260314092700"}, {}, "260314092653", "260314092653"},
        {"taken: the second after the latest", {"260314092653"}, {"260314092659"}, "260314092653", "260314092700"},
        {"end of February", {"260228235959"}, {}, "260228235959", "260301000000"},
        {"end of February, leap year", {"280228235959"}, {}, "280228235959", "280229000000"},
        {"end of the year", {}, {"261231235959"}, "261231235959", "270101000000"},
        {"latest without a next second", {"260314092653", "991231235959"}, {}, "260314092653", "260314092654"},
        {"latest no date-time", {"260314092653"}, {"270230000000"}, "260314092653", "270230000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with empty sale and cash tables, so only the serials it lists are
        // taken.
        for (const char* table : {"xiaofmingx", "xiaofmingxliush", "jifmingx", "xianjxiaofmingx"}) {
            execSql(QStringLiteral("delete from ") + QLatin1String(table));
        }
        for (const QString& serial : c.cardSales) {
            execSql("insert into xiaofmingx (liushh,bianh,xiaofe,beiz,caozhyuandaim,ye) values ('" + serial +
                    "','0000000001',1,'','0001',0)");
        }
        for (const QString& serial : c.cashSales) {
            execSql("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,caozhyuandaim) values ('" + serial +
                    "',1,1,0,'0001')");
        }
        CardSale s = sale(QStringLiteral("10"));
        s.serialNumber = QString::fromLatin1(c.wanted);
        const CardSettlement settled = settleCardSale(dm(), s);
        // The serial is the only thing a case varies; a refusal here would mean that working out
        // the serial failed.
        ASSERT_TRUE(settled.recorded()) << settled.message().toStdString();
        EXPECT_EQ(settled.serialNumber, c.taken);
        const QString taken = QString::fromLatin1(c.taken);
        EXPECT_EQ(count("select count(*) from xiaofmingx where bianh='0000056789' and liushh='" + taken + "'"), 1);
        EXPECT_EQ(count("select count(*) from xiaofmingxliush where liushh='" + taken + "'"), 2);
        EXPECT_EQ(count("select count(*) from jifmingx where liushh='" + taken + "'"), 2);
        EXPECT_FALSE(dm().inTransaction());
    }
    // Eight sales of 10 each: 100 - 80 = 20.
    EXPECT_EQ(card("kaye").toDouble(), 20.0);
}

TEST_P(CardSettlementTest, AFailureAtAnyStatementLeavesNoTrace) {
    struct Case {
        const char* statement;
        // Each case either installs a trigger that fails one write or renames a column that one
        // read or write needs; the field that isn't used stays empty.
        std::function<std::unique_ptr<FailingWrite>()> fail;
        std::function<std::unique_ptr<RenamedColumn>()> rename;
    };
    DbSession& db = dm();
    // Returns a factory rather than the object itself, so each case's trigger exists only inside
    // its own block.
    auto failing = [&db](const char* table, const char* event, const char* condition) {
        return [&db, table, event, condition] {
            return std::make_unique<FailingWrite>(db, table, event, condition);
        };
    };
    auto renamed = [&db](const char* table, const char* column) {
        return [&db, table, column] { return std::make_unique<RenamedColumn>(db, table, column); };
    };
    const QList<Case> cases = {
        {"card points", failing("huiyjibxinx", "update", "new.jfye <> old.jfye"), {}},
        {"card read", {}, renamed("huiyjibxinx", "kazhtaidaim")},
        {"serial check", {}, renamed("xianjxiaofmingx", "liushh")},
        {"sale header", failing("xiaofmingx", "insert", "true"), {}},
        {"second sale line", failing("xiaofmingxliush", "insert", "new.xiaofliebhao = '0002'"), {}},
        {"earned points row", failing("jifmingx", "insert", "new.jflb = '消费积分'"), {}},
        {"gift points row", failing("jifmingx", "insert", "new.jflb = '赠送积分'"), {}},
        {"card balance", failing("huiyjibxinx", "update", "new.kaye <> old.kaye"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        {
            // Both guards live until the block closes. Their destructors remove the trigger or
            // rename the column back before expectNoTrace reads the tables.
            auto trigger = c.fail ? c.fail() : nullptr;
            auto column = c.rename ? c.rename() : nullptr;
            EXPECT_THROW(settleCardSale(dm(), sale()), DbError);
        }
        // However far the settlement got, everything is rolled back: no header, lines or points
        // rows, the card at 100/100, and no open transaction.
        expectNoTrace();
    }
    // The session is sound afterwards.
    EXPECT_TRUE(settleCardSale(dm(), sale()).recorded());
}

TEST(CardSaleOf, TakesTheTillsFields) {
    const TillSaleText till = sampleCardSale({basketLine(QStringLiteral("洗车"), "20", "2", "0.95")},
                                             QStringLiteral("38"));
    const QDateTime now(QDate(2026, 3, 4), QTime(14, 3, 22));
    // lookedUpCard is the argument given, while cardNumber, total, points and basket come from the
    // till's text. The serial is built from now: 2026-03-04 14:03:22 gives 260304140322.
    const CardSale sale = cardSaleOf(till, "0000000001", "0002", now);
    EXPECT_EQ(QStringList({sale.lookedUpCard, sale.cardNumber, sale.total, sale.earnedPoints,
                           sale.giftPoints, sale.serialNumber, sale.operatorCode}),
              QStringList({"0000000001", "0000056789", "38", "24", "5", "260304140322", "0002"}));
    EXPECT_EQ(sale.basket.size(), 1);
    EXPECT_EQ(sale.basket[0].discount, "0.95");
    EXPECT_EQ(sale.now, now);
}

TEST(SaleNotice, ReadsAsTheMemberIsToGetIt) {
    CardSale sale;
    sale.cardNumber = QStringLiteral("0000056789");
    sale.total = QStringLiteral("25");
    sale.now = QDateTime(QDate(2026, 3, 14), QTime(14, 3, 22));
    CardSettlement s;
    s.cardNumber = sale.cardNumber;
    s.balanceAfter = yuan("75");
    s.earnedPoints = 25;
    s.giftPoints = 0;
    s.pointsAfter = 125;
    // The notice gives only the card's last three digits (789), the time as hh:mm:ss, and amounts
    // with no trailing zeros.
    EXPECT_EQ(saleNoticeText(sale, s),
              QStringLiteral("您尾号789会员卡14:03:22消费25元,卡余额75元.本次消费获得积分25,"
                             "赠送积分0当前总积分125.谢谢!欢迎下次光临"));
}

TEST_P(CardSettlementTest, PrintoutsShowWhatWasWritten) {
    // Recharged to 150 after the lookup; the receipt shows the balance the sale
    // started from and the serial it was written under.
    execSql("insert into xiaofmingx (liushh,bianh,xiaofe,beiz,caozhyuandaim,ye) values "
            "('260314092653','0000000001',1,'','0001',0)");
    // Balance 150 at settlement time, so the receipt shows 150 - 50.5 = 99.5.
    execSql("update huiyjibxinx set kaye=150 where bianh='0000056789'");
    const CardSale s = sale();
    const CardSettlement result = settleCardSale(dm(), s);
    ASSERT_TRUE(result.recorded());

    SessionValues values;
    values.xfdy = "1";
    values.qhpdy = "1";
    values.hwbqdy = "0";
    values.dm = QStringLiteral("前台");
    values.czyxm = QStringLiteral("系统管理员");
    values.sydwmc = QStringLiteral("洁车行");
    const QList<Printout> printouts = cardSettlementPrintouts(s, result, values);
    // Two basket lines give one receipt and two pickup tickets.
    ASSERT_EQ(printouts.size(), 3);  // receipt and one pickup ticket per line
    const QStringList receipt = printouts[0].describeSteps();
    // 本次优惠 is 52.5 - 50.5 = 2. 上次积分余额 is the card's points before the sale.
    for (const char* line :
         {"text 0,180 卡号:0000056789", "text 0,210 姓名:李四", "text 0,390 折前合计:52.5元",
          "text 0,420 折后合计:50.5元", "text 0,450 本次优惠:2", "text 0,480 卡内余额:99.5元",
          "text 0,510 本次积分:51", "text 0,540 本次赠送积分:5", "text 0,570 上次积分余额:100",
          "text 0,630 消费流水号:260314092654"}) {
        EXPECT_TRUE(receipt.contains(QString::fromUtf8(line))) << line;
    }
    EXPECT_EQ(printouts[1].describeSteps().value(5), "text 0,100 消费流水号:260314092654");

    // Printed to a PDF file on a workstation without printers, as an operator reads it.
    QTemporaryDir folder;
    // With an empty set of installed printers, the backend writes each printout to a PDF file in
    // the folder.
    PrintBackend backend(values, folder.path(), s.now, InstalledPrinters{});
    const PrintOutcome outcome = backend.print({printouts[0]});
    ASSERT_EQ(outcome.pdfFiles.size(), 1);
    QProcess pdftotext;
    // pdftotext writes the text to stdout ("-"). Spaces are removed before matching because the
    // extracted text may space out the glyphs.
    pdftotext.start("pdftotext", {outcome.pdfFiles[0], "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(20000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).remove(' ');
    for (const char* line : {"储值卡消费单", "卡内余额:99.5元", "消费流水号:260314092654",
                             "洁车行欢迎您!"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    }
}

TEST_P(CardSettlementTest, TheTillsRunTellsTheOperatorAndSendsTheNotice) {
    QStringList notices;
    auto send = [&notices](const QString& phone, const QString& text) {
        notices << phone + " " + text;
    };
    // Refused: the message, nothing sent.
    CardSettlement result = runCardSettlement(ctx(), nullptr, sale("100.01"), send);
    EXPECT_FALSE(result.recorded());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("卡余额不足，请充值")});

    // Recorded with the notice switched on and nothing to print.
    messages.clear();
    session().xfdx = "1";
    result = runCardSettlement(ctx(), nullptr, sale(), send);
    EXPECT_TRUE(result.recorded());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
    // The notice goes out with the phone number and the text from saleNoticeText for this sale:
    // balance 49.5, points 156.
    EXPECT_EQ(notices, QStringList{QStringLiteral(
                           "13800138000 您尾号789会员卡09:26:53消费50.5元,卡余额49.5元."
                           "本次消费获得积分51,赠送积分5当前总积分156.谢谢!欢迎下次光临")});

    // A failing statement: its error box, nothing sent, nothing written.
    messages.clear();
    notices.clear();
    {
        FailingWrite fail(dm(), "xiaofmingx", "insert", "true");
        // The header insert fails, so the run shows one error box. Only the sale recorded before
        // it stays in the table.
        result = runCardSettlement(ctx(), nullptr, sale("1"), send);
    }
    EXPECT_EQ(result.outcome, CardSaleOutcome::Failed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 1);
}

// A receipt printer that takes the connection and never answers holds up no one:
// the sale is told at once, the printer's fault once, when it is known.
TEST_P(CardSettlementTest, APrinterThatNeverAnswersDoesNotHoldTheTill) {
    // The fake printer accepts the connection but never replies.
    FakeEscPosPrinter printer(FakeEscPosPrinter::Mode::NeverAnswer);
    session().dyj = printer.address();
    session().xfdy = "1";
    const CardSettlement result = runCardSettlement(ctx(), nullptr, sale(), {});
    EXPECT_TRUE(result.recorded());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
    // Printing is still pending when runCardSettlement returns, so the sale's message came before
    // the printer had answered.
    EXPECT_GT(printWorker().pending(), 0);
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    // The printer's failure is told once, as a second message, a warning naming the receipt.
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("储值卡消费单")))
        << messages.shown[1].text.toStdString();
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 1);
}

TEST_P(CardSettlementTest, TheNoticeReachesTheGatewayAndAShortReplyIsTold) {
    FakeSmsGateway fake;
    ASSERT_TRUE(fake.isListening());
    fake.configure(app().config);
    session().xfdx = "1";
    session().dxzh = "shop";
    session().dxmm = "secret";
    SmsGateway gateway;
    const SendSaleNotice send = saleNoticeSender(ctx(), nullptr, gateway);

    // The fake gateway answers "1", fewer than 3 characters, which counts as not sent.
    fake.results["SendMessages"] = "1";  // shorter than 3 characters: not sent
    ASSERT_TRUE(runCardSettlement(ctx(), nullptr, sale(), send).recorded());
    // The sale is told at once; the gateway's answer comes afterwards.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});
    ASSERT_TRUE(fake.waitForRequests(1));
    const FakeSmsGateway::Request& r = fake.requests[0];
    EXPECT_EQ(r.operation, "SendMessages");
    EXPECT_EQ(r.parameters,
              (QList<std::pair<QString, QString>>{
                  {"uid", "shop"},
                  {"pwd", "secret"},
                  {"tos", "13800138000"},
                  {"msg", QStringLiteral("您尾号789会员卡09:26:53消费50.5元,卡余额49.5元.本次消费获得积分51,"
                                         "赠送积分5当前总积分156.谢谢!欢迎下次光临")},
                  {"otime", ""}}));
    // The failure message arrives later, after the gateway's reply, so the test polls for up to
    // five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return messages.shown.size() == 2; }, 5000));
    EXPECT_EQ(messages.last(), QStringLiteral("短信发送失败!"));

    // Three characters count as sent: nothing more is said.
    messages.clear();
    fake.results["SendMessages"] = "100";
    CardSale next = sale("1");
    next.serialNumber = "260314092700";
    ASSERT_TRUE(runCardSettlement(ctx(), nullptr, next, send).recorded());
    ASSERT_TRUE(fake.waitForRequests(2));
    // Gives a late message time to arrive, so that the check of only one message means something.
    QTest::qWait(100);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("消费成功")});

    // An unreachable gateway: the sale stays recorded and the reason is told.
    messages.clear();
    // The gateway answers with an HTTP error. The message then starts with the failure text, and a
    // line with the reason follows it.
    fake.answer = FakeSmsGateway::Answer::HttpError;
    next.serialNumber = "260314092800";
    ASSERT_TRUE(runCardSettlement(ctx(), nullptr, next, send).recorded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return messages.shown.size() == 2; }, 5000));
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("短信发送失败!\n")))
        << messages.last().toStdString();
    // All three sales stay recorded, whatever the gateway answered.
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 3);
}

// 差额现金补足 as the till hands it over: the card of 100 pays a sale of 150.5,
// cash the 50.5 it lacks (60 tendered, 9.5 back).
class CashTopUpTest : public CardSettlementTest {
protected:
    // 50.5 of the base basket plus a self-service line of 100 gives 150.5. The card pays its 100
    // and cash pays the 50.5 left: 60 tendered, 9.5 back.
    CardSale toppedUp() {
        CardSale s = sale(QStringLiteral("150.5"));
        s.basket << BasketLineText{"9999", QStringLiteral("自助消费"), "100", "1", "1", "100"};
        s.topUp = CashTopUp{yuan("100"), CashPayment{yuan("50.5"), yuan("60"), yuan("9.5")}};
        return s;
    }
    // Only recharge and recharge bonus rows count, in the order they were written.
    QStringList deposits() {
        return rowsOf(dm(), "select kae,cunkleib from cunkmingx where cunkleib in ('充值','充值赠送') order by " +
                                insertionOrder());
    }
};
VELSTRA_DB_TEST_SUITE(CashTopUpTest);

TEST_P(CashTopUpTest, TheRechargeIsWrittenWithTheSaleOrNotAtAll) {
    DbSession& db = dm();
    // An empty message means the case expects a DbError instead of a refusal.
    const struct {
        const char* what;
        std::function<void(CardSale&)> change;
        std::function<std::unique_ptr<FailingWrite>()> fail;
        QString message;  // empty: a DbError
    } cases[] = {
        {"the card lost meanwhile",
         [this](CardSale&) { execSql("update huiyjibxinx set kazhtaidaim='挂失卡' where bianh='0000056789'"); },
         {}, QStringLiteral("挂失卡不能消费")},
        {"the card moved to another number",
         [this](CardSale&) { execSql("update huiyjibxinx set bianh='0000099999' where bianh='0000056789'"); },
         {}, QStringLiteral("此卡未发行")},
        {"the balance lowered meanwhile",
         [this](CardSale&) { execSql("update huiyjibxinx set kaye=90 where bianh='0000056789'"); }, {},
         QStringLiteral("收取现金期间卡余额有变动（原为100元，现为90元），本次没有记账。"
                        "请把收取的现金退还顾客，再按“储值卡结算”重新结算。")},
        {"a difference that does not make up the total",
         [](CardSale& s) { s.topUp->cash.due = yuan("50"); }, {},
         QStringLiteral("收取现金期间卡余额有变动（原为100元，现为100元），本次没有记账。"
                        "请把收取的现金退还顾客，再按“储值卡结算”重新结算。")},
        {"the recharge row failing", {},
         [&db] { return std::make_unique<FailingWrite>(db, "cunkmingx", "insert", "new.cunkleib = '充值'"); },
         {}},
        {"the bonus row failing", {},
         [&db] { return std::make_unique<FailingWrite>(db, "cunkmingx", "insert", "new.cunkleib = '充值赠送'"); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardSale s = toppedUp();
        if (c.change) {
            c.change(s);
        }
        {
            // The trigger guard is dropped at the end of the block, before the card is restored
            // and checked.
            auto trigger = c.fail ? c.fail() : nullptr;
            if (c.message.isEmpty()) {
                EXPECT_THROW(settleCardSale(dm(), s), DbError);
            } else {
                EXPECT_EQ(settleCardSale(dm(), s).message(), c.message);
            }
        }
        // Also puts the balance back to 100, because one case lowered it to 90.
        execSql("update huiyjibxinx set kazhtaidaim='正常卡', bianh='0000056789', kaye=100 "
                "where bianh in ('0000056789','0000099999')");
        expectNoTrace();
        EXPECT_EQ(deposits(), QStringList());
    }

    const CardSale s = toppedUp();
    const CardSettlement result = settleCardSale(dm(), s);
    ASSERT_TRUE(result.recorded());
    // The cash goes onto the card first and the whole sale comes off it: 100 + 50.5 - 150.5 = 0.
    EXPECT_EQ(result.recharged(), yuan("50.5"));
    EXPECT_EQ(result.balanceAfter, Money());
    EXPECT_EQ(card("kaye").toDouble(), 0.0);
    EXPECT_EQ(card("jfye"), "156");
    // The recharge row holds the cash of 50.5; the bonus row is written with 0.
    EXPECT_EQ(deposits(), QStringList({QStringLiteral("50.5|充值"), QStringLiteral("0|充值赠送")}));
    // The header records the full 150.5 and a balance of 0, not just the part the card paid.
    EXPECT_EQ(rowsOf(dm(), "select xiaofe,ye from xiaofmingx"), QStringList{"150.5|0"});

    // The receipt says how it was paid in three lines more; the rest moves down.
    SessionValues values;
    values.xfdy = "1";
    const QList<Printout> printouts = cardSettlementPrintouts(s, result, values);
    ASSERT_EQ(printouts.size(), 1);
    const QStringList receipt = printouts[0].describeSteps();
    for (const char* line :
         {"text 0,450 折后合计:150.5元", "text 0,510 储值卡支付:100元",
          "text 0,540 现金支付:50.5元", "text 0,570 收款:60元 找零:9.5元",
          "text 0,600 卡内余额:0元", "text 0,690 上次积分余额:100",
          "text 0,750 消费流水号:260314092653"}) {
        EXPECT_TRUE(receipt.contains(QString::fromUtf8(line))) << line;
    }
    // Three payment lines of 30 each are added to the receipt's usual length. The last text line
    // sits at that same height.
    EXPECT_EQ(printouts[0].paperLength(), 3 * 30 + 880 + 90);
    EXPECT_EQ(printouts[0].lastTextY(), 3 * 30 + 880 + 90);
}

// Cash was taken: the sale opens the cash drawer, as a cash sale does; a sale
// from the card alone does not.
TEST_P(CashTopUpTest, ASaleToppedUpInCashOpensTheDrawer) {
    FakeEscPosPrinter printer;
    session().dyj = printer.address();
    session().xfdy = "1";
    session().czydm = "0001";
    // Turns the cash drawer on in the configuration. The next insert grants operator 0001, the
    // session's operator, two rights codes.
    app().config.write("sys", "CashDrawer", "1");
    execSql("insert into yonghquanxdaim (yonghdaim,quanxdaim) values ('0001','0106'),('0001','0102')");
    // The cash step always takes exactly the difference, with 200 tendered and 200 minus the
    // difference given back.
    const TakeCash takeCash = [](Money difference) {
        return std::optional<CashPayment>(CashPayment{difference, yuan("200"), yuan("200") - difference});
    };
    struct Case {
        const char* what;
        const char* total;
        int kicks;
    };
    // kicks is both the expected number of drawer kicks and the offset in seconds for the serial,
    // so the two sales are written under different serials.
    for (const Case& c : {Case{"from the card", "50.5", 0}, Case{"topped up", "150.5", 1}}) {
        SCOPED_TRACE(c.what);
        CardSale s = sale(QString::fromUtf8(c.total));
        s.serialNumber = MakeLiushh(s.now.addSecs(c.kicks));
        ASSERT_TRUE(runCardSettlement(ctx(), nullptr, s, {}, takeCash).recorded());
        ASSERT_TRUE(printWorker().waitUntilIdle(30000));
        ASSERT_TRUE(printer.waitUntilIdle());
        // Only the topped-up sale sends a drawer kick in the printer's byte stream.
        EXPECT_EQ(decodeEscPos(printer.received()).drawerKicks, c.kicks);
    }
    // First sale: 100 - 50.5 = 49.5. The second takes 150.5, with cash paying what the card lacks,
    // and leaves the card at 0.
    EXPECT_EQ(card("kaye").toDouble(), 0.0);
}
