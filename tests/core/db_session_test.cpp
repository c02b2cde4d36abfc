#include "core/db_engines.h"
#include "core/login.h"
#include "core/schema.h"
#include "core/settings_table.h"
#include "support/db_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

using namespace velstra;
using velstra::test::DbTest;

class DbSessionTest : public DbTest {};
VELSTRA_DB_TEST_SUITE(DbSessionTest);

TEST_P(DbSessionTest, TypedValuesRoundTripAndColumnsReadByName) {
    const QString tricky = QStringLiteral("O'Brien; drop table sys; -- 张三 \"引号\" :a");
    Statement& q = dm().primary;
    q.setSql("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
             "values (:a1,:a2,:a3,:a4,:a5,:a6,:a7)");
    q.bindText("a1", "260314092653").bindText("a2", "00012345678").bindText("a3", "9999");
    q.bindFloat("a4", 0.1 + 0.2).bindInt("a5", 3).bindFloat("a6", 0.95).bindFloat("a7", 9.4905);
    EXPECT_EQ(q.exec(), 1);

    q.setSql("select * from xiaofmingxliush where bianh=:b");
    q.bindText("b", "00012345678");
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_EQ(q.text("BIANH"), "00012345678");  // column names match whatever their case
    EXPECT_EQ(q.real("je"), 0.1 + 0.2);  // the double arrives bit for bit
    EXPECT_EQ(q.integer("shuol"), 3);
    EXPECT_EQ(q.text("zhje"), "9.4905");
    q.next();
    EXPECT_TRUE(q.eof());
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
    EXPECT_EQ(q.text("danwdizh"), "");
    EXPECT_EQ(count("select count(*) from sys"), 11);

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
    Statement& q = dm().primary;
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
    EXPECT_EQ(between(QTime(0, 0, 0), QTime(0, 0, 0, 999)), 1);
    EXPECT_EQ(between(QTime(0, 0, 0), QTime(23, 59, 59, 999)), 3);

    q.setSql("select * from history where caozzhaiy=:a");
    q.bindText("a", "00:00:00.500");
    q.open();
    EXPECT_EQ(q.dateTime("sj"), QDateTime(day, QTime(0, 0, 0, 500)));
    EXPECT_EQ(q.text("sj"), "2026-03-14");  // the first second after midnight shows the date
}

TEST_P(DbSessionTest, GetdateIsTheServersLocalTime) {
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QDateTime server = serverTime(dm());
    EXPECT_TRUE(server.isValid());
    EXPECT_LE(before, server);
    EXPECT_LE(server, QDateTime::currentDateTime().addSecs(2));

    // getdate() inside a statement stores comparable values.
    dm().execDirect("insert into history (sj,chaozyuandaim) values (getdate(),'0009')");
    Statement& q = dm().primary;
    q.setSql("select count(*) as n from history where sj>=:a and chaozyuandaim=:b");
    q.bindDateTime("a", before).bindText("b", "0009");
    q.open();
    EXPECT_EQ(q.integer("n"), 1);
}

TEST_P(DbSessionTest, FailingStatementCarriesTheEnginesText) {
    Statement& q = dm().primary;
    q.setSql("select * from no_such_table where a=:a");
    q.bindText("a", "x");
    try {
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
        Transaction tx(dm());
        writeSetting(dm(), "sydwmc", "half-way");
        dm().primary.setSql("insert into no_such_table (a) values (:a)");
        dm().primary.bindText("a", "x");
        dm().primary.exec();
        tx.commit();
    } catch (const DbError&) {
    }
    EXPECT_FALSE(dm().inTransaction());
    EXPECT_EQ(readSetting(dm(), "sydwmc"), QStringLiteral("本店"));
    {
        Transaction tx(dm());
        writeSetting(dm(), "sydwmc", "done");
        tx.commit();
    }
    EXPECT_EQ(readSetting(dm(), "sydwmc"), "done");
}

