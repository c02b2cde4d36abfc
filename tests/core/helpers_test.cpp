/*
 * Pins down the text and number forms the core helpers produce. MakeLiushh writes a QDateTime as
 * yyMMddhhmmss and drops the milliseconds. RoundHalfUp turns an exact Money into a whole number,
 * and floatToText writes a double in general form with a capital E. dateTimeToText leaves the time
 * out at midnight, and the pad functions left-fill codes with zeros.
 */
#include "core/helpers.h"

#include <gtest/gtest.h>

using namespace velstra;

TEST(Helpers, MakeLiushhCutsFractionsAndKeepsMidnight) {
    const struct {
        QDateTime t;
        const char* expected;
    } cases[] = {
        {QDateTime(QDate(2009, 1, 2), QTime(3, 4, 5)), "090102030405"},
        {QDateTime(QDate(2009, 1, 2), QTime(0, 0, 0, 500)), "090102000000"},
        {QDateTime(QDate(2015, 8, 14), QTime(9, 5, 7)), "150814090507"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), "261231235959"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeLiushh(c.t).toStdString(), c.expected) << c.t.toString().toStdString();
    }
}

// Inputs are parsed as Money, so the rounding sees exact decimals. Every expected value equals
// trunc(x + 0.5): for example, -2.7 + 0.5 = -2.2 gives -2, and 99.99 + 0.5 = 100.49 gives 100.
TEST(Helpers, RoundHalfUp) {
    const struct {
        const char* x;
        qint64 expected;
    } cases[] = {{"2.5", 3},   {"2.49", 2},  {"0", 0},     {"-2.7", -2},
                 {"-2.5", -2}, {"0.5", 1},   {"99.99", 100}, {"100000000000.5", 100000000001}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfUp(moneyFromText(QString::fromLatin1(c.x))), c.expected) << c.x;
    }
}

// -0.0 must print without a sign. 0.1 + 0.2, a double slightly above 0.3, must still read 0.3.
TEST(Helpers, FloatToTextIsShortestGeneralForm) {
    const struct {
        double x;
        const char* expected;
    } cases[] = {{0.1 + 0.2, "0.3"}, {9.4905, "9.4905"}, {100, "100"},  {12.5, "12.5"},
                 {0, "0"},           {-0.0, "0"},         {-3.75, "-3.75"}, {1234567.891, "1234567.891"},
                 {0.00001, "1E-5"},  {1e15, "1E15"},     {25.0, "25"}};
    for (const auto& c : cases) {
        EXPECT_EQ(floatToText(c.x).toStdString(), c.expected);
    }
}

TEST(Helpers, DateTimeTextForms) {
    // Fills the formats that localeFormats() returns, and the text forms below rely on it having
    // run.
    SetLocaleFormats();
    EXPECT_EQ(dateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), "2026-03-04 05:06:07");
    // The first second after midnight gives the date alone.
    EXPECT_EQ(dateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(0, 0, 0, 400))), "2026-03-04");
    EXPECT_EQ(dateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(0, 0, 1))), "2026-03-04 00:00:01");
    EXPECT_EQ(dateToText(QDate(2026, 12, 1)), "2026-12-01");
    EXPECT_EQ(localeFormats().longDate, "yyyy'年'M'月 'd'日'");
}

// padCode fills to four characters and padCardNumber to ten. Longer input comes back unchanged,
// and empty input becomes all zeros.
TEST(Helpers, ZeroPadding) {
    EXPECT_EQ(padCode(""), "0000");
    EXPECT_EQ(padCode("7"), "0007");
    EXPECT_EQ(padCode("12345"), "12345");
    EXPECT_EQ(padCardNumber("123"), "0000000123");
    EXPECT_EQ(padCardNumber("12345678901"), "12345678901");
    EXPECT_TRUE(isDigitsOnly("0123"));
    EXPECT_FALSE(isDigitsOnly("12a4"));
}
