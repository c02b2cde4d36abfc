// A till whose link to a central PostgreSQL breaks: the packet with the commit
// gets through and the answer never comes back, or the link stalls. A recorded
// action is never reported as failed nor written twice, and the next action
// reconnects by itself.

#include "cards/card_issue.h"
#include "cards/recharge.h"
#include "sales/card_settlement.h"
#include "sales/cash_sale.h"

#include "sale_fixture.h"
#include "support/db_fixture.h"
#include "support/fault_relay.h"
#include "support/money_support.h"

#include <QSqlQuery>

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
        for (const char* table : {"xiaofmingxliush", "xiaofmingx", "jifmingx", "cunkmingx",
                                  "huiyjibxinx", "xianjxiaofmingxlius", "xianjxiaofmingx"}) {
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

    Tf_dm* head = nullptr;
    std::unique_ptr<FaultRelay> relay;
    Tf_dm till{QStringLiteral("velstra-lost-link-till")};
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
