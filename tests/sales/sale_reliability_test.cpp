// Sales, recharges and grants from several workstations at once, and a till
// process killed in the middle of its work: afterwards every card's balance and
// points match its ledgers, no balance went below 0, every sale is whole or
// absent, and no two sales share a serial.

#include "core/helpers.h"
#include "core/schema.h"
#include "sale_fixture.h"
#include "sample_sale.h"
#include "sales/card_settlement.h"
#include "sales/cash_sale.h"
#include "sales/free_points.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

using namespace velstra;
using namespace velstra::test;

namespace {

// The three cards both tests create and check; the stress workstations pick among them at random,
// so they compete for the same rows.
const QStringList kCards = {"0000000001", "0000000002", "0000000003"};

QString scalarOf(DbSession& dm, const QString& sql) {
    const QStringList rows = rowsOf(dm, sql);
    return rows.value(0);
}

// Every check of the ledgers against the cards; ADD_FAILURE for each mismatch.
void expectLedgersMatch(DbSession& dm) {
    for (const QString& card : kCards) {
        SCOPED_TRACE(card.toStdString());
        // Balance must equal the deposit ledger minus the sale ledger, e.g. deposits 40 + 12 = 52
        // and sales 7.5 + 4.5 = 12 leave 40; coalesce turns a card with no ledger rows into 0
        // instead of NULL.
        const double balance = scalarOf(dm, "select kaye from huiyjibxinx where bianh='" + card + "'").toDouble();
        const double deposits =
            scalarOf(dm, "select coalesce(sum(kae),0) from cunkmingx where bianh='" + card + "'").toDouble();
        const double sales =
            scalarOf(dm, "select coalesce(sum(xiaofe),0) from xiaofmingx where bianh='" + card + "'").toDouble();
        // EXPECT_EQ on doubles compares exactly, so any rounding drift between balance and ledgers
        // fails here.
        EXPECT_EQ(balance, deposits - sales);
        EXPECT_GE(balance, 0.0);
        // Points balance must equal the sum of every points row for the card, whatever its kind.
        EXPECT_EQ(scalarOf(dm, "select jfye from huiyjibxinx where bianh='" + card + "'").toLongLong(),
                  scalarOf(dm, "select coalesce(sum(jf),0) from jifmingx where bianh='" + card + "'").toLongLong());
    }
    // No sale row may record a negative balance after the sale.
    EXPECT_EQ(rowsOf(dm, "select count(*) from xiaofmingx where ye < 0"), QStringList{"0"});
    // union all puts card and cash serials in one list, so a serial reused within or across the
    // two tables is returned and fails the check.
    EXPECT_EQ(rowsOf(dm, "select liushh from (select liushh from xiaofmingx union all "
                         "select liushh from xianjxiaofmingx) s group by liushh having count(*) > 1"),
              QStringList());
    // Whole sales: two lines and one 消费积分 row per card sale, two lines per cash
    // sale, and no row of a sale whose header is missing.
    EXPECT_EQ(rowsOf(dm, "select h.liushh from xiaofmingx h where (select count(*) from xiaofmingxliush l "
                         "where l.liushh=h.liushh) <> 2 or (select count(*) from jifmingx j "
                         "where j.liushh=h.liushh and j.jflb='消费积分') <> 1"),
              QStringList());
    // Each cash sale header must have exactly two line rows, matching the two-line basket built by
    // basketOf.
    EXPECT_EQ(rowsOf(dm, "select h.liushh from xianjxiaofmingx h where (select count(*) from "
                         "xianjxiaofmingxlius l where l.liushh=h.liushh) <> 2"),
              QStringList());
    // Line rows whose serial has no card sale header are leftovers of a partial sale.
    EXPECT_EQ(rowsOf(dm, "select count(*) from xiaofmingxliush where liushh not in "
                         "(select liushh from xiaofmingx)"),
              QStringList{"0"});
    // Points rows under the serial 000000000000 are exempt; every other points row must belong to
    // a recorded card sale.
    EXPECT_EQ(rowsOf(dm, "select count(*) from jifmingx where liushh <> '000000000000' and "
                         "liushh not in (select liushh from xiaofmingx)"),
              QStringList{"0"});
}

QList<BasketLineText> basketOf(int price) {
    return {BasketLineText{"0001", QStringLiteral("洗车"), QString::number(price), "1", "1",
                           QString::number(price)},
            BasketLineText{"9999", QStringLiteral("自助消费"), "0.5", "1", "1", "0.5"}};
}

}  // namespace

class SaleReliabilityTest : public DbTest {};
VELSTRA_DB_TEST_SUITE(SaleReliabilityTest);

