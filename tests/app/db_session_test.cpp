/*
 * Exercises the database layer the program runs on: typed parameter binding, reading columns by
 * name, date-time comparisons, the server clock, error text, transactions, the sys settings table,
 * database initialization and unique keys. DbSessionTest is a parameterized DbTest registered with
 * VELSTRA_DB_TEST_SUITE, so each TEST_P runs once for every parameter the suite is set up with.
 * The tests expect each run to start from a database with 15 tables and 11 sys rows. The
 * DbConnection tests instead open their own Tf_dm sessions from hand-built ConnectionSettings to
 * check how connection values reach the driver. Statements follow one order: setSql first, then
 * binding by name, then exec() for changes or open() for reading rows.
 */
#include "app/login.h"
#include "app/schema.h"
#include "app/settings_table.h"
#include "support/db_fixture.h"

using namespace velstra;
using velstra::test::DbTest;

class DbSessionTest : public DbTest {};
VELSTRA_DB_TEST_SUITE(DbSessionTest);

TEST_P(DbSessionTest, TypedValuesRoundTripAndColumnsReadByName) {
    // This value mixes quotes, a semicolon, a SQL comment marker, Chinese text and a
    // colon-prefixed name. Bound as a value, it must be stored unchanged and never run as SQL.
    const QString tricky = QStringLiteral("O'Brien; drop table sys; -- 张三 \"引号\" :a");
    Statement& q = dm().ADOQuery1;
    q.setSql("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
             "values (:a1,:a2,:a3,:a4,:a5,:a6,:a7)");
    // Each bind call returns the statement, so the calls can be chained.
    q.bindText("a1", "260314092653").bindText("a2", "00012345678").bindText("a3", "9999");
    // As a double, 0.1 + 0.2 is not exactly 0.3, so the exact comparison below shows the value was
    // not rounded on the way in or out.
    q.bindFloat("a4", 0.1 + 0.2).bindInt("a5", 3).bindFloat("a6", 0.95).bindFloat("a7", 9.4905);
    EXPECT_EQ(q.exec(), 1);

    q.setSql("select * from xiaofmingxliush where bianh=:b");
    q.bindText("b", "00012345678");
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_EQ(q.text("BIANH"), "00012345678");  // column names match whatever their case
    EXPECT_EQ(q.real("je"), 0.1 + 0.2);  // the double arrives bit for bit
    EXPECT_EQ(q.integer("shuol"), 3);
    // Reading the float column as text gives back 9.4905, the value that was bound.
    EXPECT_EQ(q.text("zhje"), "9.4905");
    q.next();
    // Only one row matches, so a single next() reaches the end.
    EXPECT_TRUE(q.eof());
    // sys still has its 11 rows, which shows that no bound text was executed as a statement.
    EXPECT_EQ(count("select count(*) from sys"), 11);

    // Text with quotes, semicolons and Chinese is stored and read back exactly.
    q.setSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values (:a,:b,:c)");
    q.bindText("a", tricky).bindText("b", "").bindText("c", "1");
    q.exec();
    q.setSql("select * from danwbiao where danwmingch=:a");
    q.bindText("a", tricky);
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_EQ(q.text("danwmingch"), tricky);
    // An empty string reads back as empty.
    EXPECT_EQ(q.text("danwdizh"), "");
    EXPECT_EQ(count("select count(*) from sys"), 11);

    // A flag written with bindBool must read back true through boolean().
    q.setSql("update yonghdaim set dlbs=:a where yonghdaim=:b");
    q.bindBool("a", true).bindText("b", "0001");
    q.exec();
    q.setSql("select * from yonghdaim where yonghdaim=:a");
    q.bindText("a", "0001");
    q.open();
    EXPECT_TRUE(q.boolean("dlbs"));
}

