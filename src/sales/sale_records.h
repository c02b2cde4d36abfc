#pragma once
// What every write of a sale shares: a serial number no other sale carries and
// the lines' binding. The card row and its lock are the card book's.

#include "cards/card_book.h"
#include "core/db_session.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QString>

namespace velstra {

// Inside a transaction: the serial number a sale is to be written under. The
// serial wanted when no card sale or cash sale carries it yet; otherwise the
// second after the latest serial carried from the wanted one on, of the same
// twelve-digit form yyMMddHHmmss. Holds the serial lock until the transaction
// ends, so that two workstations never take the same serial.
QString claimSerialNumber(DbSession& dm, const QString& wanted);

// The same claim in a batch with other statements (DbSession::runBatch): the
// serial lock and the reads it starts with; claimedSerial then takes their
// answers (the batch's last ones) and gives the serial, reading further, with
// the lock held, only when the second after the latest serial has no
// twelve-digit form.
std::vector<BatchStatement> serialClaimStatements(DbSession& dm, const QString& wanted);
QString claimedSerial(DbSession& dm, const QString& wanted, const std::vector<BatchAnswer>& answers);

// The same claim made by the server, for a sale sent whole in one batch on
// PostgreSQL (DbSession::runBatchAndCommit), after the change of the card's
// row (cardChangeStatements): the serial lock and one statement that leaves
// the serial where the sale's rows take it (SaleRowsFrom::Server) and answers
// it (liushh). That statement fails, and the batch stops there, when the
// card's row was not changed, or when the serial takes more than claimedSerial's
// two first reads (the second after the latest has no twelve-digit form):
// nothing is written then, and the sale is to be sent again the other way.
std::vector<BatchStatement> serialClaimOnServerStatements(DbSession& dm, const QString& wanted,
                                                         const QString& cardNumber);

// The serial one second after serial; a serial that is no date-time counts up
// as a twelve-digit number.
QString nextSerialNumber(const QString& serial);

// Text to whole number as the till's fields hold them; text that is no number counts as 0.
qint64 fieldInteger(const QString& text);


}  // namespace velstra
