#pragma once
// Card recharge: the recharge and bonus ledger rows and the card's new balance,
// written together. The balance written is the card's balance at that moment
// plus the two amounts, so a sale booked on another workstation since the card
// was looked up is kept.

#include "core/db_session.h"
#include "cards/card_issue.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velstra {

struct Recharge {
    QString number;
    Money amount;  // cze
    Money bonus;   // zse
    QString operatorCode;
    QDateTime now;
};

// The balances the recharge found and wrote.
struct RechargeBalances {
    Money previous;
    Money next;
};

// The new balance shown on the screen and written: previous + amount + bonus.
inline Money rechargedBalance(Money previous, Money amount, Money bonus) {
    return previous + amount + bonus;
}

// Writes the two ledger rows and the new balance in one transaction, the card's
// row locked from before its balance is read. Nothing when the card is gone
// (moved to another number since it was looked up).
std::optional<RechargeBalances> rechargeCard(DbSession& dm, const Recharge& recharge);

// What the recharge receipt prints: the card as it was looked up and shown, the
// balances actually written.
RechargeText rechargeText(const CardRecord& card, const Recharge& recharge,
                          const RechargeBalances& balances);

}  // namespace velstra
