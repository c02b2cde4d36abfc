/*
 * Holds the till's sale logic apart from its screen: card lookup, the birthday notice, reading
 * whole numbers, the points preview and the basket. Each basket operation checks its row, edits
 * the line texts, and then calls recalculate, which derives the total text and the points preview
 * from the lines. The session values read by the preview are held by reference, so the points rule
 * follows any change to them.
 */
#include "sales/till.h"

#include "core/helpers.h"


namespace velstra {

namespace {

bool parseInteger(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

TillCardLookup lookupTillCard(DbSession& dm, const QString& cardNumber, CardRecord* card) {
    const std::optional<CardRecord> found = findCard(dm, cardNumber);
    if (!found) {
        return TillCardLookup::NotIssued;
    }
    *card = *found;
    // A lost card is still copied out, so the caller can show whose it is.
    return card->state == kLostCard ? TillCardLookup::Lost : TillCardLookup::Found;
}

QString birthdayNotice(const QString& hysr) {
    // A member without a birthday (or with one stored in no known form) gets no
    // notice, never "该会员生日是月日".
    if (hysr.size() != 4 || !isDigitsOnly(hysr)) {
        return QString();
    }
    // "0315" gives 该会员生日是03月15日.
    return QStringLiteral("该会员生日是") + hysr.mid(0, 2) + QStringLiteral("月") + hysr.mid(2, 2) +
           QStringLiteral("日");
}

qint64 tillInteger(const QString& text) {
    qint64 value = 0;
    return parseInteger(text, &value) ? value : 0;
}

QString pointsPreview(Money total, const SessionValues& session, const QString& current) {
    if (!isOn(session.jfsn)) {
        return current;
    }
    // jfdhfs "0" multiplies the total by the rate; "1" divides it by the rate.
    const bool byAmount = session.jfdhfs == QLatin1String("0");
    const bool byPoints = session.jfdhfs == QLatin1String("1");
    if (!byAmount && !byPoints) {
        return current;
    }
    qint64 rate = 0;
    if (!parseInteger(session.jfdh, &rate)) {
        return QStringLiteral("0");
    }
    const qint64 rounded = RoundHalfUp(total);
    if (byAmount) {
        qint64 points = 0;
        // A product beyond 64 bits gives "0" rather than a wrapped number.
        if (__builtin_mul_overflow(rounded, rate, &points)) {
            return QStringLiteral("0");
        }
        return QString::number(points);
    }
    if (rate == 0) {
        return QStringLiteral("0");
    }
    // Integer division drops the remainder: a total of 259 at a rate of 100 earns 2.
    return QString::number(rounded / rate);
}

void TillBasket::reset() {
    m_lines.clear();
    m_totalValue = Money();
    m_total = QStringLiteral("0.00");
    m_earnedPoints = QStringLiteral("0");
}

void TillBasket::recalculate() {
    m_totalValue = basketTotal(m_lines);
    // An emptied basket shows what a till just opened shows.
    m_total = m_lines.isEmpty() ? QStringLiteral("0.00") : m_totalValue.text();
    // The old preview is passed in, so it stays as it was while the points rule is off.
    m_earnedPoints = pointsPreview(m_totalValue, m_session, m_earnedPoints);
}

void TillBasket::setPercent(BasketLineText& line, qint64 percent) {
    // The percentage is written as an amount: 90 becomes a discount of 0.90 and a price at 90
    // percent of the unit price.
    line.discount = Money::fromUnits(percent * (Money::kUnitsPerYuan / 100)).text();
    line.discountedPrice = lineUnitPrice(line).atPercent(percent).text();
}

void TillBasket::addLine(const QString& code, const QString& name, const QString& priceText) {
    // The price as the program writes amounts, so that 5.50 and 5.5 are one price.
    const QString price = moneyFromText(priceText).text();
    m_lines.append({code, name, price, QStringLiteral("1"), QStringLiteral("1"), price});
    recalculate();
}

bool TillBasket::quantityPlus(int row) {
    if (!valid(row)) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    line.quantity = QString::number(tillInteger(line.quantity) + 1);
    recalculate();
    return true;
}

bool TillBasket::quantityMinus(int row) {
    // A line never goes below quantity 1 this way; deleteLine removes it instead.
    if (!valid(row) || tillInteger(m_lines[row].quantity) <= 1) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    line.quantity = QString::number(tillInteger(line.quantity) - 1);
    recalculate();
    return true;
}

bool TillBasket::discountPlus(int row, int step) {
    if (!valid(row) || linePercent(m_lines[row]) <= 0) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    // More discount means a lower percentage paid, so 90 with a step of 10 becomes 80.
    setPercent(line, linePercent(line) - step);
    recalculate();
    return true;
}

bool TillBasket::discountMinus(int row, int step) {
    if (!valid(row) || linePercent(m_lines[row]) >= 100) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    setPercent(line, linePercent(line) + step);
    recalculate();
    return true;
}

bool TillBasket::deleteLine(int row) {
    if (!valid(row)) {
        return false;
    }
    m_lines.removeAt(row);
    recalculate();
    return true;
}

void TillBasket::deleteAll() {
    m_lines.clear();
    recalculate();
}

}  // namespace velstra
