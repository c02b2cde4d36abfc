#include "cards/payment_password_check.h"

namespace velstra {

PaymentPasswordCheck checkPaymentPassword(Tf_dm& dm, const QString& cardNumber,
                                          const QString& typed, TillCard* card) {
    Statement& q = dm.ADOQuery1;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), cardNumber);
    q.open();
    if (q.isEmpty() || q.text(QStringLiteral("zhifmim")) != typed) {
        q.close();
        return PaymentPasswordCheck::Wrong;
    }
    *card = readTillCard(q);
    q.close();
    return PaymentPasswordCheck::Correct;
}

}  // namespace velstra
