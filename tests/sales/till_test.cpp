#include "sales/till.h"
#include "sample_sale.h"

#include "support/money_support.h"

#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

SessionValues pointsRule(const QString& jfsn, const QString& jfdhfs, const QString& jfdh) {
    SessionValues s;
    s.jfsn = jfsn;
    s.jfdhfs = jfdhfs;
    s.jfdh = jfdh;
    return s;
}

QStringList lineTexts(const BasketLineText& l) {
    return {l.code, l.name, l.unitPrice, l.quantity, l.discount, l.discountedPrice};
}

}  // namespace

TEST(TillPoints, PreviewFollowsTheRuleAndNeverFails) {
    struct Case {
        QString jfsn, jfdhfs, jfdh, total, current, expected;
    };
    const QList<Case> cases = {
        {"1", "0", "2", "12.5", "0", "26"},   // 12.5 rounds to 13, times 2
        {"1", "1", "10", "99.5", "0", "10"},  // 100 div 10
        {"1", "1", "10", "94", "0", "9"},
        {"1", "0", "1", "0.00", "26", "0"},
        {"1", "0", "1", "12.49", "0", "12"},
        {"1", "0", "1", "-2.7", "0", "-2"},                // negative fractions never round up
        {"1", "1", "-3", "10", "0", "-3"},                 // integer division cuts toward zero
        {"1", "0", "3000000000", "4000000000", "0", "0"},  // beyond 64 bits,
        {"0", "0", "2", "12.5", "7", "7"},                 // points off: the preview stays
        {"", "0", "2", "12.5", "0", "0"},
        {"1", "2", "2", "12.5", "5", "5"},  // unknown method: the preview stays
        {"1", "", "2", "12.5", "5", "5"},
        {"1", "1", "0", "50", "5", "0"},  // a rate of 0 does not divide
        {"1", "1", "abc", "50", "5", "0"},
        {"1", "0", "abc", "50", "5", "0"},
        {"1", "0", "1.5", "50", "5", "0"},
        {"1", "0", "", "50", "5", "0"},
        {"1", "0", " 2 ", "50", "5", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.jfsn + "/" + c.jfdhfs + "/" + c.jfdh + " total " + c.total).toStdString());
        EXPECT_EQ(pointsPreview(moneyFromText(c.total), pointsRule(c.jfsn, c.jfdhfs, c.jfdh), c.current),
                  c.expected);
    }
}

TEST(TillBasket, WorkedExamples) {
    const SessionValues off = pointsRule("0", "0", "1");
    TillBasket basket(off);
    EXPECT_EQ(basket.total(), "0.00");

    // Two 30-yuan lines, then one more of the first.
    basket.addLine("0001", QStringLiteral("洗车"), "30");
    basket.addLine("0001", QStringLiteral("洗车"), "30");
    ASSERT_EQ(basket.size(), 2);
    EXPECT_EQ(basket.total(), "60");
    EXPECT_TRUE(basket.quantityPlus(0));
    EXPECT_EQ(basket.total(), "90");
    EXPECT_EQ(lineTexts(basket.lines().at(0)),
              QStringList({"0001", QStringLiteral("洗车"), "30", "2", "1", "30"}));
    EXPECT_EQ(lineTexts(basket.lines().at(1)).at(3), "1");

    // Quantity 1 does not go lower; rows that are not there change nothing.
    EXPECT_FALSE(basket.quantityMinus(1));
    for (int row : {-1, 2}) {
        EXPECT_FALSE(basket.quantityPlus(row));
        EXPECT_FALSE(basket.discountPlus(row, 5));
        EXPECT_FALSE(basket.deleteLine(row));
    }
    EXPECT_EQ(basket.total(), "90");

    // Step 5 on a line of 20 x 2: 0.95, 19, and the total 2 lower.
    basket.addLine("0002", QStringLiteral("打蜡"), "20");
    EXPECT_TRUE(basket.quantityPlus(2));
    EXPECT_EQ(basket.total(), "130");
    EXPECT_TRUE(basket.discountPlus(2, 5));
    EXPECT_EQ(lineTexts(basket.lines().at(2)),
              QStringList({"0002", QStringLiteral("打蜡"), "20", "2", "0.95", "19"}));
    EXPECT_EQ(basket.total(), "128");
    // Quantities at a discount move the total by the discounted price.
    EXPECT_TRUE(basket.quantityMinus(2));
    EXPECT_EQ(basket.total(), "109");

    // Deleting a line takes its discounted price times its quantity off.
    EXPECT_TRUE(basket.deleteLine(0));
    EXPECT_EQ(basket.total(), "49");
    EXPECT_EQ(basket.lines().at(0).quantity, "1");
    EXPECT_EQ(basket.lines().at(1).code, "0002");

    basket.deleteAll();
    EXPECT_EQ(basket.size(), 0);
    EXPECT_EQ(basket.total(), "0.00");
}