TEST_P(SaleReliabilityTest, WorkstationsSellRechargeAndGrantAtOnce) {
    for (const QString& card : kCards) {
        addCard(dm(), card, 40, 0);
    }
    constexpr int kWorkstations = 4;
    // Atomic because all four workstation threads add to them at once.
    std::atomic<int> recorded{0}, refused{0}, cash{0};
    std::mutex errorsLock;
    QStringList errors;
    // Read once here, before any thread starts, and shared by reference with the workstation
    // lambdas.
    const Engine db = engine();
    auto workstation = [&](int number) {
        const QString name = QStringLiteral("velstra-stress-%1").arg(number);
        {
            // Each thread opens its own named session; no session is shared between threads.
            DbSession dm(name);
            // Seeded by workstation number, so each thread's choices differ from the others' but
            // repeat from run to run.
            QRandomGenerator random(number + 1);
            QElapsedTimer clock;
            clock.start();
            try {
                dm.open(testConnection(db));
                // Each workstation keeps working for about three seconds of wall time.
                while (clock.elapsed() < 3000) {
                    const QString card = kCards[random.bounded(int(kCards.size()))];
                    // bounded(1, 15) excludes 15, so prices run from 1 to 14.
                    const int price = random.bounded(1, 15);
                    const QDateTime now = QDateTime::currentDateTime();
                    // bounded(10) yields 0 to 9: two in ten recharge, one grants points, two
                    // record cash sales and the remaining five settle card sales.
                    switch (random.bounded(10)) {
                        case 0:
                        case 1:
                            rechargeFrom(dm, card, price);
                            break;
                        case 2:
                            grantFreePoints(dm, PointsGrant{card, price, "0001", now});
                            break;
                        case 3:
                        case 4: {
                            const CashSale sale{MakeLiushh(now), basketOf(price),
                                                basketTotal(basketOf(price)),
                                                Money::fromYuan(100), "0001", now};
                            // A cash sale that is not recorded is simply not counted.
                            cash += recordCashSale(dm, sale).recorded() ? 1 : 0;
                            break;
                        }
                        default: {
                            CardSale sale;
                            sale.lookedUpCard = sale.cardNumber = card;
                            sale.basket = basketOf(price);
                            sale.total = floatToText(price + 0.5);
                            sale.earnedPoints = QString::number(price);
                            sale.giftPoints = QString::number(random.bounded(0, 3));
                            sale.serialNumber = MakeLiushh(now);
                            sale.operatorCode = "0001";
                            sale.now = now;
                            (settleCardSale(dm, sale).recorded() ? recorded : refused) += 1;
                        }
                    }
                }
            } catch (const DbError& e) {
                // The error list is shared by all threads, so each append holds the lock.
                std::lock_guard<std::mutex> guard(errorsLock);
                errors << e.text();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kWorkstations; ++i) {
        threads.emplace_back(workstation, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(errors, QStringList());
    // At least one card sale and one cash sale must have gone through, or the ledger checks below
    // would prove little.
    EXPECT_GT(recorded.load(), 0);
    EXPECT_GT(cash.load(), 0);
    std::printf("%s: %d card sales, %d refused for the balance, %d cash sales\n",
                qPrintable(engineName(db)), recorded.load(), refused.load(), cash.load());
    // Run through the fixture's own session, only after every thread has joined.
    expectLedgersMatch(dm());
}

#ifdef VELSTRA_SALE_WORKER_PATH
TEST(SaleKillTest, ATillKilledAtAnyMomentLeavesWholeSalesAndMatchingBalances) {
    QTemporaryDir folder;
    const QString path = folder.filePath("kill.db");
    // The empty file exists before the first session opens it.
    QFile(path).open(QIODevice::WriteOnly);
    ConnectionSettings settings;
    settings.engine = Engine::SQLite;
    settings.databaseName = path;
    {
        DbSession dm("velstra-kill-setup");
        dm.open(settings);
        initDatabase(dm, InitOptions{});
        for (const QString& card : kCards) {
            addCard(dm, card, 400, 0);
        }
    }
    // A fixed seed makes the kill delays repeat from run to run.
    QRandomGenerator random(20261213);
    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    // Stops after 100 kills or 40 seconds, whichever comes first.
    while (kills < 100 && clock.elapsed() < 40000) {
        QProcess worker;
        worker.start(VELSTRA_SALE_WORKER_PATH, {path, QString::number(kills)});
        // The worker's first output shows that it is running; its stderr is attached to the
        // failure if nothing arrives within 10 s.
        ASSERT_TRUE(worker.waitForReadyRead(10000)) << worker.readAllStandardError().toStdString();
        // The kill lands after 1 to 199 ms, so it can fall at any point in a sale.
        QThread::msleep(random.bounded(1, 200));
        // A worker that has already exited on its own would make the kill interrupt nothing.
        ASSERT_EQ(worker.state(), QProcess::Running)
            << "the worker stopped by itself: " << worker.readAllStandardError().toStdString();
        worker.kill();  // SIGKILL
        worker.waitForFinished(5000);
        ++kills;
    }
    DbSession dm("velstra-kill-check");
    dm.open(settings);
    // SQLite reports an undamaged file as the single row ok.
    EXPECT_EQ(rowsOf(dm, "pragma integrity_check"), QStringList{"ok"});
    const int sales = rowsOf(dm, "select count(*) from xiaofmingx").value(0).toInt();
    std::printf("%d kills in %lld ms; %d card sales recorded\n", kills, clock.elapsed(), sales);
    // At least half of the hundred planned kills must fit in the time limit.
    EXPECT_GE(kills, 50);
    EXPECT_GT(sales, 0);
    expectLedgersMatch(dm);
}
#endif
