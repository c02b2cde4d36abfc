#pragma once
// Cash sale: the till's basket paid in cash. The header and one row per basket
// line are written in one transaction under a serial no other sale carries.

#include "core/db_session.h"
#include "core/session_values.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace velstra {

struct CashSale {
    QString serialNumber;          // the till's Edit1
    QList<BasketLineText> basket;  // the till's ListView1, in basket order
    Money due;                     // ysje: the till's total, to the ten-thousandth
    Money tendered;                // skje
    QString operatorCode;          // czydm
    QDateTime now;
    // The serial of an earlier Enter for this same sale whose commit was never
    // answered and could not be looked up: that is looked up first.
    QString unconfirmedSerial;
    QDateTime unconfirmedAt;

    // Due, tendered and the change. The cashier asks for the due as shown, to the
    // fen rounded half up (9.4905 is asked as 9.49), so the change is tendered
    // minus that: taking exactly the amount shown gives a change of 0. The due
    // itself is recorded whole, as its lines add up; the part of a fen between
    // the two is not charged.
    Money dueAsShown() const { return due.roundedToFen(); }
    CashPayment payment() const { return CashPayment{due, tendered, tendered - dueAsShown()}; }
};

enum class CashSaleOutcome {
    Recorded,
    NothingDue,       // "应收金额不能小于等于零": also an empty basket
    NegativeChange,   // "找零金额不能小于零"
    // The link broke after the commit went out and the sale could not be looked
    // up: it may be recorded. Not to be recorded blindly again.
    Unconfirmed,
    // The earlier Enter whose outcome was unknown had recorded the sale.
    RecordedEarlier,
};

// The refusal, or "收款成功".
QString cashSaleMessage(CashSaleOutcome outcome);

struct CashSettlement {
    CashSaleOutcome outcome = CashSaleOutcome::Recorded;
    QString serialNumber;  // the serial the rows carry

    bool recorded() const { return outcome == CashSaleOutcome::Recorded; }
    bool inBooks() const {
        return outcome == CashSaleOutcome::Recorded || outcome == CashSaleOutcome::RecordedEarlier;
    }
    QString message() const { return cashSaleMessage(outcome); }
};

// Checks the amounts and records the sale; on a refusal nothing is written. A
// failing statement throws DbError and leaves no trace.
CashSettlement recordCashSale(DbSession& dm, const CashSale& sale);

// Cash receipt, pickup tickets and goods labels of a recorded sale, by the
// switches; total is the till's total as shown.
QList<Printout> cashSettlementPrintouts(const CashSale& sale, const CashSettlement& settlement,
                                        const QString& total, const SessionValues& session);

}  // namespace velstra
