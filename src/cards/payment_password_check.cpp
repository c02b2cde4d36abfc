/*
 * Confirms a typed payment password against the card row as read now, and copies the row out only
 * on a match.
 */
#include "cards/payment_password_check.h"

namespace velstra {

PaymentPasswordCheck checkPaymentPassword(DbSession& dm, const QString& cardNumber,
                                          const QString& typed, CardRecord* card) {
    const std::optional<CardRecord> found = findCard(dm, cardNumber);
    // A missing card and a mismatch give the same answer.
    if (!found || found->paymentPassword != typed) {
        return PaymentPasswordCheck::Wrong;
    }
    *card = *found;
    return PaymentPasswordCheck::Correct;
}

}  // namespace velstra
