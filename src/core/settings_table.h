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

// Reads the eleven keys into the session values of the same names.
void loadSettings(DbSession& dm, SessionValues& session);

}  // namespace velstra
