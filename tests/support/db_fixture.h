#pragma once
// Tests that touch the database run once on SQLite and once on PostgreSQL. Each
// test starts from a database holding only the sys rows and operator 0001.

#include "core/app_context.h"
#include "core/schema.h"
#include "ui/screen_context_ui.h"
#include "support/recording.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velstra::test {

// The session of one engine, opened once per test binary.
DbSession& sharedSession(Engine engine);
// Closes them while Qt is still up: left to the end of the process, they would
// outlive Qt's own register of connections.
void closeSharedSessions();
// Connection settings of the test database on that engine.
ConnectionSettings testConnection(Engine engine);

class DbTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    Engine engine() const { return GetParam(); }
    DbSession& dm() { return *m_dm; }
    AppContext& app() { return *m_app; }
    SessionValues& session() { return m_app->session; }
    ScreenContext& ctx() { return *m_ctx; }
    QString configPath() const;

    // Runs a query outside the statement objects and returns the first column of
    // the first row as text (empty when no row).
    QString scalar(const QString& sql);
    int count(const QString& sql) { return scalar(sql).toInt(); }
    // The first column of every row, as text.
    QStringList column(const QString& sql);
    // The order in which rows were inserted, for "order by": the row id on SQLite,
    // the command within the inserting transaction on PostgreSQL.
    QString insertionOrder() const;
    void execSql(const QString& sql);

    RecordingMessages messages;
    RecordingFileDialogs files;

private:
    DbSession* m_dm = nullptr;
    QTemporaryDir m_dir;
    std::unique_ptr<AppContext> m_app;
    std::unique_ptr<ScreenContext> m_ctx;
};

// Renames a column until the end of the scope, so that every statement naming
// it fails: a way to make one step of an action fail.
class RenamedColumn {
public:
    RenamedColumn(DbSession& dm, QString table, QString column);
    ~RenamedColumn();
    RenamedColumn(const RenamedColumn&) = delete;
    RenamedColumn& operator=(const RenamedColumn&) = delete;

private:
    void rename(const QString& from, const QString& to);
    DbSession& m_dm;
    QString m_table;
    QString m_column;
};

std::string engineParamName(const ::testing::TestParamInfo<Engine>& info);

}  // namespace velstra::test

#define VELSTRA_DB_TEST_SUITE(Fixture)                                                 \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                         \
                             ::testing::Values(::velstra::Engine::SQLite,              \
                                               ::velstra::Engine::PostgreSQL),         \
                             ::velstra::test::engineParamName)
