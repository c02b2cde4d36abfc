#pragma once
// The till's sale in progress, without the screen: the member card a sale is
// for, the basket lines as the till shows them, the running total and the
// points the sale would earn. Every amount is kept as the text the till shows
// and read back from it for the next step, so the figures are the ones on screen.

#include "core/db_session.h"
#include "core/session_values.h"
#include "cards/card_issue.h"
#include "devices/printouts.h"

#include <QList>
#include <QString>

namespace velstra {

// The name of a self-service amount line (its code is kSelfServiceItemCode).
inline const QString kSelfServiceItemName = QStringLiteral("自助消费");

enum class TillCardLookup { Found, NotIssued, Lost };

// Looks up a card under an already padded number. A card whose state is
// "挂失卡" is reported Lost; card is filled in both Found and Lost.
TillCardLookup lookupTillCard(DbSession& dm, const QString& cardNumber, CardRecord* card);

// "该会员生日是03月15日" for a birthday of "0315"; empty without one.
QString birthdayNotice(const QString& hysr);

// The till's text-to-number reading of a whole number: text that is not one reads as 0.
qint64 tillInteger(const QString& text);

// The points a sale of this total earns: the total rounded half up, times jfdh
// (jfdhfs "0") or integer-divided by jfdh (jfdhfs "1"), when jfsn is "1".
// Otherwise, and for any other method, current comes back unchanged. A rate that
// is not a whole number, a division by a rate of 0 and a product beyond 64 bits
// give "0".
QString pointsPreview(Money total, const SessionValues& session, const QString& current);

// The basket of the till with its total (消费小计) and points preview (本次积分).
// Row operations whose precondition fails change nothing and return false.
class TillBasket {
public:
    // The rule is read from session at every change, so session must outlive the basket.
    explicit TillBasket(const SessionValues& session) : m_session(session) {}
    explicit TillBasket(SessionValues&&) = delete;

    const QList<BasketLineText>& lines() const { return m_lines; }
    int size() const { return static_cast<int>(m_lines.size()); }
    const QString& total() const { return m_total; }
    Money totalValue() const { return m_totalValue; }
    const QString& earnedPoints() const { return m_earnedPoints; }

    // An empty basket, total "0.00" and preview "0": a till just shown or cancelled.
    void reset();
    // Appends a line at quantity 1 and discount 1.
    void addLine(const QString& code, const QString& name, const QString& priceText);
    bool quantityPlus(int row);
    // Nothing when the quantity is 1 or less.
    bool quantityMinus(int row);
    // More discount by step percentage points; nothing when the discount is 0 or less.
    bool discountPlus(int row, int step);
    // Less discount by step percentage points; nothing when the discount is 1 or more.
    bool discountMinus(int row, int step);
    bool deleteLine(int row);
    // Empties the basket; total "0.00", preview recomputed.
    void deleteAll();

private:
    bool valid(int row) const { return row >= 0 && row < m_lines.size(); }
    // The total and the preview again from the lines.
    void recalculate();
    // A line's discount moved by delta percentage points, and its price after it.
    void setPercent(BasketLineText& line, qint64 percent);

    const SessionValues& m_session;
    QList<BasketLineText> m_lines;
    Money m_totalValue;
    QString m_total = QStringLiteral("0.00");
    QString m_earnedPoints = QStringLiteral("0");
};

}  // namespace velstra
