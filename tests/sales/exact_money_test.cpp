// Amounts through the data actions on both engines, with the stored doubles
// checked: each is the double of the exact decimal amount, never one carrying
// binary noise.

#include "cards/card_issue.h"
#include "cards/recharge.h"
#include "sales/card_settlement.h"
#include "sales/cash_sale.h"

#include "sale_fixture.h"
#include "support/money_support.h"

#include <QSqlQuery>
#include <functional>

using namespace velstra;
using namespace velstra::test;

namespace {

// The single card used by every helper; the tables are emptied before each case, so issue can
// create it again.
const QString kCard = QStringLiteral("0000000101");

// The discount is stored in money units: percent 95 gives fromUnits(9500), shown as 0.95. The last
// field is the discounted unit price without the quantity: lineOf("9.99", 3, 95) gives 9.4905, the
// zhje expected below, while three of them total 28.4715.
BasketLineText lineOf(const char* price, int quantity, int percent) {
    const Money unit = yuan(price);
    return BasketLineText{"0001", QStringLiteral("洗车"), unit.text(), QString::number(quantity),
                          Money::fromUnits(percent * 100).text(), unit.atPercent(percent).text()};
}

}  // namespace

class ExactMoneyTest : public DbTest {
public:
    // ASSERT_EQ inside a void helper returns only from this helper when it fails; the calling step
    // goes on.
    void issue(const char* deposit, const char* bonus) {
        NewCard c;
        c.number = kCard;
        c.name = QStringLiteral("李四");
        c.deposit = yuan(deposit);
        c.bonus = yuan(bonus);
        c.paymentPassword = "580247";
        c.operatorCode = "0001";
        c.now = QDateTime(QDate(2026, 3, 14), QTime(9, 0));
        ASSERT_EQ(issueCard(dm(), c), CardIssue::Issued);
    }
    void recharge(const char* amount) {
        ASSERT_TRUE(rechargeCard(dm(), Recharge{kCard, yuan(amount), Money(), "0001",
                                                QDateTime(QDate(2026, 3, 14), QTime(9, 1))}));
    }
    // The total and the earned points both come from basketTotal, the points rounded half up. A
    // total of 12.5 would earn 13 points.
    CardSettlement sell(const QList<BasketLineText>& basket) {
        CardSale s;
        s.lookedUpCard = s.cardNumber = kCard;
        s.basket = basket;
        s.total = basketTotal(basket).text();
        s.earnedPoints = QString::number(RoundHalfUp(basketTotal(basket)));
        s.serialNumber = MakeLiushh(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        s.operatorCode = "0001";
        s.now = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
        return settleCardSale(dm(), s);
    }
    // Reads the stored column as a double so that EXPECT_EQ compares it bit for bit with the
    // literal, which is the point of these checks.
    double stored(const QString& sql) { return scalar(sql).toDouble(); }
    double balance() { return stored("select kaye from huiyjibxinx where bianh='" + kCard + "'"); }
};
VELSTRA_DB_TEST_SUITE(ExactMoneyTest);

TEST_P(ExactMoneyTest, StoredAmountsAreTheDecimalAmounts) {
    const struct {
        const char* what;
        std::function<void(ExactMoneyTest&)> steps;
        double balance;
    } cases[] = {
        {"a hundred recharges of 0.1",
         [](ExactMoneyTest& t) {
             t.issue("0", "0");
             for (int i = 0; i < 100; ++i) {
                 t.recharge("0.1");
             }
         },
         10},
        {"99.7 and a bonus of 0.3", [](ExactMoneyTest& t) { t.issue("99.7", "0.3"); }, 100},
        {"100, then a sale of 99.7, then one of 0.3",
         [](ExactMoneyTest& t) {
             t.issue("100", "0");
             EXPECT_TRUE(t.sell({lineOf("99.7", 1, 100)}).recorded());
             EXPECT_EQ(t.balance(), 0.3);
             const CardSettlement last = t.sell({lineOf("0.3", 1, 100)});
             EXPECT_TRUE(last.recorded()) << last.message().toStdString();
         },
         0},
        {"three of 9.99 at 5% off",
         [](ExactMoneyTest& t) {
             t.issue("100", "0");
             const CardSettlement s = t.sell({lineOf("9.99", 3, 95)});
             EXPECT_EQ(s.total, yuan("28.4715"));
             EXPECT_EQ(t.stored("select xiaofe from xiaofmingx"), 28.4715);
             EXPECT_EQ(t.stored("select zhje from xiaofmingxliush"), 9.4905);
             EXPECT_EQ(t.stored("select zk from xiaofmingxliush"), 0.95);
         },
         71.5285},
        {"a negative self-service line",
         [](ExactMoneyTest& t) {
             t.issue("10", "0");
             EXPECT_TRUE(t.sell({lineOf("7.3", 1, 100), lineOf("-2.1", 2, 90)}).recorded());
             EXPECT_EQ(t.stored("select xiaofe from xiaofmingx"), 3.52);
         },
         6.48},
        {"a balance of a thousand million",
         [](ExactMoneyTest& t) {
             t.issue("999999999.99", "0.01");
             EXPECT_TRUE(t.sell({lineOf("0.01", 1, 100)}).recorded());
         },
         999999999.99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every table the actions write is emptied, so each case starts with no card and its
        // ledger sums hold only its own rows.
        for (const char* table : {"xiaofmingxliush", "xiaofmingx", "jifmingx", "cunkmingx", "huiyjibxinx"}) {
            execSql(QStringLiteral("delete from ") + QString::fromLatin1(table));
        }
        c.steps(*this);
        EXPECT_EQ(balance(), c.balance);
        // The ledger adds up to the balance exactly.
        Money deposits, sales;
        // The ledger texts are summed as Money, not as doubles. A hundred deposits of 0.1 must
        // total exactly 10, which adding 0.1 as a double a hundred times does not give.
        for (const QString& v : rowsOf(dm(), "select kae from cunkmingx")) {
            deposits += yuan(v.toUtf8().constData());
        }
        for (const QString& v : rowsOf(dm(), "select xiaofe from xiaofmingx")) {
            sales += yuan(v.toUtf8().constData());
        }
        // Deposits minus sales, converted once to a double, must equal the expected balance
        // exactly. In the 9.99 case that is 100 - 28.4715 = 71.5285.
        EXPECT_EQ((deposits - sales).toStored(), c.balance);
    }
}

// 9.9 from a card of 10: the member is told the balance is 0.1.
TEST_P(ExactMoneyTest, TheSaleNoticeTellsTheBalanceToTheFen) {
    // Computed in doubles, 10 - 9.9 is not exactly 0.1. Both the notice text and the stored ye
    // must still show exactly 0.1.
    issue("10", "0");
    CardSale s;
    s.lookedUpCard = s.cardNumber = kCard;
    s.basket = {lineOf("9.9", 1, 100)};
    s.total = "9.9";
    s.earnedPoints = "10";
    s.serialNumber = "260314100000";
    s.operatorCode = "0001";
    s.now = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
    const CardSettlement settled = settleCardSale(dm(), s);
    ASSERT_TRUE(settled.recorded());
    EXPECT_TRUE(saleNoticeText(s, settled).contains(QStringLiteral("卡余额0.1元")))
        << saleNoticeText(s, settled).toStdString();
    EXPECT_EQ(stored("select ye from xiaofmingx"), 0.1);
}

// Cash sales: what is stored is the due, the tender and the change the
// cashier saw, each its decimal amount.
TEST_P(ExactMoneyTest, CashSalesStoreTheChangeAsShown) {
    // The three tenders give change of 3.4 - 3.3 = 0.1, 10 - 3.3 = 6.7 and 3.3 - 3.3 = 0, each
    // expected as the double of that decimal.
    const QList<BasketLineText> basket = {lineOf("3.3", 1, 100)};
    for (const char* tendered : {"3.4", "10", "3.3"}) {
        CashSale sale;
        sale.serialNumber = MakeLiushh(QDateTime(QDate(2026, 3, 14), QTime(11, 0)));
        sale.basket = basket;
        sale.due = basketTotal(basket);
        sale.tendered = yuan(tendered);
        sale.operatorCode = "0001";
        sale.now = QDateTime(QDate(2026, 3, 14), QTime(11, 0));
        ASSERT_TRUE(recordCashSale(dm(), sale).recorded());
    }
    QList<double> change;
    QSqlQuery q(dm().database());
    ASSERT_TRUE(q.exec("select zlje from xianjxiaofmingx order by liushh"));
    while (q.next()) {
        change << q.value(0).toDouble();
    }
    EXPECT_EQ(change, (QList<double>{0.1, 6.7, 0.0}));
}