TEST(TillBasket, AmountsAreNotRoundedToCents) {
    const SessionValues off = pointsRule("0", "0", "1");
    TillBasket basket(off);
    basket.addLine("0003", QStringLiteral("可乐"), "9.99");
    EXPECT_TRUE(basket.discountPlus(0, 5));
    EXPECT_EQ(basket.lines().at(0).discountedPrice, "9.4905");
    EXPECT_EQ(basket.total(), "9.4905");
    basket.addLine("0004", QStringLiteral("水"), "0.1");
    basket.addLine("0004", QStringLiteral("水"), "0.2");
    EXPECT_EQ(basket.total(), "9.7905");
}

TEST(TillBasket, TheDiscountBoundIsTestedBeforeTheStep) {
    const SessionValues off = pointsRule("0", "0", "1");
    TillBasket basket(off);
    basket.addLine("0001", "x", "100");
    QStringList seen;
    while (basket.discountPlus(0, 3)) {
        seen << basket.lines().at(0).discount;
    }
    ASSERT_EQ(seen.size(), 34);
    EXPECT_EQ(seen.first(), "0.97");
    EXPECT_EQ(seen.at(seen.size() - 2), "0.01");
    EXPECT_EQ(seen.last(), "-0.02");
    EXPECT_EQ(basket.lines().at(0).discountedPrice, "-2");
    EXPECT_EQ(basket.total(), "-2");
    EXPECT_FALSE(basket.discountPlus(0, 3));

    // Back up with step 5: 0.98 passes 1 and lands on 1.03, then nothing more.
    TillBasket other(off);
    other.addLine("0001", "x", "100");
    EXPECT_TRUE(other.discountPlus(0, 2));
    EXPECT_EQ(other.lines().at(0).discount, "0.98");
    EXPECT_TRUE(other.discountMinus(0, 5));
    EXPECT_EQ(other.lines().at(0).discount, "1.03");
    EXPECT_EQ(other.lines().at(0).discountedPrice, "103");
    EXPECT_EQ(other.total(), "103");
    EXPECT_FALSE(other.discountMinus(0, 5));
    EXPECT_FALSE(TillBasket(off).discountMinus(0, 5));
}

TEST(TillBasket, PreviewFollowsEveryChangeOfTheTotal) {
    SessionValues rule = pointsRule("1", "0", "2");
    TillBasket basket(rule);
    basket.addLine("0001", "x", "12.5");
    EXPECT_EQ(basket.earnedPoints(), "26");
    EXPECT_TRUE(basket.quantityPlus(0));
    EXPECT_EQ(basket.earnedPoints(), "50");
    EXPECT_TRUE(basket.discountPlus(0, 10));  // 22.5
    EXPECT_EQ(basket.earnedPoints(), "46");
    // A rule changed on the settings screen counts from the next change on.
    rule.jfdhfs = "1";
    rule.jfdh = "0";
    EXPECT_TRUE(basket.quantityMinus(0));
    EXPECT_EQ(basket.earnedPoints(), "0");
    rule.jfdh = "5";
    basket.deleteAll();
    EXPECT_EQ(basket.earnedPoints(), "0");
    basket.reset();
    EXPECT_EQ(basket.total(), "0.00");
    EXPECT_EQ(basket.earnedPoints(), "0");
}

TEST(TillCard, BirthdayNotice) {
    EXPECT_EQ(birthdayNotice("0315"), QStringLiteral("该会员生日是03月15日"));
    // A member without a birthday gets no notice at all.
    for (const char* none : {"", "03", "  ", "abcd"}) {
        EXPECT_EQ(birthdayNotice(QString::fromLatin1(none)), QString()) << none;
    }
}
