#pragma once
// Money: an exact amount in yuan, kept as a whole count of ten-thousandths.
//
// Every amount of the system is exact there: entered amounts and prices have at
// most two decimals, a discount is a whole percentage and a quantity a whole
// number, so a discounted line (price x percent / 100 x quantity) has at most
// four decimals. Amounts are added, subtracted, compared and multiplied without
// binary rounding; only the database holds them as 8-byte doubles (the double
// nearest the exact value is written, a double read is taken to the nearest
// ten-thousandth).

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace velstra {

class Money {
public:
    static constexpr qint64 kUnitsPerYuan = 10000;
    static constexpr qint64 kUnitsPerFen = 100;
    // The largest magnitude a stored double is read as (about 9e11 yuan): up to
    // it every ten-thousandth has a double of its own, so what is written reads
    // back exactly. A stored value beyond it (only a damaged row holds one) is
    // read as this limit.
    static constexpr qint64 kMaxUnits = (qint64(1) << 53) - 1;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * kUnitsPerYuan); }
    // The nearest ten-thousandth of a stored double: 0.29999999999999716 reads as
    // 0.3. Not a number reads as 0.
    static Money fromStored(double yuan);

    constexpr qint64 units() const { return m_units; }
    // The double nearest the exact amount: its shortest text is the amount's own
    // decimal form (0.3, never 0.299999999999997).
    double toStored() const { return double(m_units) / double(kUnitsPerYuan); }

    // The shortest decimal text: "0.3", "25", "12.5", "-0.0005", "0".
    QString text() const;
    // The same text as bytes written to out, which holds kMaxTextLength;
    // returns how many were written. No allocation: lists make one per cell.
    static constexpr int kMaxTextLength = 32;
    int writeText(char* out) const;
    // Two decimals, rounded half up to the fen as a cashier reads it: "9.49" for 9.4905.
    QString fixed2() const;

    // Rounded half up to the fen (9.4905 -> 9.49, 9.495 -> 9.50; -0.005 -> -0.01,
    // halves go away from zero).
    Money roundedToFen() const;
    // Whole yuan rounded half up, as points are counted: 2.5 -> 3, 2.4999 -> 2;
    // a negative amount rounds its magnitude the same way (-2.5 -> -3).
    qint64 roundedYuan() const;

    // A unit price at a whole percentage (95 = 5% off). A price of at most two
    // decimals gives an exact result; an older price with more decimals is
    // rounded half up to the ten-thousandth.
    Money atPercent(qint64 percent) const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_units + b.m_units); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.m_units - b.m_units); }
    friend constexpr Money operator-(Money a) { return Money(-a.m_units); }
    friend constexpr Money operator*(Money a, qint64 quantity) { return Money(a.m_units * quantity); }
    friend constexpr Money operator*(qint64 quantity, Money a) { return Money(a.m_units * quantity); }
    Money& operator+=(Money b) {
        m_units += b.m_units;
        return *this;
    }
    Money& operator-=(Money b) {
        m_units -= b.m_units;
        return *this;
    }
    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr std::strong_ordering operator<=>(Money a, Money b) {
        return a.m_units <=> b.m_units;
    }

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

// Why a money text was refused.
enum class MoneyTextError {
    None,
    NotANumber,       // letters, two points, an exponent, a minus in the middle
    TooManyDecimals,  // more decimals than the field holds (0.009 in a field of two)
    TooLarge,         // more than the field holds
};

// Reads an amount as an operator types it. Blanks around it are ignored and an
// empty text is 0. Full-width digits are digits; a point, a comma (Chinese
// keyboards and habits), a full-width point or comma and the ideographic full
// stop are the decimal point; a leading "￥" or "¥" is the currency sign; one
// minus, first or last, makes the amount negative. Nothing is guessed: no
// thousands separators, no exponents, and an amount with more decimals than
// maxDecimals or a magnitude above maxMagnitude is refused, never cut or rounded.
std::optional<Money> parseMoney(const QString& text, int maxDecimals, Money maxMagnitude,
                                MoneyTextError* error = nullptr);

// Reads an amount the program itself wrote as text (a field of the till, a
// list cell): up to four decimals, any sign. Text that is no amount reads as 0.
Money moneyFromText(const QString& text);

}  // namespace velstra
