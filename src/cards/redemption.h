#pragma once
// Points redemption: points taken off a member's points balance and the
// redemption recorded, together. The balance written is the card's points
// balance at that moment minus the points, so points a sale earned on another
// workstation since the member was selected are kept.

#include "core/db_session.h"

#include <QDateTime>
#include <QString>

namespace velstra {

struct Redemption {
    QString number;
    qint64 points = 0;  // dhjf
    QString remark;     // beiz
    QString operatorCode;
    QDateTime now;
};

enum class RedemptionOutcome {
    Redeemed,
    NotEnoughPoints,  // the balance in the database is below the points
    CardGone,         // moved to another number since it was selected
};

struct RedemptionResult {
    RedemptionOutcome outcome = RedemptionOutcome::CardGone;
    qint64 balance = 0;  // the points balance after the redemption, when redeemed
};

// Locks the card's row, reads its points balance, and writes the new balance
// and the redemption row in one transaction; writes nothing unless redeemed.
RedemptionResult redeemPoints(DbSession& dm, const Redemption& redemption);

}  // namespace velstra
