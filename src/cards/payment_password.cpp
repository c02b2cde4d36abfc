#include "cards/payment_password.h"

namespace velstra {

PaymentPasswordChange changePaymentPassword(DbSession& dm, const QString& number,
                                            const QString& password) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("update huiyjibxinx set zhifmim=:a where bianh=:b"));
    q.bindText(QStringLiteral("a"), password);
    q.bindText(QStringLiteral("b"), number);
    // The card was moved to another number since it was looked up.
    return q.exec() == 0 ? PaymentPasswordChange::NotIssued : PaymentPasswordChange::Changed;
}

}  // namespace velstra
