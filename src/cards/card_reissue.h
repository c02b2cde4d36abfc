#pragma once
// Card reissue: a member moved from the old card number to a new one, with the
// deposit ledger and the card sales. Points, redemption and message rows keep
// the old number.

#include "core/db_session.h"

#include <QString>

namespace velstra {

enum class CardMove { Moved, OldNotFound, NewTaken };

// Renumbers the member row, its deposit rows, its sale headers and sale lines in
// one transaction. The new number is tested inside it, so a card issued under
// that number on another workstation meanwhile is not overwritten.
CardMove reissueCard(DbSession& dm, const QString& oldNumber, const QString& newNumber);

}  // namespace velstra
