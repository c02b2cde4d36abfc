#pragma once
// Checking a card's payment password at the till.

#include "core/db_session.h"
#include "cards/card_issue.h"

#include <QString>

namespace velstra {

enum class PaymentPasswordCheck { Correct, Wrong };

// Reads the card again and compares its payment password with the typed text,
// exactly (case-sensitive, nothing trimmed). On Correct, card holds the card
// row. A number that no longer names a card is Wrong.
PaymentPasswordCheck checkPaymentPassword(DbSession& dm, const QString& cardNumber,
                                          const QString& typed, CardRecord* card);

}  // namespace velstra
