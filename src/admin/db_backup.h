#pragma once
// A backup of the embedded database taken while workstations keep using it.

#include "core/db_session.h"

namespace velstra {

// Copies the connected SQLite database into the file `path` with SQLite's online
// backup, which sees one committed state even while another connection writes.
// The copy is written beside `path` and renamed into place only once it is
// complete and passes SQLite's quick check, so a failed backup leaves no file
// that looks like one. Refuses an existing `path` unless `replace` is true.
// Throws DbError.
void backupSqliteDatabase(DbSession& dm, const QString& path, bool replace);

// The same from the database file itself, through a connection of its own that
// only reads: for a copy taken on another thread while the program works on.
// A writer holding the file just then is waited for up to busyTimeoutMs.
void backupSqliteFile(const QString& databaseFile, const QString& path, bool replace,
                      int busyTimeoutMs = 10000);

}  // namespace velstra
