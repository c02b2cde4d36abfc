/*
 * Converts amounts between the exact count of ten-thousandths kept in Money and their outside
 * forms: stored doubles, shortest or two-decimal text, and what an operator types. Every rounding
 * step goes through one helper that rounds halves away from zero, so negative amounts mirror
 * positive ones. Typed text is stripped of blanks, one minus and a currency sign, then read digit
 * by digit into whole yuan and up to four decimals; each refusal is reported through the optional
 * error pointer, never rounded away.
 */
#include "core/money.h"

#include <cmath>
#include <cstring>

namespace velstra {

Money Money::fromStored(double yuan) {
    if (std::isnan(yuan)) {
        return Money();
    }
    // Multiplying before rounding takes a database double to the nearest unit: 0.29999999999999716
    // gives 2999.9999999999716, which rounds to 3000 units, that is 0.3.
    const double units = std::round(yuan * double(kUnitsPerYuan));
    // Clamping before the cast keeps an out-of-range double, infinity included, from an undefined
    // conversion to qint64.
    if (units >= double(kMaxUnits)) {
        return Money(kMaxUnits);
    }
    if (units <= -double(kMaxUnits)) {
        return Money(-kMaxUnits);
    }
    return Money(static_cast<qint64>(units));
}

QString Money::text() const {
    char bytes[kMaxTextLength];
    return QString::fromLatin1(bytes, writeText(bytes));
}

int Money::writeText(char* out) const {
    const bool negative = m_units < 0;
    // The magnitude as unsigned, so that the most negative count has one too.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    // Written backwards from the end of a scratch buffer, then moved to out.
    char scratch[kMaxTextLength];
    char* p = scratch + kMaxTextLength;
    // Trailing zeros of the four-digit fraction are dropped first, so 0.3 (3000 units) writes a
    // single digit, giving "0.3"; a whole amount writes no point at all.
    quint64 fraction = magnitude % quint64(kUnitsPerYuan);
    if (fraction != 0) {
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        // Writing the remaining digits from the lowest keeps the fraction's leading zeros: 5 units
        // writes "0005" and the result is "0.0005".
        for (int i = 0; i < digits; ++i, fraction /= 10) {
            *--p = char('0' + fraction % 10);
        }
        *--p = '.';
    }
    quint64 yuan = magnitude / quint64(kUnitsPerYuan);
    do {
        *--p = char('0' + yuan % 10);
        yuan /= 10;
    } while (yuan != 0);
    if (negative) {
        *--p = '-';
    }
    const int length = int(scratch + kMaxTextLength - p);
    std::memcpy(out, p, size_t(length));
    return length;
}

QString Money::fixed2() const {
    // The units are rounded before the fen count is split: 9.4905 is 94905 units, rounds to 94900,
    // that is 949 fen, printed as "9", "." and "49".
    const qint64 fen = roundedToFen().m_units / kUnitsPerFen;
    const bool negative = fen < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(fen) : quint64(fen);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
}

namespace {
// Rounds a count to a multiple of step, halves away from zero.
qint64 roundToMultiple(qint64 units, qint64 step) {
    // Adding half a step before the truncating division rounds halves up, and the negative branch
    // rounds the magnitude and restores the sign: -50 units to the fen gives -100, so -0.005
    // becomes -0.01.
    const qint64 half = step / 2;
    if (units >= 0) {
        return (units + half) / step * step;
    }
    return -((-units + half) / step * step);
}
}  // namespace

Money Money::roundedToFen() const { return Money(roundToMultiple(m_units, kUnitsPerFen)); }

qint64 Money::roundedYuan() const { return roundToMultiple(m_units, kUnitsPerYuan) / kUnitsPerYuan; }

Money Money::atPercent(qint64 percent) const {
    // A price of 12.34 is 123400 units; at 95 that is 11723000, already a multiple of 100, so the
    // result is 117230 units, exactly 11.723.
    return Money(roundToMultiple(m_units * percent, 100) / 100);
}

namespace {

// The ASCII form of one typed character, or 0 when it has none here.
char16_t asciiOf(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９') {
        return char16_t(u'0' + (u - u'０'));
    }
    switch (u) {
        case u'.':
        case u',':
        case u'．':
        case u'，':
        case u'。':
            return u'.';
        case u'-':
        case u'－':
        case u'−':
            return u'-';
        default:
            break;
    }
    if (u >= u'0' && u <= u'9') {
        return u;
    }
    return 0;
}

bool isBlank(QChar c) { return c.isSpace() || c == QChar(0x3000); }

}  // namespace

