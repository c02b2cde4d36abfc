// velstra-admin run as operators run it: a real process on a real confg.ini.

#include "core/app_context.h"
#include "core/schema.h"
#include "support/db_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velstra;

namespace {

// Outcome of one run of the tool: its exit status and everything it printed.
struct AdminRun {
    int exitCode;
    QString output;
};

// Starts the tool at the path given by the VELSTRA_ADMIN_PATH macro and waits at most 60000 ms
// (one minute) for it to end.
AdminRun runAdmin(const QStringList& args) {
    QProcess p;
    // Merging stdout and stderr lets the tests search a single text for refusals such as "--force"
    // or "password", whichever channel the tool prints them on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELSTRA_ADMIN_PATH), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// Counts rows through the session's primary statement and reads the result through the alias n.
// The table name is pasted into the SQL, so callers pass only fixed names.
int countRows(DbSession& dm, const QString& table) {
    dm.primary.setSql("select count(*) as n from " + table);
    dm.primary.open();
    return static_cast<int>(dm.primary.integer("n"));
}

// Opens a session of its own, apart from the tool's process, and checks what init-db leaves
// behind: every table of tableNames(), 11 sys rows, 22 yonghquanxdaim rows, and a first yonghdaim
// row for operator 0001 with the expected name and the password 7391.
void checkNewDatabase(const ConnectionSettings& settings) {
    DbSession dm("admin-check");
    dm.open(settings);
    EXPECT_EQ(existingTables(dm).size(), tableNames().size());
    EXPECT_EQ(countRows(dm, "sys"), 11);
    EXPECT_EQ(countRows(dm, "yonghquanxdaim"), 22);
    dm.primary.setSql("select * from yonghdaim");
    dm.primary.open();
    EXPECT_EQ(dm.primary.text("yonghdaim"), "0001");
    EXPECT_EQ(dm.primary.text("yonghmingch"), QStringLiteral("系统管理员"));
    EXPECT_EQ(dm.primary.text("yonghmim"), "7391");
}

}  // namespace

TEST(VelstraAdmin, InitDbOnSqliteRefusesExistingTablesUnlessForced) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    ini.write("DataBaseConfig", "Driver", "sqlite");
    ini.write("DataBaseConfig", "DataBaseName", "shop.db");

    // The first run starts from a fresh folder where the database file does not exist yet, and it
    // must leave an initialized database.
    AdminRun first = runAdmin({"init-db", "--config", ini.path()});
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    ConnectionSettings settings;
    // The test reads the same confg.ini it gave the tool, so the checks reach the database the
    // tool wrote.
    ASSERT_TRUE(readConnectionSettings(ini, &settings));
    checkNewDatabase(settings);

