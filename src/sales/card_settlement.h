#pragma once
// Card settlement: the till's basket paid from the member card's balance. The
// sale header, one row per basket line, the points rows and the card's new
// balance and points are written in one transaction, from the card's current
// row; then come the printouts and the SMS notice, built from what was written.

#include "core/db_session.h"
#include "core/session_values.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velstra {

// The till's fields when "储值卡结算" is pressed, as the till shows them.
struct CardSale {
    QString lookedUpCard;  // the number whose lookup filled the card panel
    QString cardNumber;    // Edit3 now
    QList<BasketLineText> basket;  // ListView1, in basket order
    QString total;          // Edit2
    QString earnedPoints;   // Edit10
    QString giftPoints;     // Edit11; empty counts as 0
    QString serialNumber;   // Edit1
    QString operatorCode;   // czydm
    QDateTime now;          // the program's clock
    // The serial an earlier press of "储值卡结算" for this same sale was written
    // under, when the link broke before its commit was answered and it could
    // not be found out whether it was recorded, and the time it carried: that
    // is looked up first.
    QString unconfirmedSerial;
    QDateTime unconfirmedAt;
};

// The sale as the till shows it (TillScreen::saleText()) and the number of the
// card its panel was filled from (empty when none).
CardSale cardSaleOf(const TillSaleText& till, const QString& lookedUpCard,
                    const QString& operatorCode, const QDateTime& now);

enum class CardSaleOutcome {
    Recorded,
    NoCard,               // "请先刷卡": no number, or not the card that was looked up
    ZeroTotal,            // "消费额为零，不能结帐": nothing in the basket, or lines adding to 0
    CardNotIssued,        // "此卡未发行": the card left the database since its lookup
    CardLost,             // "挂失卡不能消费": reported lost since its lookup
    InsufficientBalance,  // "卡余额不足，请充值"
    Failed,               // a statement failed and its error was shown; nothing written
    // The link broke after the commit went out and no connection could be made
    // to look the sale up: it may be recorded. Not to be settled blindly again.
    Unconfirmed,
    // The earlier press whose outcome was unknown had recorded the sale: nothing
    // more is written.
    RecordedEarlier,
};

// What the operator is told: the refusal, or "消费成功" (nothing after a failure).
QString cardSaleMessage(CardSaleOutcome outcome);

// What a settlement wrote; the values before come from the card's row as the
// transaction found it.
struct CardSettlement {
    CardSaleOutcome outcome = CardSaleOutcome::Recorded;
    QString serialNumber;  // the serial the rows carry (the till's, or the next free one)
    QString cardNumber;
    QString memberName;
    QString phone;
    Money total;
    Money balanceBefore;
    Money balanceAfter;  // kaye and ye
    qint64 earnedPoints = 0;
    qint64 giftPoints = 0;
    qint64 pointsBefore = 0;
    qint64 pointsAfter = 0;  // jfye

    bool recorded() const { return outcome == CardSaleOutcome::Recorded; }
    // The till starts over: the sale is in the books.
    bool inBooks() const {
        return outcome == CardSaleOutcome::Recorded || outcome == CardSaleOutcome::RecordedEarlier;
    }
    QString message() const { return cardSaleMessage(outcome); }
};

// Checks the sale and records it, all writes in one transaction; on a refusal
// nothing is written. A failing statement throws DbError and leaves no trace.
CardSettlement settleCardSale(DbSession& dm, const CardSale& sale);

// The SMS notice to the member: 您尾号789会员卡14:03:22消费25元,卡余额75元.本次消费获得积分25,赠送积分0当前总积分125.谢谢!欢迎下次光临
QString saleNoticeText(const CardSale& sale, const CardSettlement& settlement);

// The till's sale as its printouts show it, with what was written: the serial
// used, the balance and points the card had and its new balance.
TillSaleText recordedSaleText(const CardSale& sale, const CardSettlement& settlement);

// Receipt, pickup tickets and goods labels of a recorded sale, by the switches
// xfdy, qhpdy and hwbqdy.
QList<Printout> cardSettlementPrintouts(const CardSale& sale, const CardSettlement& settlement,
                                        const SessionValues& session);

}  // namespace velstra