TEST_P(DbSessionTest, SettingsReadAndWriteOneKey) {
    SessionValues s;
    loadSettings(dm(), s);
    EXPECT_EQ(s.sydwmc, QStringLiteral("本店"));
    EXPECT_EQ(s.jfdh, "1");
    EXPECT_EQ(s.hwbqdy, "0");
    // A missing row reads as empty; writing it creates nothing and reports nothing.
    execSql("delete from sys where bianlming='xfdy'");
    writeSetting(dm(), "xfdy", "1");
    EXPECT_EQ(readSetting(dm(), "xfdy"), "");
    EXPECT_EQ(count("select count(*) from sys"), 10);
    writeSetting(dm(), "jfdh", "5");
    loadSettings(dm(), s);
    EXPECT_EQ(s.jfdh, "5");
    EXPECT_EQ(s.xfdy, "");
}

TEST_P(DbSessionTest, InitRefusesADatabaseThatHasTheTables) {
    EXPECT_EQ(existingTables(dm()).size(), 15);
    EXPECT_THROW(initDatabase(dm(), InitOptions{}), DbError);
    EXPECT_EQ(count("select count(*) from sys"), 11);  // nothing touched
}

TEST(DbConnection, PostgresValuesArePassedAsOneValueEach) {
    velstra::test::sharedSession(Engine::PostgreSQL);  // the test database exists
    // A password that would redirect an unquoted connection string to another database.
    ConnectionSettings s = velstra::test::testConnection(Engine::PostgreSQL);
    s.password = "p;w='x' dbname=postgres host=nowhere";
    DbSession other("injection-check");
    other.open(s);
    other.primary.setSql("select current_database() as db");
    other.primary.open();
    EXPECT_EQ(other.primary.text("db"), s.databaseName);
}

TEST(DbConnection, SqliteDatabaseFileMustExist) {
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = "/nonexistent/velstra.db";
    DbSession other("missing-file");
    EXPECT_THROW(other.open(s), DbError);
    EXPECT_FALSE(other.isOpen());
}

// Look-ups read together on a session that is not connected fail as a
// statement does; they do not answer "no such row".
TEST(DbConnection, LookUpsReadTogetherOnAClosedSessionFail) {
    QTemporaryDir dir;
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = dir.filePath("shop.db");
    QFile(s.databaseName).open(QIODevice::WriteOnly);
    DbSession closed("closed-look-ups");
    closed.open(s);
    closed.close();
    EXPECT_THROW(closed.readEach(QStringLiteral("select 1 where :a = 1"), {{{"a", 1}}}), DbError);
}

TEST(DbConnection, SqlServerThroughFreeTdsReportsTheDriversText) {
    // No SQL Server runs here: the driver is found and its refusal comes back as text.
    ConnectionSettings s;
    s.engine = Engine::SqlServer;
    s.dataSource = "127.0.0.1";
    s.port = "1";
    s.databaseName = "shop";
    s.userId = "sa";
    s.password = "x;y";
    DbSession other("sqlserver-refused");
    try {
        other.open(s);
        FAIL() << "connected to nothing";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.text().isEmpty());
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
    for (const auto& pair : pairs) {
        dm().execDirect(pair[0]);
        EXPECT_THROW(dm().execDirect(pair[1]), DbError) << pair[1];
    }
}

namespace {
// A second workstation on the same database, waiting at most that long for a lock.
std::unique_ptr<DbSession> otherSession(Engine engine, const QString& name, int lockTimeoutMs) {
    ConnectionSettings s = velstra::test::testConnection(engine);
    s.lockTimeoutMs = lockTimeoutMs;
    auto dm = std::make_unique<DbSession>(name);
    dm->open(s);
    return dm;
}
}  // namespace

