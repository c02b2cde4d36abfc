#pragma once
// Loss report and unlock: a card's state set to lost or back to normal.

#include "core/db_session.h"

#include <QString>

namespace velstra {

enum class CardStateChange { Changed, NotIssued };

// Sets the state of the card of that (padded) number, whatever it was before.
CardStateChange setCardState(DbSession& dm, const QString& number, const QString& state);

}  // namespace velstra
