#pragma once
// Card settlement: the till's basket paid from the member card's balance. The
// sale header, one row per basket line, the points rows and the card's new
// balance and points are written in one transaction, from the card's current
// row; then come the printouts and the SMS notice, built from what was written.
// A card that does not cover the sale may be recharged by the difference, taken
// in cash, in the same transaction (差额现金补足).

#include "core/db_session.h"
#include "core/session_values.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velstra {

// 差额现金补足: the card pays what it holds and cash pays the rest. Offered
// after a refusal for want of balance, against the balance the card then held;
// the cash dialog took the difference (its due) from the customer.
struct CashTopUp {
    Money balanceOffered;
    CashPayment cash;
};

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
    // When the link broke before an earlier press of "储值卡结算" for this same
    // sale was answered and it could not be found out whether it was
    // recorded: the time it carried, and the serial it was written under
    // (empty when the serial was to be taken by the server and its answer
    // never came). That sale is looked up first.
    QString unconfirmedSerial;
    QDateTime unconfirmedAt;
    // When the difference was taken in cash: the card is recharged by it (a
    // 充值 row of the difference and a 充值赠送 row of 0, the sale's operator
    // and time) and then pays the whole sale, in the sale's transaction.
    std::optional<CashTopUp> topUp;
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
    // The card's balance moved between the offer to take the difference in cash
    // and the cash: nothing written, the cash goes back to the customer.
    BalanceChanged,
    // The operator did not take the difference in cash (answered No or closed
    // the cash dialog): nothing written, nothing more said.
    Declined,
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
    // With the difference taken in cash: the balance the offer was made
    // against, and the cash (its due recharged onto the card before the sale).
    std::optional<CashTopUp> topUp;

    // What the card was recharged by for this sale; 0 without cash.
    Money recharged() const { return topUp ? topUp->cash.due : Money(); }
    bool recorded() const { return outcome == CardSaleOutcome::Recorded; }
    // The till starts over: the sale is in the books.
    bool inBooks() const {
        return outcome == CardSaleOutcome::Recorded || outcome == CardSaleOutcome::RecordedEarlier;
    }
    QString message() const;
};

// Checks the sale and records it, all writes in one transaction; on a refusal
// nothing is written. A failing statement throws DbError and leaves no trace.
// With a top-up the card's row, locked, must still hold the balance offered
// (else BalanceChanged), and the recharge and the sale are written together,
// leaving the card at its balance plus the difference minus the total: 0.
CardSettlement settleCardSale(DbSession& dm, const CardSale& sale);

// Whether the operator may take a card sale's difference in cash: it takes
// both 营业收款 (0106) and 卡充值 (0102), read from the operator's rows now.
bool mayTakeDifferenceInCash(DbSession& dm, const QString& operatorCode);

// What the card lacks for the sale: the refused settlement's total minus the
// balance it found.
Money differenceToTake(const CardSettlement& refused);

// The question after a refusal for want of balance, every amount to the fen:
// 卡余额不足：卡内余额30.00元，本次消费50.00元，还差20.00元。
// 是否用现金补足差额？
QString differenceQuestion(const CardSettlement& refused);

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