// What the login screen reads while it waits for the operator holds nothing.
TEST_P(DbSessionTest, ReadsHoldNoLockWhileTheScreenWaits) {
    serverTime(dm());
    EXPECT_EQ(readSetting(dm(), "sydwmc"), QStringLiteral("本店"));
    Statement& q = dm().lookup;
    q.setSql("select * from sys");
    q.open();
    ASSERT_FALSE(q.isEmpty());

    auto other = otherSession(engine(), "other-workstation", 200);
    other->primary.setSql("update sys set shuoz=:a where bianlming=:b");
    other->primary.bindText("a", QStringLiteral("分店")).bindText("b", "sydwmc");
    EXPECT_NO_THROW(other->primary.exec());

    // The rows read stay readable after the statement has finished.
    int rows = 0;
    for (; !q.eof(); q.next()) {
        EXPECT_FALSE(q.text("bianlming").isEmpty());
        ++rows;
    }
    EXPECT_EQ(rows, 11);
}

TEST_P(DbSessionTest, ALockHeldElsewhereIsWaitedOnForABoundedTimeThenSaidInWords) {
    if (engine() == Engine::PostgreSQL) {
        QSqlQuery show(dm().database());
        ASSERT_TRUE(show.exec("show lock_timeout") && show.next());
        EXPECT_EQ(show.value(0).toString(), "10s");
    }
    auto holder = otherSession(engine(), "lock-holder", 10000);
    Transaction held(*holder);
    if (engine() == Engine::PostgreSQL) {
        holder->execDirect("lock table danwbiao");
    } else {
        holder->primary.setSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values "
                                 "('held','','')");
        holder->primary.exec();
    }
    auto waiter = otherSession(engine(), "lock-waiter", 300);
    QElapsedTimer timer;
    timer.start();
    try {
        Transaction tx(*waiter);
        waiter->primary.setSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values "
                                 "(:a,'','')");
        waiter->primary.bindText("a", "waiter");
        waiter->primary.exec();
        tx.commit();
        ADD_FAILURE() << "the insert did not wait for the lock";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("等待超时"))) << e.text().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000);
    if (engine() == Engine::PostgreSQL) {
        // A report's streamed read of the locked table is said the same way.
        waiter->primary.setSql("select * from danwbiao");
        try {
            waiter->primary.openStreaming();
            ADD_FAILURE() << "the read did not wait for the lock";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("等待超时"))) << e.text().toStdString();
        }
    }
    held.commit();
    EXPECT_EQ(count("select count(*) from danwbiao where danwmingch='waiter'"), 0);
}

