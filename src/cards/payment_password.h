#pragma once
// A card's payment password: replaced on the change screen.

#include "core/db_session.h"

#include <QString>

namespace velstra {

// The operator who may see a card's payment password.
inline const QString kSystemAdministrator = QStringLiteral("0001");
// Payment passwords are at most 6 characters.
inline constexpr int kPaymentPasswordMaxLength = 6;

enum class PaymentPasswordChange { Changed, NotIssued };

// Stores the new password of the card of that (padded) number as typed.
PaymentPasswordChange changePaymentPassword(DbSession& dm, const QString& number,
                                            const QString& password);

}  // namespace velstra
