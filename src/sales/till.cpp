#include "sales/till.h"

#include "app/helpers.h"

#include <cmath>

namespace velstra {

namespace {

bool parseInteger(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

TillCardLookup lookupTillCard(Tf_dm& dm, const QString& cardNumber, CardRecord* card) {
    const std::optional<CardRecord> found = findCard(dm, cardNumber);
    if (!found) {
        return TillCardLookup::NotIssued;
    }
    *card = *found;
    return card->state == kLostCard ? TillCardLookup::Lost : TillCardLookup::Found;
}

QString birthdayNotice(const QString& hysr) {
    return QStringLiteral("该会员生日是") + hysr.mid(0, 2) + QStringLiteral("月") + hysr.mid(2, 2) +
           QStringLiteral("日");
}

double tillAmount(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

qint64 tillInteger(const QString& text) {
    qint64 value = 0;
    return parseInteger(text, &value) ? value : 0;
}

QString pointsPreview(const QString& totalText, const SessionValues& session,
                      const QString& current) {
    if (!isOn(session.jfsn)) {
        return current;
    }
    const bool byAmount = session.jfdhfs == QLatin1String("0");
    const bool byPoints = session.jfdhfs == QLatin1String("1");
    if (!byAmount && !byPoints) {
        return current;
    }
    const double total = tillAmount(totalText);
    qint64 rate = 0;
    // Beyond 2^62 the rounded total no longer fits the 64-bit arithmetic.
    if (!parseInteger(session.jfdh, &rate) || !std::isfinite(total) || std::fabs(total) > 4.0e18) {
        return QStringLiteral("0");
    }
    const qint64 rounded = RoundHalfUp(total);
    if (byAmount) {
        qint64 points = 0;
        if (__builtin_mul_overflow(rounded, rate, &points)) {
            return QStringLiteral("0");
        }
        return QString::number(points);
    }
    if (rate == 0) {
        return QStringLiteral("0");
    }
    return QString::number(rounded / rate);
}

void TillBasket::reset() {
    m_lines.clear();
    m_total = QStringLiteral("0.00");
    m_earnedPoints = QStringLiteral("0");
}

void TillBasket::setTotal(const QString& total) {
    m_total = total;
    m_earnedPoints = pointsPreview(m_total, m_session, m_earnedPoints);
}

void TillBasket::addToTotal(double amount) {
    setTotal(floatToText(tillAmount(m_total) + amount));
}

void TillBasket::addLine(const QString& code, const QString& name, const QString& priceText) {
    m_lines.append({code, name, priceText, QStringLiteral("1"), QStringLiteral("1"), priceText});
    addToTotal(tillAmount(priceText));
}

bool TillBasket::quantityPlus(int row) {
    if (!valid(row)) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    line.quantity = QString::number(tillInteger(line.quantity) + 1);
    addToTotal(tillAmount(line.unitPrice) * tillAmount(line.discount));
    return true;
}

bool TillBasket::quantityMinus(int row) {
    if (!valid(row) || tillInteger(m_lines[row].quantity) <= 1) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    line.quantity = QString::number(tillInteger(line.quantity) - 1);
    addToTotal(-(tillAmount(line.unitPrice) * tillAmount(line.discount)));
    return true;
}

bool TillBasket::discountPlus(int row, int step) {
    if (!valid(row) || tillAmount(m_lines[row].discount) <= 0) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    const double stepFactor = step / 100.0;
    const double price = tillAmount(line.unitPrice);
    line.discount = floatToText(tillAmount(line.discount) - stepFactor);
    line.discountedPrice = floatToText(price * tillAmount(line.discount));
    addToTotal(-(stepFactor * (price * tillInteger(line.quantity))));
    return true;
}

bool TillBasket::discountMinus(int row, int step) {
    if (!valid(row) || tillAmount(m_lines[row].discount) >= 1) {
        return false;
    }
    BasketLineText& line = m_lines[row];
    const double stepFactor = step / 100.0;
    const double price = tillAmount(line.unitPrice);
    line.discount = floatToText(tillAmount(line.discount) + stepFactor);
    line.discountedPrice = floatToText(price * tillAmount(line.discount));
    addToTotal(stepFactor * (price * tillInteger(line.quantity)));
    return true;
}

bool TillBasket::deleteLine(int row) {
    if (!valid(row)) {
        return false;
    }
    const BasketLineText& line = m_lines.at(row);
    addToTotal(-(tillAmount(line.discountedPrice) * tillInteger(line.quantity)));
    m_lines.removeAt(row);
    return true;
}

void TillBasket::deleteAll() {
    m_lines.clear();
    setTotal(QStringLiteral("0.00"));
}

}  // namespace velstra