std::optional<Money> parseMoney(const QString& text, int maxDecimals, Money maxMagnitude,
                                MoneyTextError* error) {
    auto fail = [error](MoneyTextError why) -> std::optional<Money> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (error) {
        *error = MoneyTextError::None;
    }
    // begin and end narrow the text from both sides: blanks, then a leading minus, a currency
    // sign, a minus after it or one at the end, then blanks again.
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    bool negative = false;
    auto takeMinus = [&](qsizetype at) {
        // The negative flag lets the three checks take at most one minus in total; a second minus
        // stays in the text and fails the digit loop, so "-5-" is NotANumber.
        if (negative || at < begin || at >= end || asciiOf(text.at(at)) != u'-') {
            return false;
        }
        negative = true;
        return true;
    };
    if (takeMinus(begin)) {
        ++begin;
    }
    if (begin < end && (text.at(begin) == QChar(u'￥') || text.at(begin) == QChar(u'¥'))) {
        ++begin;
    }
    if (takeMinus(begin)) {
        ++begin;
    }
    if (takeMinus(end - 1)) {
        --end;
    }
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }

    // Whole yuan and the fraction, digit by digit; at most 18 digits are kept
    // apart from leading zeros, far beyond any field's limit.
    quint64 whole = 0;
    quint64 fraction = 0;
    int decimals = 0;
    int significant = 0;
    bool point = false;
    bool anyDigit = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = asciiOf(text.at(i));
        if (c == u'.') {
            if (point) {
                return fail(MoneyTextError::NotANumber);
            }
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') {
            return fail(MoneyTextError::NotANumber);
        }
        anyDigit = true;
        const int digit = c - u'0';
        if (!point) {
            if (whole != 0 || digit != 0) {
                // Leading zeros are not counted, and 18 significant digits stay below 10^18, so
                // whole * 10 + digit cannot overflow.
                if (++significant > 18) {
                    return fail(MoneyTextError::TooLarge);
                }
            }
            whole = whole * 10 + quint64(digit);
        } else {
            ++decimals;
            // A fifth or later decimal is allowed only as a zero, whatever maxDecimals says.
            if (decimals > 4) {
                if (digit != 0) {
                    return fail(MoneyTextError::TooManyDecimals);
                }
                continue;
            }
            fraction = fraction * 10 + quint64(digit);
        }
    }
    if (!anyDigit) {
        // Only a sign or a point: nothing typed yet reads as 0, a lone sign does not.
        if (begin == end && !negative && !point) {
            return Money();
        }
        return fail(MoneyTextError::NotANumber);
    }
    // Trailing zeros are no decimals: 1.50 in a two-decimal field is 1.5.
    int usedDecimals = std::min(decimals, 4);
    quint64 usedFraction = fraction;
    // For "1,50" the fraction 50 becomes 5 with one used decimal; scaled below to ten-thousandths,
    // 50 becomes 5000, giving 15000 units.
    while (usedDecimals > 0 && usedFraction % 10 == 0) {
        usedFraction /= 10;
        --usedDecimals;
    }
    if (usedDecimals > maxDecimals) {
        return fail(MoneyTextError::TooManyDecimals);
    }
    for (int d = std::min(decimals, 4); d < 4; ++d) {
        fraction *= 10;
    }
    const quint64 limit = quint64(maxMagnitude.units() < 0 ? -maxMagnitude.units() : maxMagnitude.units());
    // Comparing whole yuan with the limit divided down, before multiplying, keeps whole *
    // kUnitsPerYuan from overflowing.
    if (whole > limit / quint64(Money::kUnitsPerYuan)) {
        return fail(MoneyTextError::TooLarge);
    }
    const quint64 units = whole * quint64(Money::kUnitsPerYuan) + fraction;
    if (units > limit) {
        return fail(MoneyTextError::TooLarge);
    }
    const qint64 value = qint64(units);
    return Money::fromUnits(negative ? -value : value);
}

Money moneyFromText(const QString& text) {
    return parseMoney(text, 4, Money::fromUnits(Money::kMaxUnits)).value_or(Money());
}

}  // namespace velstra