    // The tables now exist, so a plain second run must fail with exit code 1 and name the --force
    // option in its output.
    AdminRun again = runAdmin({"init-db", "--config", ini.path()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains("--force")) << again.output.toStdString();

    // With --force the existing tables are accepted, and the database must pass the full check
    // again.
    AdminRun forced = runAdmin({"init-db", "--config", ini.path(), "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.output.toStdString();
    checkNewDatabase(settings);

    // A config path that does not exist is refused with exit code 1.
    EXPECT_EQ(runAdmin({"init-db", "--config", dir.filePath("missing.ini")}).exitCode, 1);
}

TEST(VelstraAdmin, InitDbOnPostgres) {
    // A database of its own beside the shared test database.
    DbSession& shared = velstra::test::sharedSession(Engine::PostgreSQL);
    const QString name = velstra::test::testConnection(Engine::PostgreSQL).databaseName + "_admin";
    {
        // This session connects to the server's postgres database because the database being
        // dropped cannot be the one connected to. The inner scope closes the session before the
        // tool runs.
        ConnectionSettings server = velstra::test::testConnection(Engine::PostgreSQL);
        server.databaseName = "postgres";
        DbSession admin("admin-server");
        admin.open(server);
        admin.execDirect("drop database if exists " + name);
        // Using template0 with UTF8 gives a database whose encoding can hold the Chinese names
        // checked later.
        admin.execDirect("create database " + name + " encoding 'UTF8' template template0");
    }
    // The shared session is fetched only so that the shared test database gets set up; the
    // reference itself is never used.
    Q_UNUSED(shared);
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    // Same server and account as the test connection with only the database name changed, so the
    // ini written below and checkNewDatabase point at the same database.
    ConnectionSettings settings = velstra::test::testConnection(Engine::PostgreSQL);
    settings.databaseName = name;
    ini.write("DataBaseConfig", "Driver", "postgresql");
    ini.write("DataBaseConfig", "DataSource", settings.dataSource);
    ini.write("DataBaseConfig", "port", settings.port);
    ini.write("DataBaseConfig", "DataBaseName", name);
    ini.write("DataBaseConfig", "UserID", settings.userId);
    ini.write("DataBaseConfig", "password", settings.password);

    AdminRun run = runAdmin({"init-db", "--config", ini.path()});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    checkNewDatabase(settings);
    // A second run without --force refuses the database now that it holds tables.
    EXPECT_EQ(runAdmin({"init-db", "--config", ini.path()}).exitCode, 1);
}

TEST(VelstraAdmin, InitDbRefusesAPasswordTheLoginFieldCannotTake) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    ini.write("DataBaseConfig", "Driver", "sqlite");
    ini.write("DataBaseConfig", "DataBaseName", "shop.db");
    // Each case pairs command-line arguments with the sys/InitialPassword value in confg.ini, and
    // all three cases must be refused.
    const struct {
        QStringList extra;
        QString initialPassword;
    } cases[] = {
        {{"--admin-password", "abcdefgh12"}, ""},  // longer than the login field
        {{"--admin-password", ""}, ""},            // nobody can log in without one
        {{}, "12345678"},                          // from confg.ini
    };
    for (const auto& c : cases) {
        // Rewritten for each case so that no value carries over from the case before.
        ini.write("sys", "InitialPassword", c.initialPassword);
        const AdminRun run = runAdmin(QStringList({"init-db", "--config", ini.path()}) + c.extra);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("password")) << run.output.toStdString();
        // The refusal happens before the database file is created.
        EXPECT_FALSE(QFile::exists(dir.filePath("shop.db")));
    }
    // Cleared so that only the command line supplies the password. The six-character value with
    // punctuation is accepted, while the eight-character value from confg.ini and the
    // ten-character one were refused.
    ini.write("sys", "InitialPassword", "");
    const AdminRun six = runAdmin({"init-db", "--config", ini.path(), "--admin-password", "ab;c6!"});
    ASSERT_EQ(six.exitCode, 0) << six.output.toStdString();
}

TEST(VelstraAdmin, InitDbIfAbsentCreatesTheTablesOnlyWhenMissing) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("confg.ini"));
    ini.write("DataBaseConfig", "Driver", "sqlite");
    ini.write("DataBaseConfig", "DataBaseName", "shop.db");
    ConnectionSettings settings;
    ASSERT_TRUE(readConnectionSettings(ini, &settings));
    {
        // What an interrupted first run leaves: a database file without tables.
        DbSession dm("admin-empty");
        // A temporary QFile opened for writing creates the empty file. Opening a session on a
        // missing SQLite file is expected to fail, as SqliteDatabaseFileMustExist checks.
        QFile(settings.databaseName).open(QIODevice::WriteOnly);
        dm.open(settings);
        // Creating and dropping a table makes SQLite write to the file, so the file ends up
        // non-empty but holds no tables.
        dm.execDirect("create table scratch (a integer)");
        dm.execDirect("drop table scratch");
    }
    // Makes sure the case covers a non-empty file and not a zero-byte one.
    ASSERT_GT(QFileInfo(settings.databaseName).size(), 0);
    AdminRun first = runAdmin({"init-db", "--if-absent", "--config", ini.path()});
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    checkNewDatabase(settings);
    {
        DbSession dm("admin-mark");
        dm.open(settings);
        // Marks a sys row, so a second run that rebuilt the tables would lose the mark.
        dm.execDirect("update sys set shuoz='kept' where bianlming='sydwmc'");
    }
    // With the tables present, --if-absent still exits 0, and the marked value must survive.
    AdminRun again = runAdmin({"init-db", "--if-absent", "--config", ini.path()});
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    DbSession dm("admin-after");
    dm.open(settings);
    dm.primary.setSql("select shuoz from sys where bianlming='sydwmc'");
    dm.primary.open();
    EXPECT_EQ(dm.primary.text("shuoz"), "kept");
}
