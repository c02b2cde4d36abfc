/*
 * Keeps the program's date-time forms in one function-local static and makes the program's text
 * forms of numbers, amounts and date-times. floatToText and the amount texts use per-thread,
 * direct-mapped tables of 4096 slots: a value's bits pick one slot, and a different value landing
 * there replaces the text it held. The date-time texts read their forms through localeFormats, so
 * a SetLocaleFormats call changes what they produce from then on.
 */
#include "core/helpers.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace velstra {

namespace {
LocaleFormats& formatsStorage() {
    static LocaleFormats formats;
    return formats;
}
}  // namespace

// Puts back the default forms; every reader refers to this same object, so the change shows
// everywhere.
void SetLocaleFormats() { formatsStorage() = LocaleFormats{}; }

const LocaleFormats& localeFormats() { return formatsStorage(); }

QString MakeLiushh(const QDateTime& t) {
    const QString full = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Positions 3-4, 6-7, 9-10, 12-13, 15-16, 18-19 counted from 1.
    return full.mid(2, 2) + full.mid(5, 2) + full.mid(8, 2) + full.mid(11, 2) + full.mid(14, 2) +
           full.mid(17, 2);
}

// Division and remainder truncate toward zero: 2.5 yuan gives whole 2 and a remainder of half a
// yuan, so 3; -2.5 gives -2 and a negative remainder, which never reaches half, so -2.
qint64 RoundHalfUp(Money x) {
    const qint64 whole = x.units() / Money::kUnitsPerYuan;
    return x.units() % Money::kUnitsPerYuan >= Money::kUnitsPerYuan / 2 ? whole + 1 : whole;
}

namespace {
QString floatToTextUncached(double x) {
    if (std::isnan(x)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(x)) {
        return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    }
    if (x == 0.0) {
        return QStringLiteral("0");
    }
    // Fifteen significant digits with trailing zeros dropped; the exponent form appears only for a
    // decimal exponent below -4 or of at least 15, so 0.0001 stays plain while 0.00001 becomes
    // 1e-05.
    QString text = QString::number(x, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1e-05 -> 1E-5, 1e+15 -> 1E15
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        bool negative = exponent.startsWith(QLatin1Char('-'));
        if (exponent.startsWith(QLatin1Char('+')) || negative) {
            exponent.remove(0, 1);
        }
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) {
            exponent.remove(0, 1);
        }
        text = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    return text;
}
}  // namespace

QString floatToText(double x) {
    // A ledger of a million lines holds a few thousand distinct amounts: each
    // one's text is made once and shared. Direct-mapped on the value's bits.
    struct Entry {
        quint64 bits = 0;
        QString text;
    };
    static thread_local std::array<Entry, 4096> recent;
    quint64 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    Entry& e = recent[(bits ^ (bits >> 29) ^ (bits >> 47)) & (recent.size() - 1)];
    // An untouched slot has bits 0, the bits of 0.0 too, but null text: the null check gives 0.0
    // its text instead of the empty one.
    if (e.text.isNull() || e.bits != bits) {
        e.bits = bits;
        e.text = floatToTextUncached(x);
    }
    return e.text;
}

namespace {
// The text of an amount met lately on this thread, made by make() when not.
template <typename Text, typename Make>
const Text& recentAmountText(Money amount, Make make) {
    struct Entry {
        qint64 units = 0;
        bool made = false;
        Text text;
    };
    static thread_local std::array<Entry, 4096> recent;
    // Amounts are mostly whole fen (multiples of 100 units): a multiplicative
    // hash spreads them over every slot.
    const quint64 slot = (quint64(amount.units()) * 0x9E3779B97F4A7C15ull) >> 52;
    // Shifting the 64-bit product right by 52 leaves its top 12 bits, a slot from 0 to 4095.
    Entry& e = recent[slot];
    if (!e.made || e.units != amount.units()) {
        e.units = amount.units();
        e.text = make();
        e.made = true;
    }
    return e.text;
}
}  // namespace

QString moneyText(Money amount) {
    return recentAmountText<QString>(amount, [&] { return amount.text(); });
}

std::string_view moneyBytes(Money amount) {
    // The view points into this thread's slot, which a later amount hashing to the same slot
    // overwrites.
    return recentAmountText<std::string>(amount, [&] {
        char bytes[Money::kMaxTextLength];
        return std::string(bytes, size_t(amount.writeText(bytes)));
    });
}

QString dateTimeToText(const QDateTime& t) {
    if (!t.isValid()) {
        return QString();
    }
    const QTime time = t.time();
    // Only hour, minute and second are checked, so midnight with milliseconds still shows as the
    // date alone.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) {
        return dateToText(t.date());
    }
    return dateToText(t.date()) + QLatin1Char(' ') + timeToText(time);
}

QString dateToText(const QDate& d) {
    return d.isValid() ? d.toString(localeFormats().shortDate) : QString();
}

QString timeToText(const QTime& t) { return t.isValid() ? t.toString(localeFormats().time) : QString(); }

QString padZeros(const QString& text, int width) {
    // Text as long as width or longer comes back whole, never cut.
    if (text.size() >= width) {
        return text;
    }
    return QString(width - text.size(), QLatin1Char('0')) + text;
}

bool isDigitsOnly(const QString& text) {
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}


}  // namespace velstra
