/*
 * Holds Money to exact decimal arithmetic where doubles drift, and to fixed rules at its edges.
 * Amounts are counts of ten-thousandths in a qint64, and doubles read from storage round to the
 * nearest such unit. Texts come in a shortest form and a two-decimal form, and parseMoney reads
 * typed text or names why it refuses it. Most amounts are built through m(), so a mistyped literal
 * fails the test at once.
 */
#include "core/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace velstra;

namespace {

// Parses with up to four decimals and a limit of 999999999999 yuan. On failure it records a test
// failure and returns zero Money, so the remaining checks still run.
Money m(const char* text) {
    const std::optional<Money> v = parseMoney(QString::fromUtf8(text), 4, Money::fromYuan(999999999999));
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Money());
}

}  // namespace

TEST(Money, ArithmeticIsExactWhereDoublesDrift) {
    // Sums of many 0.1s.
    Money tenths;
    double floatTenths = 0;
    for (int i = 0; i < 1000; ++i) {
        tenths += m("0.1");
        floatTenths += 0.1;
    }
    EXPECT_EQ(tenths, Money::fromYuan(100));
    EXPECT_NE(floatTenths, 100.0);  // the fault this type exists for

    EXPECT_EQ(m("99.7") + m("0.3"), Money::fromYuan(100));
    EXPECT_EQ(Money::fromYuan(100) - m("99.7"), m("0.3"));
    EXPECT_EQ((Money::fromYuan(100) - m("99.7")).text(), QStringLiteral("0.3"));
    EXPECT_EQ(m("0.3") - m("0.3"), Money());
    // 9.99 at 5% off, three of them.
    EXPECT_EQ(m("9.99").atPercent(95), m("9.4905"));
    // 9.4905 × 3 = 28.4715 stays exact because all four decimals are kept, with no rounding to the
    // fen in between.
    EXPECT_EQ(m("9.99").atPercent(95) * 3, m("28.4715"));
    // Negative self-service lines.
    EXPECT_EQ(m("-12.5").atPercent(90) * 2, m("-22.5"));
    // Balances of a thousand million.
    const Money big = Money::fromYuan(1000000000);
    // Adding and removing a fen at a thousand million yuan must give back exactly the same value,
    // which a double near 1e9 only roughly keeps.
    EXPECT_EQ((big + m("0.01") - m("0.01")), big);
    EXPECT_EQ((big + m("0.0001")).text(), QStringLiteral("1000000000.0001"));
    // toStored followed by fromStored must give back the same amount even with a last
    // ten-thousandth at 1e9.
    EXPECT_EQ(Money::fromStored((big + m("0.0001")).toStored()), big + m("0.0001"));
    EXPECT_LT(m("0.3"), m("0.3001"));
    // 0.29999999999999716 reads back as 0.3, so it compares equal and the >= holds.
    EXPECT_GE(m("0.3"), Money::fromStored(0.29999999999999716));
}

TEST(Money, StoredDoublesReadToTheTenThousandthAndWriteTheirDecimalForm) {
    EXPECT_EQ(Money::fromStored(0.29999999999999716), m("0.3"));
    EXPECT_EQ(Money::fromStored(5.00000000000001), Money::fromYuan(5));
    // A tiny negative residue from summing doubles reads back as plain zero.
    EXPECT_EQ(Money::fromStored(-3.5527136788005E-15), Money());
    EXPECT_EQ(Money::fromStored(92.3999999999999), m("92.4"));
    EXPECT_EQ(Money::fromStored(std::nan("")), Money());
    // 1e300 is beyond the qint64 range and saturates to kMaxUnits.
    EXPECT_EQ(Money::fromStored(1e300).units(), Money::kMaxUnits);
    // The double written is the one whose shortest text is the amount.
    const double stored = m("0.3").toStored();
    EXPECT_EQ(stored, 0.3);
    EXPECT_EQ(m("9.4905").toStored(), 9.4905);
    EXPECT_EQ(m("92.4").toStored(), 92.4);
    // Every ten-thousandth between 0 and 10 yuan goes through the database unchanged.
    for (qint64 u = 0; u <= 100000; ++u) {
        // fromUnits(100000) is 10 yuan, so this covers 100001 amounts. ASSERT stops at the first
        // one that changes, instead of reporting thousands.
        ASSERT_EQ(Money::fromStored(Money::fromUnits(u).toStored()).units(), u);
    }
}

