#pragma once
// Card recharge: the recharge and bonus ledger rows and the card's new balance,
// written together. The balance written is the card's balance at that moment
// plus the two amounts, so a sale booked on another workstation since the card
// was looked up is kept.

#include "app/db_session.h"
#include "cards/card_issue.h"
#include "sales/printouts.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velstra {

struct Recharge {
    QString number;
    double amount = 0;  // cze
    double bonus = 0;   // zse
    QString operatorCode;
    QDateTime now;
};

// The balances the recharge found and wrote.
struct RechargeBalances {
    double previous = 0;
    double next = 0;
};

// The new balance shown on the screen and written: previous + amount + bonus.
inline double rechargedBalance(double previous, double amount, double bonus) {
    return previous + amount + bonus;
}

// Writes the two ledger rows and the new balance in one transaction, the card's
// row locked from before its balance is read. Nothing when the card is gone
// (moved to another number since it was looked up).
std::optional<RechargeBalances> rechargeCard(Tf_dm& dm, const Recharge& recharge);

// What the recharge receipt prints: the card as it was looked up and shown, the
// balances actually written.
RechargeText rechargeText(const CardRecord& card, const Recharge& recharge,
                          const RechargeBalances& balances);

}  // namespace velstra
