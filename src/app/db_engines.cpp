#include "app/db_engines.h"

#include "app/db_read.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimeZone>
#include <sqlite3.h>

namespace velstra {

namespace {

const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

// getdate() for SQLite: the local date-time in the stored text form.
void sqliteGetdate(sqlite3_context* context, int, sqlite3_value**) {
    const QByteArray now =
        QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimeFormat)).toLatin1();
    sqlite3_result_text(context, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

// Runs a statement that takes a named lock.
QSqlError runLock(QSqlDatabase db, const QString& sql, const QString& name) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        return q.lastError();
    }
    q.bindValue(QStringLiteral(":a"), name);
    return q.exec() ? QSqlError() : q.lastError();
}

class SqliteDialect : public EngineDialect {
public:
    QSqlDatabase addConnection(const QString& name, const ConnectionSettings& s) const override {
        // The program never creates a database: a missing file is a wrong configuration.
        if (s.databaseName.isEmpty() || !QFileInfo(s.databaseName).isFile()) {
            throw DbError(QStringLiteral("数据库文件不存在：") + s.databaseName);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(s.databaseName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.lockTimeoutMs));
        return db;
    }

    void setUpSession(Tf_dm& dm, const ConnectionSettings&) const override {
        const QVariant handle = dm.database().driver()->handle();
        sqlite3* raw = handle.isValid() ? *static_cast<sqlite3* const*>(handle.data()) : nullptr;
        if (raw) {
            sqlite3_create_function(raw, "getdate", 0, SQLITE_UTF8, nullptr, &sqliteGetdate,
                                    nullptr, nullptr);
        }
    }

    // The driver's own BEGIN is deferred: two sessions that read and then write
    // would fail at once instead of waiting for each other. Every transaction
    // of the program writes, so it starts as the database's writer.
    QSqlError beginTransaction(QSqlDatabase db) const override {
        QSqlQuery begin(db);
        return begin.exec(QStringLiteral("begin immediate")) ? QSqlError() : begin.lastError();
    }

    // The transaction holds the database's write lock from its start.
    QSqlError lockUntilCommit(QSqlDatabase, const QString&) const override { return QSqlError(); }

    bool isLockTimeout(const QSqlError& e) const override {
        const QString code = e.nativeErrorCode();
        return code == QLatin1String("5") || code == QLatin1String("6") ||
               e.databaseText().contains(QLatin1String("database is locked"));
    }
};

class PostgresDialect : public EngineDialect {
public:
    QSqlDatabase addConnection(const QString& name, const ConnectionSettings& s) const override {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The driver quotes each value of its connection info itself.
        db.setHostName(s.dataSource);
        if (!s.port.trimmed().isEmpty()) {
            db.setPort(s.port.trimmed().toInt());
        }
        db.setDatabaseName(s.databaseName);
        db.setUserName(s.userId);
        db.setPassword(s.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        return db;
    }

    void setUpSession(Tf_dm& dm, const ConnectionSettings& s) const override {
        // Date-times are stored as the workstation's local time; getdate() follows it.
        QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        static const QRegularExpression safeZone(QStringLiteral("^[A-Za-z0-9_+\\-/]+$"));
        if (zone.isEmpty() || !safeZone.match(zone).hasMatch()) {
            const int offset = QDateTime::currentDateTime().offsetFromUtc();
            zone = QString::number(offset / 3600.0);  // hours east of UTC
            dm.execDirect(QStringLiteral("set time zone ") + zone);
        } else {
            dm.execDirect(QStringLiteral("set time zone '") + zone + QLatin1Char('\''));
        }
        dm.execDirect(QStringLiteral("set datestyle to iso, ymd"));
        dm.execDirect(QStringLiteral("set lock_timeout = %1").arg(s.lockTimeoutMs));
    }

    QSqlError lockUntilCommit(QSqlDatabase db, const QString& name) const override {
        return runLock(db, QStringLiteral("select pg_advisory_xact_lock(hashtext(:a))"), name);
    }

    bool isLockTimeout(const QSqlError& e) const override {
        return e.nativeErrorCode() == QLatin1String("55P03") ||
               e.databaseText().contains(QLatin1String("lock timeout"));
    }

    void beginConsistentRead(Tf_dm& dm) const override {
        dm.beginTransaction();
        try {
            dm.execDirect(
                QStringLiteral("set transaction isolation level repeatable read, read only"));
        } catch (...) {
            dm.rollback();
            throw;
        }
    }
};

class SqlServerDialect : public EngineDialect {
public:
    QSqlDatabase addConnection(const QString& name, const ConnectionSettings& s) const override {
        const QString unpassable = odbcUnpassableField(s);
        if (!unpassable.isEmpty()) {
            throw DbError(QStringLiteral("“%1”中的“};”无法传给SQL Server驱动程序（FreeTDS），请修改。")
                              .arg(unpassable));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(odbcConnectionString(s));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
        return db;
    }

    void setUpSession(Tf_dm& dm, const ConnectionSettings& s) const override {
        dm.execDirect(QStringLiteral("SET LOCK_TIMEOUT %1").arg(s.lockTimeoutMs));
    }

    // An application lock; its own time-out follows the session's LOCK_TIMEOUT.
    QSqlError lockUntilCommit(QSqlDatabase db, const QString& name) const override {
        return runLock(db,
                       QStringLiteral("declare @r int; exec @r = sp_getapplock @Resource=:a, "
                                      "@LockMode='Exclusive', @LockOwner='Transaction'; "
                                      "if @r < 0 raiserror('Lock request time out', 16, 1)"),
                       name);
    }

    bool isLockTimeout(const QSqlError& e) const override {
        return e.nativeErrorCode().contains(QLatin1String("1222")) ||
               e.databaseText().contains(QLatin1String("Lock request time out"));
    }

    // Snapshot isolation reads without taking locks that would hold the tills
    // up; a database that does not allow it gets a serializable read instead,
    // which is consistent as well but makes writers wait until it ends.
    void beginConsistentRead(Tf_dm& dm) const override {
        const QVariant state = selectValue(
            dm, QStringLiteral("select snapshot_isolation_state from sys.databases "
                               "where name = db_name()"));
        dm.execDirect(state.toInt() == 1
                          ? QStringLiteral("set transaction isolation level snapshot")
                          : QStringLiteral("set transaction isolation level serializable"));
        dm.beginTransaction();
    }

    void endConsistentRead(Tf_dm& dm) const override {
        dm.rollback();
        try {
            dm.execDirect(QStringLiteral("set transaction isolation level read committed"));
        } catch (const DbError&) {
            // The connection is going away; the level goes with it.
        }
    }
};

}  // namespace

const EngineDialect& dialectOf(Engine engine) {
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    static const SqlServerDialect sqlServer;
    switch (engine) {
        case Engine::SQLite:
            return sqlite;
        case Engine::PostgreSQL:
            return postgres;
        case Engine::SqlServer:
            break;
    }
    return sqlServer;
}

}  // namespace velstra
