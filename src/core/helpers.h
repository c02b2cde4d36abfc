#pragma once
// Helpers shared by every screen: serial numbers, rounding, the program's own
// number and date-time text forms, and the zero padding of codes and card numbers.

#include "core/money.h"

#include <QDateTime>
#include <QString>
#include <string_view>

namespace velstra {

// The program's date-time text forms. They are the program's own and never
// change the platform locale.
struct LocaleFormats {
    QString shortDate = QStringLiteral("yyyy-MM-dd");
    QString longDate = QStringLiteral("yyyy'年'M'月 'd'日'");
    QString time = QStringLiteral("HH:mm:ss");
};

// Installs the date-time forms the program uses from now on.
void SetLocaleFormats();
const LocaleFormats& localeFormats();

// Twelve digits yyMMddHHmmss; fractions of a second are cut off.
QString MakeLiushh(const QDateTime& t);

// Integer part plus one when the fraction is at least 0.5 (negative fractions
// never add), of an exact amount: a total of 2.5 gives 3 whatever order its
// lines were added in.
qint64 RoundHalfUp(Money x);

// General float-to-text: shortest form, at most 15 significant digits, no trailing zeros.
QString floatToText(double x);

// An amount's shortest text (Money::text()), shared between calls: a ledger of
// a million lines holds a few thousand distinct amounts, each made into text once.
QString moneyText(Money amount);
// The same text as UTF-8, for a list that keeps its cells so; valid until the
// next call on this thread.
std::string_view moneyBytes(Money amount);

// "yyyy-MM-dd HH:mm:ss", or the date alone when the time of day is 00:00:00.
QString dateTimeToText(const QDateTime& t);
QString dateToText(const QDate& d);
QString timeToText(const QTime& t);

// Puts "0" in front of text until it is width characters long.
QString padZeros(const QString& text, int width);
inline QString padCode(const QString& text) { return padZeros(text, 4); }
inline QString padCardNumber(const QString& text) { return padZeros(text, 10); }

// True when text holds only the digits 0-9 (the empty text included).
bool isDigitsOnly(const QString& text);

}  // namespace velstra