TEST(DbConnection, AFileThatIsNoDatabaseFailsTheSchemaCheck) {
    QTemporaryDir dir;
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = dir.filePath("junk.db");
    for (const QByteArray& content : {QByteArray(), QByteArray(4096, 'x')}) {
        QFile f(s.databaseName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        DbSession dm("junk");
        dm.open(s);  // SQLite opens any file
        EXPECT_THROW(dm.checkSchema(), DbError);
    }
    EXPECT_NO_THROW(velstra::test::sharedSession(Engine::SQLite).checkSchema());
}

// A server restart: the next action outside a transaction opens the connection
// again; one inside a transaction fails and leaves nothing half-written.
TEST(DbConnection, ALostPostgresConnectionIsOpenedAgainOutsideATransaction) {
    DbSession& shared = velstra::test::sharedSession(Engine::PostgreSQL);
    auto session = otherSession(Engine::PostgreSQL, "restarted", 10000);
    auto kill = [&] {
        QSqlQuery pid(session->database());
        ASSERT_TRUE(pid.exec("select pg_backend_pid()") && pid.next());
        const QString backend = pid.value(0).toString();
        pid.finish();
        QSqlQuery terminate(shared.database());
        ASSERT_TRUE(terminate.exec("select pg_terminate_backend(" + backend + ")"));
        QThread::msleep(100);
    };
    kill();
    EXPECT_EQ(readSetting(*session, "sydwmc"), QStringLiteral("本店"));
    // The session set-up is done again: getdate() and the lock timeout.
    EXPECT_TRUE(serverTime(*session).isValid());
    QSqlQuery show(session->database());
    ASSERT_TRUE(show.exec("show lock_timeout") && show.next());
    EXPECT_EQ(show.value(0).toString(), "10s");

    {
        Transaction tx(*session);
        Statement& q = session->primary;
        q.setSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('half','','')");
        q.exec();
        kill();
        q.setSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('rest','','')");
        // The inserts go with the commit, in one round trip: it fails.
        EXPECT_THROW(
            {
                q.exec();
                tx.commit();
            },
            DbError);
    }
    QSqlQuery rows(shared.database());
    ASSERT_TRUE(rows.exec("select count(*) from danwbiao where danwmingch in ('half','rest')") &&
                rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 0);
    EXPECT_EQ(readSetting(*session, "jfsn"), "1");  // and the next action goes on

    // A write is not sent a second time by itself: it fails, the connection is
    // open again, and the operator's repeat books it once.
    kill();
    Statement& w = session->secondary;
    w.setSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('once','','')");
    EXPECT_THROW(w.exec(), DbError);
    w.exec();
    ASSERT_TRUE(rows.exec("select count(*) from danwbiao where danwmingch='once'") && rows.next());
    EXPECT_EQ(rows.value(0).toInt(), 1);
}

// Names, addresses and remarks have no length limit on any engine.
TEST_P(DbSessionTest, LongNamesAddressesAndRemarksAreStoredWhole) {
    const QString longText = QString(QStringLiteral("名")).repeated(300) + "x";
    const struct {
        const char* insert;
        const char* read;
    } cases[] = {
        {"insert into danwbiao (danwmingch,danwdizh,dianhhaom) values (:a,:a,:a)",
         "select danwdizh as v from danwbiao where danwmingch=:a"},
        {"insert into yonghdaim (yonghdaim,yonghmingch,yonghmim) values ('0009',:a,'1')",
         "select yonghmingch as v from yonghdaim where yonghmingch=:a"},
        {"insert into xiaofxiangm (kembianh,kemmingch,beizh) values ('9',:a,:a)",
         "select beizh as v from xiaofxiangm where kemmingch=:a"},
        {"insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,beizh) "
         "values ('0000000009',:a,:a,:a,:a,:a)",
         "select beizh as v from huiyjibxinx where xingm=:a and danwdizh=:a and damwmingch=:a"},
        {"update sys set shuoz=:a where bianlming='sydwmc'",
         "select shuoz as v from sys where shuoz=:a"},
    };
    Statement& q = dm().primary;
    for (const auto& c : cases) {
        q.setSql(c.insert);
        q.bindText("a", longText);
        EXPECT_NO_THROW(q.exec()) << c.insert;
        q.setSql(c.read);
        q.bindText("a", longText);
        q.open();
        ASSERT_FALSE(q.isEmpty()) << c.read;
        EXPECT_EQ(q.text("v"), longText);
    }
}

// Inside a transaction PostgreSQL gets single-row inserts in one batch with the
// next statement or the commit: typed values arrive as bound, the next read sees
// them, and a failure anywhere leaves nothing written.
TEST_P(DbSessionTest, WritesHeldBackInATransactionArriveWholeOrNotAtAll) {
    const QString tricky = QStringLiteral("it's \\ '引号' :b $1");
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 26, 53, 120));
    auto insertSale = [&](const QString& serial, double total) {
        Statement& q = dm().primary;
        q.setSql("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
                 "values (:a1,:a2,:a3,:a4,:a5,:a6,:a7)");
        q.bindText("a1", serial).bindText("a2", "0000000001").bindFloat("a3", total);
        q.bindDateTime("a4", at).bindText("a5", tricky).bindText("a6", "0001").bindFloat("a7", 0.7);
        EXPECT_EQ(q.exec(), 1);
    };
    {
        Transaction tx(dm());
        insertSale("1", 0.1 + 0.2);
        insertSale("2", 25.0);
        Statement& read = dm().secondary;
        read.setSql("select * from xiaofmingx where bianh=:a order by liushh");
        read.bindText("a", "0000000001");
        read.open();
        EXPECT_EQ(read.real("xiaofe"), 0.1 + 0.2);
        EXPECT_EQ(read.dateTime("sj"), at);
        EXPECT_EQ(read.text("beiz"), tricky);
        read.next();
        EXPECT_EQ(read.text("liushh"), "2");
        insertSale("3", 1.0);
        tx.commit();
    }
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 3);

    // A failing insert in the middle of a batch: the commit fails, nothing is kept.
    EXPECT_THROW(
        {
            Transaction tx(dm());
            insertSale("4", 1.0);
            dm().secondary.setSql("insert into no_such_table (a) values (:a)");
            dm().secondary.bindText("a", "x");
            dm().secondary.exec();
            insertSale("6", 1.0);
            dm().lookup.setSql("update huiyjibxinx set kaye=:a where bianh=:b");
            dm().lookup.bindFloat("a", 1).bindText("b", "none");
            dm().lookup.execDeferred();
            tx.commit();
        },
        DbError);
    EXPECT_FALSE(dm().inTransaction());
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 3);
    insertSale("7", 1.0);  // outside a transaction: at once
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 4);
}

