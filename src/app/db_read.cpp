#include "app/db_read.h"

namespace velstra {

ReadSnapshot::ReadSnapshot(Tf_dm& dm) : m_dm(dm) {
    if (m_dm.engine() == Engine::SqlServer) {
        // Snapshot isolation reads without taking locks that would hold the tills
        // up; a database that does not allow it gets a serializable read instead,
        // which is consistent as well but makes writers wait until it ends.
        const QVariant state = selectValue(
            m_dm,
            QStringLiteral("select snapshot_isolation_state from sys.databases where name = db_name()"));
        m_dm.execDirect(state.toInt() == 1
                            ? QStringLiteral("set transaction isolation level snapshot")
                            : QStringLiteral("set transaction isolation level serializable"));
    }
    m_dm.beginTransaction();
    try {
        if (m_dm.engine() == Engine::PostgreSQL) {
            m_dm.execDirect(
                QStringLiteral("set transaction isolation level repeatable read, read only"));
        }
    } catch (...) {
        m_dm.rollback();
        throw;
    }
}

ReadSnapshot::~ReadSnapshot() {
    m_dm.rollback();
    if (m_dm.engine() == Engine::SqlServer) {
        try {
            m_dm.execDirect(QStringLiteral("set transaction isolation level read committed"));
        } catch (const DbError&) {
            // The connection is going away; the level dies with it.
        }
    }
}

QSqlQuery selectRows(Tf_dm& dm, const QString& sql) {
    QSqlQuery query(dm.database());
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        throw DbError(errorText(query.lastError()));
    }
    return query;
}

QVariant selectValue(Tf_dm& dm, const QString& sql) {
    QSqlQuery query = selectRows(dm, sql);
    return query.next() ? query.value(0) : QVariant();
}

}  // namespace velstra
