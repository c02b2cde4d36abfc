/*
 * Provides one database session per engine, built on first use and kept in a process-wide map
 * until closeSharedSessions clears it. sharedSession prepares the database, either a fresh
 * PostgreSQL database or an empty SQLite file, and runs initDatabase once. DbTest::SetUp resets
 * that shared database before each test and builds an application context over it with a fixed
 * clock. TearDown waits for printing, rolls back any open transaction and closes the session's
 * primary, secondary and lookup members. The query helpers report failures to gtest rather than
 * throwing.
 */
#include "support/db_fixture.h"

#include "core/serial_worker.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <map>

namespace velstra::test {

namespace {

QString env(const char* name, const QString& fallback = QString()) {
    const QByteArray v = qgetenv(name);
    // An empty variable counts as unset, so the fallback applies both when it is missing and when
    // it is set to nothing.
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

QString testDatabaseName() {
    return env("VELSTRA_TEST_DATABASE", QStringLiteral("velstra_test"));
}

QTemporaryDir& sqliteFolder() {
    // Created on first call and removed when the process ends; every SQLite test path lies inside
    // it.
    static QTemporaryDir dir;
    return dir;
}

void createPostgresDatabase(const ConnectionSettings& target) {
    ConnectionSettings admin = target;
    // The admin connection goes to the postgres database, because PostgreSQL cannot drop or create
    // a database over a connection to that same database.
    admin.databaseName = QStringLiteral("postgres");
    DbSession server(QStringLiteral("velstra-test-admin"));
    server.open(admin);
    server.execDirect(QStringLiteral("drop database if exists ") + target.databaseName);
    server.execDirect(QStringLiteral("create database ") + target.databaseName +
                      QStringLiteral(" encoding 'UTF8' template template0"));
    server.close();
}

void execOrFail(DbSession& dm, const QString& sql) {
    QSqlQuery q(dm.database());
    if (!q.exec(sql)) {
        // Records a non-fatal failure and returns, so the test goes on after a bad statement.
        ADD_FAILURE() << "statement failed: " << sql.toStdString() << ": "
                      << q.lastError().text().toStdString();
    }
}

}  // namespace

ConnectionSettings testConnection(Engine engine) {
    ConnectionSettings s;
    s.engine = engine;
    if (engine == Engine::SQLite) {
        // With VELSTRA_TEST_DATABASE unset, this is velstra_test.db inside the temporary folder.
        s.databaseName = sqliteFolder().filePath(testDatabaseName() + QStringLiteral(".db"));
        return s;
    }
    // Host, port and password stay empty when unset; only the user has a default.
    s.dataSource = env("VELSTRA_PG_HOST");
    s.port = env("VELSTRA_PG_PORT");
    s.userId = env("VELSTRA_PG_USER", QStringLiteral("postgres"));
    s.password = env("VELSTRA_PG_PASSWORD");
    s.databaseName = testDatabaseName();
    return s;
}

namespace {
std::map<Engine, std::unique_ptr<DbSession>>& sessions() {
    static std::map<Engine, std::unique_ptr<DbSession>> open;
    return open;
}
}  // namespace

void closeSharedSessions() { sessions().clear(); }

DbSession& sharedSession(Engine engine) {
    // operator[] inserts an empty slot on first use; the slot is filled only after open and init
    // succeed, so a throw below leaves it empty and the next call tries again.
    auto& slot = sessions()[engine];
    if (slot) {
        return *slot;
    }
    const ConnectionSettings settings = testConnection(engine);
    if (engine == Engine::PostgreSQL) {
        // A set port is taken as the sign that the test script started a server.
        if (qgetenv("VELSTRA_PG_PORT").isEmpty()) {
            throw DbError(QStringLiteral(
                "PostgreSQL test server not configured: run the tests through scripts/test"));
        }
        createPostgresDatabase(settings);
    } else {
        // Removing and recreating the file leaves an empty SQLite database before the schema is
        // built.
        QFile::remove(settings.databaseName);
        QFile create(settings.databaseName);
        create.open(QIODevice::WriteOnly);
        create.close();
    }
    auto session =
        std::make_unique<DbSession>(QStringLiteral("velstra-test-") + engineName(engine));
    session->open(settings);
    // Default options here; SetUp later resets with grantAdminEveryPermission turned off.
    initDatabase(*session, InitOptions{});
    slot = std::move(session);
    return *slot;
}

void DbTest::SetUp() {
    try {
        m_dm = &sharedSession(GetParam());
        // Operator 0001 starts without permission rows, so that tests see only their own.
        InitOptions options;
        options.grantAdminEveryPermission = false;
        resetDatabase(*m_dm, options);
    } catch (const DbError& e) {
        // An unreachable database becomes a test failure instead of an uncaught exception.
        FAIL() << "test database unavailable: " << e.text().toStdString();
    }
    m_app = std::make_unique<AppContext>(*m_dm, configPath());
    m_app->session.DatabaseName = testDatabaseName();
    // A fixed clock makes every timestamp a test writes predictable.
    m_app->clock.setFixed(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    m_ctx = std::make_unique<ScreenContext>(ScreenContext{*m_app, messages, files});
}

void DbTest::TearDown() {
    // A screen's printing ends before its context goes: its message is told to it.
    EXPECT_TRUE(SerialWorker::waitAllIdle(60000)) << "printing did not end within a minute";
    if (m_dm) {
        // Without this, a test that stopped mid-transaction would leave it open for the next test
        // on the shared session.
        if (m_dm->inTransaction()) {
            m_dm->rollback();
        }
        m_dm->primary.close();
        m_dm->secondary.close();
        m_dm->lookup.close();
    }
}

// The file sits in this test's own temporary folder.
QString DbTest::configPath() const { return m_dir.filePath(QStringLiteral("confg.ini")); }

QString DbTest::scalar(const QString& sql) {
    QSqlQuery q(m_dm->database());
    if (!q.exec(sql)) {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << ": "
                      << q.lastError().text().toStdString();
        return QString();
    }
    // Only the first row is read; no row gives an empty string, which count turns into 0.
    return q.next() ? q.value(0).toString() : QString();
}

QStringList DbTest::column(const QString& sql) {
    QStringList values;
    QSqlQuery q(m_dm->database());
    if (!q.exec(sql)) {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << ": "
                      << q.lastError().text().toStdString();
        return values;
    }
    while (q.next()) {
        values << q.value(0).toString();
    }
    return values;
}

QString DbTest::insertionOrder() const {
    // cmin goes through text because PostgreSQL does not cast its command id straight to int.
    return engine() == Engine::SQLite ? QStringLiteral("rowid") : QStringLiteral("cmin::text::int");
}

RenamedColumn::RenamedColumn(DbSession& dm, QString table, QString column)
    : m_dm(dm), m_table(std::move(table)), m_column(std::move(column)) {
    // The destructor renames it back, so the column is restored when the object leaves scope.
    rename(m_column, m_column + QStringLiteral("_renamed"));
}

RenamedColumn::~RenamedColumn() { rename(m_column + QStringLiteral("_renamed"), m_column); }

void RenamedColumn::rename(const QString& from, const QString& to) {
    execOrFail(m_dm,
               QStringLiteral("alter table %1 rename column %2 to %3").arg(m_table, from, to));
}

void DbTest::execSql(const QString& sql) { execOrFail(*m_dm, sql); }

std::string engineParamName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

}  // namespace velstra::test