TEST_P(DbSessionTest, DateTimesCompareAlikeOnEveryEngine) {
    const QDate day(2026, 3, 14);
    Statement& q = dm().ADOQuery1;
    // Inserts three rows on one day: half a second past midnight, one second past midnight, and
    // the last millisecond of the day.
    for (const QTime& t : {QTime(0, 0, 0, 500), QTime(0, 0, 1), QTime(23, 59, 59, 999)}) {
        q.setSql("insert into history (sj,chaozyuandaim,caozyuanxming,caozzhaiy) "
                 "values (:a1,:a2,:a3,:a4)");
        q.bindDateTime("a1", QDateTime(day, t)).bindText("a2", "0001").bindText("a3", "x");
        q.bindText("a4", t.toString("HH:mm:ss.zzz"));
        q.exec();
    }
    auto between = [&](const QTime& from, const QTime& to) {
        q.setSql("select count(*) as n from history where sj>=:a and sj<=:b");
        q.bindDateTime("a", QDateTime(day, from)).bindDateTime("b", QDateTime(day, to));
        q.open();
        return q.integer("n");
    };
    // The report range of one day: "00:00:01" to "23:59:59".
    EXPECT_EQ(between(QTime(0, 0, 1), QTime(23, 59, 59)), 1);
    // The first second, up to .999, holds only the .500 row.
    EXPECT_EQ(between(QTime(0, 0, 0), QTime(0, 0, 0, 999)), 1);
    // The whole day, including milliseconds, holds all three rows.
    EXPECT_EQ(between(QTime(0, 0, 0), QTime(23, 59, 59, 999)), 3);

    q.setSql("select * from history where caozzhaiy=:a");
    q.bindText("a", "00:00:00.500");
    q.open();
    // dateTime() brings the milliseconds back.
    EXPECT_EQ(q.dateTime("sj"), QDateTime(day, QTime(0, 0, 0, 500)));
    EXPECT_EQ(q.text("sj"), "2026-03-14");  // the first second after midnight shows the date
}

TEST_P(DbSessionTest, GetdateIsTheServersLocalTime) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // serverTime must fall within two seconds of this machine's clock, on either side.
    const QDateTime server = serverTime(dm());
    EXPECT_TRUE(server.isValid());
    EXPECT_LE(before, server);
    EXPECT_LE(server, QDateTime::currentDateTime().addSecs(2));

    // getdate() inside a statement stores comparable values.
    dm().execDirect("insert into history (sj,chaozyuandaim) values (getdate(),'0009')");
    Statement& q = dm().ADOQuery1;
    q.setSql("select count(*) as n from history where sj>=:a and chaozyuandaim=:b");
    q.bindDateTime("a", before).bindText("b", "0009");
    q.open();
    // Exactly one row from 0009 is stamped at or after before.
    EXPECT_EQ(q.integer("n"), 1);
}

TEST_P(DbSessionTest, FailingStatementCarriesTheEnginesText) {
    Statement& q = dm().ADOQuery1;
    q.setSql("select * from no_such_table where a=:a");
    q.bindText("a", "x");
    try {
        // open() throws DbError carrying the engine's message, which names the missing table.
        q.open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains("no_such_table")) << e.text().toStdString();
    }
    // The session goes on working.
    EXPECT_EQ(readSetting(dm(), "kmmsn"), "0");
}

TEST_P(DbSessionTest, TransactionRollsBackUnlessCommitted) {
    try {
        // tx is never committed here. The failing insert throws, and leaving the scope during
        // unwinding must roll back the sys change.
        Transaction tx(dm());
        writeSetting(dm(), "sydwmc", "half-way");
        dm().ADOQuery1.setSql("insert into no_such_table (a) values (:a)");
        dm().ADOQuery1.bindText("a", "x");
        dm().ADOQuery1.exec();
        tx.commit();
    } catch (const DbError&) {
    }
    EXPECT_FALSE(dm().inTransaction());
    // sydwmc is back to its starting value, and no transaction is left open.
    EXPECT_EQ(readSetting(dm(), "sydwmc"), QStringLiteral("本店"));
    {
        Transaction tx(dm());
        writeSetting(dm(), "sydwmc", "done");
        // When commit() is called before the scope ends, the value stays.
        tx.commit();
    }
    EXPECT_EQ(readSetting(dm(), "sydwmc"), "done");
}

