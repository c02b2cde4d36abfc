#pragma once
// Cards the benchmarks sell on: issued by the program's own card issue, with a
// fixed payment password, by operator 0001.

#include "cards/card_issue.h"

namespace velstra::bench {

// Issues the card unless it is there already (AlreadyIssued on a second run).
inline void issueCard(DbSession& dm, const QString& number, const QString& name, Money deposit,
                      const QDateTime& now) {
    NewCard c;
    c.number = number;
    c.name = name;
    c.deposit = deposit;
    c.paymentPassword = QStringLiteral("580247");
    c.operatorCode = QStringLiteral("0001");
    c.now = now;
    velstra::issueCard(dm, c);
}

}  // namespace velstra::bench