TEST(Money, Texts) {
    const struct {
        const char* amount;
        const char* shortest;
        const char* fixed2;
    } cases[] = {
        {"0", "0", "0.00"},          {"0.3", "0.3", "0.30"},      {"25", "25", "25.00"},
        {"12.5", "12.5", "12.50"},   {"9.4905", "9.4905", "9.49"}, {"9.495", "9.495", "9.50"},
        {"-0.0005", "-0.0005", "0.00"}, {"-3.005", "-3.005", "-3.01"}, {"0.0999", "0.0999", "0.10"},
        {"1000000000.01", "1000000000.01", "1000000000.01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m(c.amount).text(), QString::fromUtf8(c.shortest)) << c.amount;
        // fixed2 rounds half away from zero (9.495 gives 9.50, -3.005 gives -3.01), and a negative
        // amount that rounds to zero prints as 0.00 without a sign.
        EXPECT_EQ(m(c.amount).fixed2(), QString::fromUtf8(c.fixed2)) << c.amount;
    }
    // The ends of the range, the most negative count included.
    EXPECT_EQ(Money::fromUnits(std::numeric_limits<qint64>::min()).text(),
              QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(Money::fromUnits(std::numeric_limits<qint64>::max()).text(),
              QStringLiteral("922337203685477.5807"));
}

TEST(Money, RoundingForPointsAndTheFen) {
    EXPECT_EQ(m("2.5").roundedYuan(), 3);
    EXPECT_EQ(m("2.4999").roundedYuan(), 2);
    EXPECT_EQ(m("0.5").roundedYuan(), 1);
    // roundedYuan rounds half away from zero in both directions, so -2.5 gives -3.
    EXPECT_EQ(m("-2.5").roundedYuan(), -3);
    EXPECT_EQ(m("9.4905").roundedToFen(), m("9.49"));
    EXPECT_EQ(m("9.4950").roundedToFen(), m("9.5"));
    // Lines whose float sum falls below .5 while the exact total is .5 (a
    // negative self-service line among them): the points come from the exact
    // total, whatever the order of the lines.
    double floatSum = 0;
    Money exact;
    // As doubles, 0.01 + 0.57 - 0.08 falls just below 0.5 and would round to 0. The exact sum is
    // 0.5 and rounds to 1.
    for (const char* line : {"0.01", "0.57", "-0.08"}) {
        floatSum += std::stod(line);
        exact += m(line);
    }
    EXPECT_LT(floatSum, 0.5);
    EXPECT_EQ(exact, m("0.5"));
    EXPECT_EQ(exact.roundedYuan(), 1);
}

TEST(Money, FieldTextIsReadAsTypedOrRefused) {
    // The typed-field limit is below a thousand million, so 1000000000 is refused as TooLarge.
    const Money fieldLimit = m("999999999.99");
    const struct {
        const char* text;
        std::optional<const char*> amount;  // nullopt: refused
        MoneyTextError error;
    } cases[] = {
        {"", "0", MoneyTextError::None},
        {"  100 ", "100", MoneyTextError::None},
        {"１０００", "1000", MoneyTextError::None},
        {"１２．５", "12.5", MoneyTextError::None},
        {"12,5", "12.5", MoneyTextError::None},
        {"12,50", "12.5", MoneyTextError::None},
        {"12，5", "12.5", MoneyTextError::None},
        {"12。5", "12.5", MoneyTextError::None},
        {"￥57.00", "57", MoneyTextError::None},
        {"-20", "-20", MoneyTextError::None},
        {"20-", "-20", MoneyTextError::None},
        {"－２０", "-20", MoneyTextError::None},
        {"￥-20.5", "-20.5", MoneyTextError::None},
        {".5", "0.5", MoneyTextError::None},
        {"5.", "5", MoneyTextError::None},
        {"1.500", "1.5", MoneyTextError::None},
        {"999999999.99", "999999999.99", MoneyTextError::None},
        {"1e15", std::nullopt, MoneyTextError::NotANumber},
        {"abc", std::nullopt, MoneyTextError::NotANumber},
        {"1,000.5", std::nullopt, MoneyTextError::NotANumber},
        {"1-2", std::nullopt, MoneyTextError::NotANumber},
        {"--2", std::nullopt, MoneyTextError::NotANumber},
        {"-2-", std::nullopt, MoneyTextError::NotANumber},
        {"-", std::nullopt, MoneyTextError::NotANumber},
        {"0.009", std::nullopt, MoneyTextError::TooManyDecimals},
        {"0.00001", std::nullopt, MoneyTextError::TooManyDecimals},
        {"1000000000000000", std::nullopt, MoneyTextError::TooLarge},
        {"1000000000", std::nullopt, MoneyTextError::TooLarge},
        {"99999999999999999999999", std::nullopt, MoneyTextError::TooLarge},
    };
    for (const auto& c : cases) {
        // Starts as NotANumber so that the None cases prove parseMoney wrote the error on success
        // as well.
        MoneyTextError error = MoneyTextError::NotANumber;
        const std::optional<Money> got = parseMoney(QString::fromUtf8(c.text), 2, fieldLimit, &error);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.amount) {
            ASSERT_TRUE(got.has_value()) << c.text;
            // Compares the text forms so that a mismatch shows readable amounts. The accepted
            // forms include full-width digits, a comma or ideographic point as the decimal sign, a
            // leading ￥ and a trailing minus, and trailing zeros beyond two decimals.
            EXPECT_EQ(got->text(), m(*c.amount).text()) << c.text;
        } else {
            EXPECT_FALSE(got.has_value()) << c.text;
        }
    }
}