TEST_P(DbSessionTest, SettingsReadAndWriteOneKey) {
    SessionValues s;
    // loadSettings fills the SessionValues fields from the sys rows of the same names.
    loadSettings(dm(), s);
    EXPECT_EQ(s.sydwmc, QStringLiteral("本店"));
    EXPECT_EQ(s.jfdh, "1");
    EXPECT_EQ(s.hwbqdy, "0");
    // A missing row reads as empty; writing it creates nothing and reports nothing.
    execSql("delete from sys where bianlming='xfdy'");
    // writeSetting on a deleted key does not insert it, so the row count drops from 11 to 10 and
    // stays there.
    writeSetting(dm(), "xfdy", "1");
    EXPECT_EQ(readSetting(dm(), "xfdy"), "");
    EXPECT_EQ(count("select count(*) from sys"), 10);
    writeSetting(dm(), "jfdh", "5");
    loadSettings(dm(), s);
    EXPECT_EQ(s.jfdh, "5");
    // A missing key loads as an empty value.
    EXPECT_EQ(s.xfdy, "");
}

TEST_P(DbSessionTest, InitRefusesADatabaseThatHasTheTables) {
    EXPECT_EQ(existingTables(dm()).size(), 15);
    // With the tables already present, initDatabase with default options throws and leaves sys
    // unchanged.
    EXPECT_THROW(initDatabase(dm(), InitOptions{}), DbError);
    EXPECT_EQ(count("select count(*) from sys"), 11);  // nothing touched
}

TEST(DbConnection, PostgresValuesArePassedAsOneValueEach) {
    // Makes sure the shared test database exists before connecting to it.
    velstra::test::sharedSession(Engine::PostgreSQL);  // the test database exists
    // A password that would redirect an unquoted connection string to another database.
    ConnectionSettings s = velstra::test::testConnection(Engine::PostgreSQL);
    // This password holds spaces, a semicolon, quotes and keyword pairs. Pasted unquoted into a
    // connection string, it would name a different database and host.
    s.password = "p;w='x' dbname=postgres host=nowhere";
    Tf_dm other("injection-check");
    other.open(s);
    other.ADOQuery1.setSql("select current_database() as db");
    other.ADOQuery1.open();
    // current_database() shows the session reached the configured database, so the password was
    // passed on as a single value.
    EXPECT_EQ(other.ADOQuery1.text("db"), s.databaseName);
}

TEST(DbConnection, SqliteDatabaseFileMustExist) {
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = "/nonexistent/velstra.db";
    Tf_dm other("missing-file");
    // Opening a missing SQLite file throws DbError and leaves the session closed.
    EXPECT_THROW(other.open(s), DbError);
    EXPECT_FALSE(other.isOpen());
}

TEST(DbConnection, SqlServerThroughFreeTdsReportsTheDriversText) {
    // No SQL Server runs here: the driver is found and its refusal comes back as text.
    ConnectionSettings s;
    s.engine = Engine::SqlServer;
    s.dataSource = "127.0.0.1";
    // Port 1 on the local machine, where no server is expected to be listening.
    s.port = "1";
    s.databaseName = "shop";
    s.userId = "sa";
    s.password = "x;y";
    Tf_dm other("sqlserver-refused");
    try {
        other.open(s);
        FAIL() << "connected to nothing";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.text().isEmpty());
        // Neither of these texts may appear, because they would mean the driver itself was missing
        // rather than that the connection was refused.
        EXPECT_FALSE(e.text().contains("Driver not loaded")) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains("Data source name not found")) << e.text().toStdString();
    }
    EXPECT_FALSE(other.isOpen());
}

TEST_P(DbSessionTest, SchemaRefusesASecondRowForAKey) {
    // Two workstations passing the duplicate check at the same moment still
    // cannot store the same card, operator, unit or item twice.
    const char* pairs[][2] = {
        {"insert into huiyjibxinx (bianh) values ('0000000007')",
         "insert into huiyjibxinx (bianh) values ('0000000007')"},
        {"insert into yonghdaim (yonghdaim) values ('0007')",
         "insert into yonghdaim (yonghdaim) values ('0007')"},
        {"insert into danwbiao (danwmingch) values ('A')",
         "insert into danwbiao (danwmingch) values ('A')"},
        {"insert into xiaofxiangm (kembianh) values ('0007')",
         "insert into xiaofxiangm (kembianh) values ('0007')"},
    };
    // In each pair the first insert succeeds and the identical second insert must throw DbError.
    // The schema rejects a repeated bianh, yonghdaim, danwmingch or kembianh.
    for (const auto& pair : pairs) {
        dm().execDirect(pair[0]);
        EXPECT_THROW(dm().execDirect(pair[1]), DbError) << pair[1];
    }
}
