#pragma once
// The shared settings of table sys: read at login, written one key at a time.

#include "core/db_session.h"
#include "core/session_values.h"

#include <QStringList>

namespace velstra {

// The eleven keys in the order login reads them.
const QStringList& settingsKeys();

// Value of one key; the empty text when its row is missing.
QString readSetting(DbSession& dm, const QString& key);

// Updates an existing row; a missing row is left missing and no error is raised.
void writeSetting(DbSession& dm, const QString& key, const QString& value);

// Reads the eleven keys into the session values of the same names, together
// in one round trip where the engine can.
void loadSettings(DbSession& dm, SessionValues& session);

// The same reads to go in a batch with others (DbSession::runBatch), and their
// answers, from the one at first on, taken into the session values.
std::vector<BatchStatement> settingsStatements();
void takeSettings(const std::vector<BatchAnswer>& answers, size_t first, SessionValues& session);

}  // namespace velstra
