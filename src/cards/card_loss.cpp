#include "cards/card_loss.h"

#include "cards/card_issue.h"

namespace velstra {

CardStateChange setCardState(DbSession& dm, const QString& number, const QString& state) {
    if (!cardIssued(dm, number)) {
        return CardStateChange::NotIssued;
    }
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral("update huiyjibxinx set kazhtaidaim=:a where bianh=:b"));
    q.bindText(QStringLiteral("a"), state);
    q.bindText(QStringLiteral("b"), number);
    // Moved to another number since the test above: nothing was blocked.
    if (q.exec() == 0) {
        return CardStateChange::NotIssued;
    }
    return CardStateChange::Changed;
}

}  // namespace velstra
