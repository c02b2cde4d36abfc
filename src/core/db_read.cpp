/*
 * Brackets reads in one consistent-read transaction chosen by the session's engine dialect, and
 * runs ad-hoc statements forward-only, turning driver failures into DbError.
 */
#include "core/db_read.h"

#include "core/db_engines.h"

namespace velstra {

ReadSnapshot::ReadSnapshot(DbSession& dm) : m_dm(dm) { dialectOf(m_dm.engine()).beginConsistentRead(m_dm); }

ReadSnapshot::~ReadSnapshot() { dialectOf(m_dm.engine()).endConsistentRead(m_dm); }

QSqlQuery selectRows(DbSession& dm, const QString& sql) {
    QSqlQuery query(dm.database());
    // Set before exec, so the driver need not keep rows already passed over.
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        throw DbError(errorText(query.lastError()));
    }
    return query;
}

QVariant selectValue(DbSession& dm, const QString& sql) {
    QSqlQuery query = selectRows(dm, sql);
    return query.next() ? query.value(0) : QVariant();
}

}  // namespace velstra