// A statement text is prepared once per connection and reused; it still follows
// a change of the table under it.
TEST_P(DbSessionTest, AStatementIsPreparedOncePerConnectionAndFollowsTheSchema) {
    auto readName = [&] {
        Statement& q = dm().primary;
        q.setSql("select danwmingch from danwbiao where dianhhaom=:a /* prepared-once */");
        q.bindText("a", "x");
        q.open();
        return q.isEmpty() ? QString() : q.text("danwmingch");
    };
    execSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('n','','x')");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readName(), "n");
    }
    if (engine() == Engine::PostgreSQL) {
        Statement& q = dm().secondary;
        q.setSql("select count(*) as n from pg_prepared_statements where statement like :a");
        q.bindText("a", "%prepared-once%");
        q.open();
        EXPECT_EQ(q.integer("n"), 1);
    }
    {
        velstra::test::RenamedColumn gone(dm(), "danwbiao", "danwmingch");
        EXPECT_THROW(readName(), DbError);
    }
    EXPECT_EQ(readName(), "n");
}

// A report reads its rows as they come: every value must read as it does when
// the whole result is read at once, and the rows still to come occupy the
// connection, so nothing else may run on it until the read ends.
TEST_P(DbSessionTest, AStreamedReadGivesWhatAWholeReadGivesAndHoldsTheConnection) {
    {
        Transaction t(dm());
        Statement& w = dm().primary;
        const QDateTime day(QDate(2026, 3, 14), QTime(0, 0));
        for (int i = 0; i < 3000; ++i) {
            w.setSql("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
                     "values (:a,:b,:c,:d,:e,:f,:g)");
            // Whole seconds and milliseconds, a remark left empty on every third row.
            w.bindText("a", QString::number(100000 + i)).bindText("b", QStringLiteral("会员%1").arg(i % 7));
            w.bindFloat("c", i * 0.1).bindDateTime("d", day.addMSecs(i * 250)).bindText("f", "0001");
            w.bindFloat("g", 1e15 / (i + 1));
            if (i % 3 != 0) {
                w.bindText("e", QStringLiteral("备注 'x'"));
            }
            w.exec();
        }
        t.commit();
    }
    const QString select = "select * from xiaofmingx where sj>=:a order by liushh";
    auto readAll = [&](bool streamed) {
        QStringList texts;
        Statement& q = dm().primary;
        q.setSql(select).bindDateTime("a", QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
        streamed ? q.openStreaming() : q.open();
        const int sj = q.indexOf("sj"), ye = q.indexOf("ye"), beiz = q.indexOf("beiz");
        for (; !q.eof(); q.next()) {
            texts << q.text("liushh") + '|' + q.text("bianh") + '|' + q.text("xiaofe") + '|' + q.text(sj) + '|' +
                         (q.isNull("beiz") ? "null" : q.text(beiz)) + '|' + q.text(ye) + '|' +
                         QString::number(q.real(ye), 'g', 17) + '|' + QString::number(q.integer("xiaofe")) +
                         '|' + q.dateTime("sj").toString(Qt::ISODateWithMs);
        }
        q.close();
        return texts;
    };
    const QStringList whole = readAll(false);
    ASSERT_EQ(whole.size(), 3000);
    EXPECT_EQ(readAll(true), whole);

    // A streamed row's cells as the UTF-8 a list keeps: the same as their text,
    // nulls, numbers and date-times at midnight and not among them.
    {
        Statement& q = dm().primary;
        q.setSql(select).bindDateTime("a", QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
        q.openStreaming();
        std::string buffer;
        int checked = 0;
        for (; !q.eof(); q.next(), ++checked) {
            for (const char* column : {"liushh", "bianh", "xiaofe", "sj", "beiz", "caozhyuandaim", "ye"}) {
                const int c = q.indexOf(column);
                const QByteArray text = q.text(c).toUtf8();
                ASSERT_EQ(q.textBytes(c, buffer), std::string_view(text.constData(), size_t(text.size())))
                    << column << " row " << checked;
            }
        }
        EXPECT_EQ(checked, 3000);
    }
    EXPECT_TRUE(whole.at(4).contains("2026-03-14 00:00:01|"));
    EXPECT_TRUE(whole.at(5).contains("2026-03-14 00:00:01|"));

    // While a read streams, the session refuses every other statement, and the
    // read goes on whole.
    Statement& q = dm().primary;
    q.setSql(select).bindDateTime("a", QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    q.openStreaming();
    q.next();
    dm().secondary.setSql("select * from sys");
    EXPECT_THROW(dm().secondary.open(), DbError);
    EXPECT_THROW(dm().beginTransaction(), DbError);
    EXPECT_FALSE(dm().inTransaction());
    int rows = 1;
    for (; !q.eof(); q.next()) {
        ++rows;
    }
    EXPECT_EQ(rows, 3000);
    EXPECT_NO_THROW(dm().secondary.open());  // the read has ended: the connection is free
    dm().secondary.close();

    // A read left after a few rows (the operator cancelled) frees the connection.
    q.setSql(select).bindDateTime("a", QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    q.openStreaming();
    q.next();
    q.close();
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 3000);

    // A failing streamed statement is a DbError with the engine's text, and
    // leaves the connection usable.
    q.setSql("select * from no_such_table");
    EXPECT_THROW(q.openStreaming(), DbError);
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 3000);
}

// A long streamed read gives every row once and in order, and however the read
// ends (whole, left part-way, failed part-way) the session is back outside any
// transaction: what it writes next is seen at once by another workstation.
TEST_P(DbSessionTest, ALongStreamedReadGivesEveryRowOnceAndLeavesTheSessionFree) {
    const QString numbers = "with recursive n(i) as (select 1 union all select i+1 from n where i<:a) "
                            "select i, 'n' || i as t from n";
    auto other = otherSession(engine(), "other-workstation", 2000);
    int written = 0;
    auto writeIsSeenElsewhere = [&] {
        ++written;
        Statement& w = dm().secondary;
        w.setSql("update sys set shuoz=:a where bianlming=:b");
        w.bindText("a", QStringLiteral("店%1").arg(written)).bindText("b", "sydwmc");
        w.exec();
        other->primary.setSql("select shuoz from sys where bianlming=:b").bindText("b", "sydwmc");
        other->primary.open();
        return other->primary.text("shuoz") == QStringLiteral("店%1").arg(written);
    };
    Statement& q = dm().primary;
    struct Case {
        const char* what;
        int rows;
        int leaveAfter;  // rows read before the read is closed; -1 reads them all
    };
    for (const Case& c : {Case{"one row", 1, -1}, Case{"a first batch", 100, -1}, Case{"one more", 101, -1},
                          Case{"several batches", 25000, -1}, Case{"left in the second batch", 25000, 10150},
                          Case{"left in the first batch", 25000, 3}}) {
        SCOPED_TRACE(c.what);
        q.setSql(numbers).bindInt("a", c.rows);
        q.openStreaming();
        int read = 0;
        bool inOrder = true;
        for (; !q.eof() && read != c.leaveAfter; q.next()) {
            ++read;
            inOrder = inOrder && q.integer("i") == read && q.text("t") == QStringLiteral("n%1").arg(read);
        }
        q.close();
        EXPECT_EQ(read, c.leaveAfter < 0 ? c.rows : c.leaveAfter);
        EXPECT_TRUE(inOrder);
        EXPECT_FALSE(dm().inTransaction());
        EXPECT_TRUE(writeIsSeenElsewhere());
    }

    // A statement that fails part-way, once rows have come, is a DbError with
    // the engine's text, and the session is free as well.
    if (engine() == Engine::PostgreSQL) {
        q.setSql("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                 "select i, 1/(15000-i) as x from n");
        int read = 0;
        try {
            q.openStreaming();
            for (; !q.eof(); q.next()) {
                ++read;
            }
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains("division by zero")) << e.text().toStdString();
        }
        EXPECT_LT(read, 15000);
        q.close();
        EXPECT_TRUE(writeIsSeenElsewhere());
    }
}

// A batch's reads, run again with other values, answer for those values, and
// once the batch is back nothing of it holds the database: another workstation
// writes at once.
TEST_P(DbSessionTest, ABatchRunAgainAnswersItsNewValuesAndHoldsNothing) {
    auto other = otherSession(engine(), "other-workstation", 200);
    const QString read = "select shuoz from sys where bianlming=:b";
    for (const char* key : {"sydwmc", "jfdh", "sydwmc"}) {
        SCOPED_TRACE(key);
        const std::vector<BatchAnswer> answers =
            dm().runBatch({{read, {{"b", QString::fromLatin1(key)}}}, {"select count(*) from sys", {}}});
        ASSERT_EQ(answers.size(), 2U);
        EXPECT_EQ(answers[0].rows.first("shuoz").toString(), scalar(QStringLiteral("select shuoz from sys where bianlming='%1'").arg(key)));
        EXPECT_EQ(answers[1].rows.rows.size(), 1U);
        other->primary.setSql("update sys set shuoz=shuoz where bianlming=:b").bindText("b", "sydwmc");
        EXPECT_NO_THROW(other->primary.exec());
    }
}

// After a failover, the number of the session a till lost can be another
// workstation's session on the server it reaches now. Ending the lost session
// leaves such a session alone; a session of the till's own connection that
// still runs is ended.
TEST_P(DbSessionTest, EndingALostSessionEndsOnlyTheConnectionsOwn) {
    if (engine() != Engine::PostgreSQL) {
        GTEST_SKIP() << "only PostgreSQL has server sessions to end";
    }
    const QString running = QStringLiteral("select count(*) from pg_stat_activity where pid=%1");
    auto other = otherSession(engine(), "other-till", 10000);
    const qint64 otherId = other->sessionId();
    ASSERT_NE(otherId, 0);
    EXPECT_TRUE(dialectOf(engine()).endSession(dm(), otherId, 600));
    EXPECT_EQ(count(running.arg(otherId)), 1);

    qint64 ownId = 0;
    {
        // The connection's earlier session: the same connection, opened again.
        QSqlDatabase old =
            QSqlDatabase::cloneDatabase(dm().database(), QStringLiteral("own-earlier-session"));
        ASSERT_TRUE(old.open());
        QSqlQuery pid(old);
        ASSERT_TRUE(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
        ownId = pid.value(0).toLongLong();
        EXPECT_TRUE(dialectOf(engine()).endSession(dm(), ownId, 4000));
        EXPECT_EQ(count(running.arg(ownId)), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("own-earlier-session"));
    EXPECT_EQ(count(running.arg(otherId)), 1);
}
