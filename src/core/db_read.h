#pragma once
// Reading a whole database while workstations keep writing to it: one read-only
// transaction that sees a single moment, and forward-only result sets that are
// read row by row and never held in memory as a whole.

#include "core/db_session.h"

#include <QSqlQuery>

namespace velstra {

// Opens a read transaction whose reads all see the same committed state:
// SQLite's snapshot of its first read, PostgreSQL's repeatable read, SQL Server's
// snapshot isolation (serializable where the database does not allow snapshots).
// Ended (rolled back, it writes nothing) when the guard goes.
class ReadSnapshot {
public:
    explicit ReadSnapshot(DbSession& dm);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    DbSession& m_dm;
};

// Runs a statement with a result set, forward only; throws DbError on failure.
QSqlQuery selectRows(DbSession& dm, const QString& sql);

// The first column of the first row of a statement, or a null value when it has no row.
QVariant selectValue(DbSession& dm, const QString& sql);

}  // namespace velstra
