// velstra-admin copy and backup, run as processes on real databases.

#include "admin/admin_commands.h"
#include "admin/daily_backup.h"
#include "admin/daily_backup_ui.h"
#include "admin/db_copy.h"
#include "core/serial_worker.h"
#include "support/db_fixture.h"
#include "admin/shop_books.h"

#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

using namespace velstra;
using namespace velstra::test;

namespace {

// Builds connection settings for an embedded SQLite file with only engine and database name set.
// Shop, copy, backup and target files here are all opened through it.
ConnectionSettings sqliteFile(const QString& path) {
    ConnectionSettings s;
    s.engine = Engine::SQLite;
    s.databaseName = path;
    return s;
}

// A shop's embedded database with sales in it, and values that a copy most
// easily gets wrong: doubles that have no short decimal form, date-times with
// milliseconds, empty texts beside nulls, Chinese text with line breaks.
void createShop(const QString& path) {
    // Opening the file for writing creates it empty, so the session opens an existing file.
    // initDatabase lays down the schema and ShopBooks writes the shop's data before the edge-case
    // rows go in. An ASSERT in this helper returns from it at the first failing statement,
    // printing that SQL.
    QFile(path).open(QIODevice::WriteOnly);
    DbSession dm(QStringLiteral("copy-source"));
    dm.open(sqliteFile(path));
    initDatabase(dm, InitOptions{});
    ShopBooks(dm).writeShop();
    for (const char* sql : {
             "insert into huiyjibxinx (bianh,xingm,dianhhaom,kaye,beizh,kaikriq,kazhtaidaim,jfye,hysr) "
             "values ('0000000020','',null,0,'','2026-03-01 00:00:00.000','挂失卡',0,'')",
             "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) "
             "values ('0000000020',0,'发卡','0001','2026-03-01 08:00:00.000')",
             "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) "
             "values ('0000000020',0,'发卡赠送','0001','2026-03-01 08:00:00.000')",
             "insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('第一车间','',null)",
             "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) "
             "values ('0001','洗车',0.30000000000000004,'第一行\n第二行')",
             "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) "
             "values ('0002','打蜡',123456789.12345678,null)",
             "insert into history (sj,chaozyuandaim,caozyuanxming,caozzhaiy) "
             "values ('2026-03-14 23:59:59.999','0001','系统管理员','登录系统')",
             "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) values ('0002','收银','',1)",
         }) {
        QSqlQuery q(dm.database());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }
}

// Another workstation recharging card 0000000002 `count` times through the
// sqlite3 shell: each recharge's 充值 row, its 充值赠送 row of 0 and the balance
// in one transaction (not flushed to disk, to be quick), one millisecond apart.
bool startRecharges(QProcess& writer, const QString& folder, const QString& shop, int count) {
    // .timeout 10000 makes the shell wait up to ten seconds on a locked database instead of
    // failing, which matters while a backup holds it. begin immediate takes the write lock at the
    // start of each transaction, so each recharge's three statements commit together.
    QString script = QStringLiteral(".timeout 10000\npragma synchronous=off;\n");
    for (int i = 0; i < count; ++i) {
        // Timestamps rise by one millisecond from 10:00:00.000; for example, i = 1234 gives
        // 10:00:01.234. 5000 recharges therefore end at 10:00:04.999, all at or after the cutoff
        // the tests count from.
        const QString at = QDateTime(QDate(2026, 3, 15), QTime(10, 0)).addMSecs(i).toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        script += QStringLiteral(
            "begin immediate;"
            "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
            "('0000000002',0.1,'充值','0001','%1');"
            "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
            "('0000000002',0,'充值赠送','0001','%1');"
            "update huiyjibxinx set kaye = kaye + 0.1 where bianh = '0000000002';"
            "commit;\n").arg(at);
    }
    QFile file(QDir(folder).filePath(QStringLiteral("recharges.sql")));
    // A failed open or a failed write returns false before any process starts, which fails the
    // caller's ASSERT.
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) {
        return false;
    }
    file.close();
    // Returns as soon as the shell has started. The recharges then run alongside the test, and
    // callers wait for the process themselves.
    writer.start(QStringLiteral("sqlite3"), {shop, ".read " + file.fileName()});
    return writer.waitForStarted();
}

// Gives the full SQL text of a database from the sqlite3 shell, so two files can be compared
// statement by statement. It waits up to a minute. A nonzero exit is recorded as a failure, but
// the output is still returned.
QString dump(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CopyShop : public DbTest {
protected:
    // Writes a config file into the fixture's temporary folder and returns its path, for passing
    // to velstra-admin as --from, --to or --config.
    QString writeConfigFor(const QString& name, const ConnectionSettings& s) {
        const QString path = m_files.filePath(name);
        writeConfig(path, s);
        return path;
    }

    // Counts the rows of every table tableNames reports for the test's own database, keyed by
    // name. Comparing counts from before and after shows whether a failed or interrupted copy
    // touched the target.
    QMap<QString, int> rowCounts() {
        QMap<QString, int> counts;
        for (const QString& table : tableNames()) {
            counts[table] = count("select count(*) from " + table);
        }
        return counts;
    }

    QTemporaryDir m_files;
};

// Copies the shop file to the suite's database, verifies it, copies it back to a new SQLite file
// and compares dumps. The awkward values from createShop must survive both legs exactly.
TEST_P(CopyShop, RoundTripThroughTheEngineGivesTheSameDatabase) {
    const QString shop = m_files.filePath("shop.db");
    createShop(shop);
    const QString fromIni = writeConfigFor("shop.ini", sqliteFile(shop));
    const QString serverIni = writeConfigFor("server.ini", testConnection(engine()));
    const QString back = m_files.filePath("back.db");  // not there yet: copy creates it
    const QString backIni = writeConfigFor("back.ini", sqliteFile(back));

    const AdminRun there = runAdmin({"copy", "--from", fromIni, "--to", serverIni});
    ASSERT_EQ(there.exitCode, 0) << there.output.toStdString();
    EXPECT_TRUE(there.output.contains("row counts and sums agree")) << there.output.toStdString();
    // Exact equality on purpose: the card's balance must arrive with every bit of the double, not
    // as a rounded decimal.
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh = '0000000003'").toDouble(),
              0.1 + 0.2 + 1.0 / 3);
    // An empty name and a null phone must stay distinct after the copy; createShop wrote exactly
    // one card with that combination.
    EXPECT_EQ(count("select count(*) from huiyjibxinx where xingm = '' and dianhhaom is null"), 1);

    const AdminRun verify = runAdmin({"verify", "--config", serverIni});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();

    const AdminRun home = runAdmin({"copy", "--from", serverIni, "--to", backIni});
    ASSERT_EQ(home.exitCode, 0) << home.output.toStdString();
    const QString original = dump(shop);
    // sqlite3 writes every double with all its digits.
    EXPECT_TRUE(original.contains("0.3000000000000000444")) << original.toStdString();
    EXPECT_EQ(dump(back), original);

    // One sale line changed by a cent on the target: its table no longer agrees.
    execSql("update xiaofmingxliush set zhje = zhje + 0.01 where xiaofliebhao = '9999'");
    DbSession source(QStringLiteral("copy-compare"));
    source.open(sqliteFile(shop));
    // compareDatabases gives one entry per table. Every table but the changed one must still
    // match, so the check both catches a one-cent difference and names the right table.
    for (const TableTotals& t : compareDatabases(source, dm())) {
        EXPECT_EQ(t.same, t.table != "xiaofmingxliush") << t.table.toStdString();
    }
}

TEST_P(CopyShop, FailedCopyLeavesTheTargetAsItWas) {
    const QString shop = m_files.filePath("shop.db");
    createShop(shop);
    const QString fromIni = writeConfigFor("shop.ini", sqliteFile(shop));
    const QString serverIni = writeConfigFor("server.ini", testConnection(engine()));

    // Each case arranges a different reason for the copy to fail, and message is the table name
    // the output must mention.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    // Holds the column rename across one run. It is reset straight after the run so the column is
    // back before rowCounts reads the tables.
    std::unique_ptr<RenamedColumn> renamed;
    const Case cases[] = {
        // The last table's insert fails after all others are written.
        {"failing statement",
         [&] { renamed = std::make_unique<RenamedColumn>(dm(), "xianjxiaofmingxlius", "zhje"); },
         "xianjxiaofmingxlius"},
        {"target holds a card",
         [&] { execSql("insert into huiyjibxinx (bianh,kaye,jfye) values ('0000000077',5,0)"); },
         "huiyjibxinx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Counts are taken after arranging, so a card the case itself added to the target is part
        // of what must stay unchanged.
        const QMap<QString, int> before = rowCounts();
        const AdminRun run = runAdmin({"copy", "--from", fromIni, "--to", serverIni});
        EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("nothing copied")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
        renamed.reset();
        EXPECT_EQ(rowCounts(), before);
        EXPECT_EQ(scalar("select yonghmim from yonghdaim where yonghdaim = '0001'"), "7391");
    }
}

// Ctrl-C or SIGTERM once a table is written: the copy stops at the next batch,
// the target is as before (an existing database) or gone (a file the copy made).
TEST_P(CopyShop, InterruptedCopyLeavesNothingHalfWritten) {
    const QString shop = m_files.filePath("shop.db");
    createShop(shop);
    const QString fromIni = writeConfigFor("shop.ini", sqliteFile(shop));
    const QString serverIni = writeConfigFor("server.ini", testConnection(engine()));
    const QString fresh = m_files.filePath("fresh.db");
    const QString freshIni = writeConfigFor("fresh.ini", sqliteFile(fresh));
    const QMap<QString, int> before = rowCounts();
    // Each signal is tried against both an existing database and a new file. The progress callback
    // raises the signal itself when the second table finishes, so the interruption lands at a
    // known point.
    for (int signal : {SIGINT, SIGTERM}) {
        for (const QString& toIni : {serverIni, freshIni}) {
            SCOPED_TRACE(toIni.toStdString() + " signal " + std::to_string(signal));
            int tablesWritten = 0;
            const int code = runCopyCommand(
                {"velstra-admin", "copy", "--from", fromIni, "--to", toIni},
                [&](const CopyProgress& p) {
                    // copied == total marks a finished table. The total > 0 guard leaves out empty
                    // tables, which would otherwise count as finished at zero rows.
                    if (p.total > 0 && p.copied == p.total && ++tablesWritten == 2) {
                        std::raise(signal);
                    }
                });
            // kAdminInterrupted is the exit code a stopped copy must return, distinct from the
            // failure code 2 the other tests expect.
            EXPECT_EQ(code, kAdminInterrupted);
            EXPECT_EQ(tablesWritten, 2);  // nothing copied after the signal
            EXPECT_EQ(rowCounts(), before);
            EXPECT_EQ(scalar("select yonghmim from yonghdaim where yonghdaim = '0001'"), "7391");
            // The SQLite file the copy would have created must not exist, even though two tables
            // had been written into it.
            EXPECT_FALSE(QFile::exists(fresh));
        }
    }
    // The process's own handling of the signals is back.
    struct sigaction now {};
    // Passing a null new action only reads the current SIGINT disposition, which must be the
    // default again once runCopyCommand has returned.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

VELSTRA_DB_TEST_SUITE(CopyShop);

// Breaks the source rather than the target. Renaming a column in a table the copy reads makes that
// read fail after earlier tables have gone into new.db, and the half-made file must be removed.
TEST(CopyShopToNewFile, SourceFailingMidwayLeavesNoDatabase) {
    QTemporaryDir dir;
    const QString shop = dir.filePath("shop.db");
    createShop(shop);
    {
        // Scoped so this session is closed before velstra-admin opens the same file.
        DbSession dm(QStringLiteral("copy-break"));
        dm.open(sqliteFile(shop));
        dm.execDirect("alter table xianjxiaofmingxlius rename column zhje to zhje_gone");
    }
    writeConfig(dir.filePath("a.ini"), sqliteFile(shop));
    writeConfig(dir.filePath("b.ini"), sqliteFile(dir.filePath("new.db")));
    const AdminRun run =
        runAdmin({"copy", "--from", dir.filePath("a.ini"), "--to", dir.filePath("b.ini")});
    EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("new.db")));
}

// Starts a concurrent writer, waits until at least 100 recharges have committed, then backs up
// mid-stream. The copy must pass verify and hold between 100 and all of the recharges.
TEST(Backup, TakenWhileAnotherConnectionWritesIsAValidDatabaseWithBooksThatHold) {
    QTemporaryDir dir;
    const QString shop = dir.filePath("shop.db");
    createShop(shop);
    writeConfig(dir.filePath("shop.ini"), sqliteFile(shop));
    const int kRecharges = 5000;

    QProcess writer;
    ASSERT_TRUE(startRecharges(writer, dir.path(), shop, kRecharges));

    DbSession watch(QStringLiteral("backup-watch"));
    watch.open(sqliteFile(shop));
    auto recharges = [&] {
        QSqlQuery q(watch.database());
        q.exec("select count(*) from cunkmingx where cunkleib = '充值' and rq >= '2026-03-15 10:00:00.000'");
        return q.next() ? q.value(0).toInt() : -1;
    };
    // Polls every 10 ms for at most 3000 tries, about 30 seconds. If the writer never reaches 100,
    // the backup still runs and the later lower-bound check fails.
    for (int i = 0; i < 3000 && recharges() < 100; ++i) {
        QThread::msleep(10);
    }
    const AdminRun run =
        runAdmin({"backup", "--config", dir.filePath("shop.ini"), "--to", dir.filePath("copy.db")});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The writer must finish cleanly with every recharge in the shop, so the backup's hold on the
    // database never made a transaction fail.
    writer.waitForFinished(120000);
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(recharges(), kRecharges);

    writeConfig(dir.filePath("copy.ini"), sqliteFile(dir.filePath("copy.db")));
    const AdminRun verify = runAdmin({"verify", "--config", dir.filePath("copy.ini"), "--json"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();

    DbSession copy(QStringLiteral("backup-copy"));
    copy.open(sqliteFile(dir.filePath("copy.db")));
    QSqlQuery q(copy.database());
    q.exec("select count(*) from cunkmingx where cunkleib = '充值' and rq >= '2026-03-15 10:00:00.000'");
    ASSERT_TRUE(q.next());
    EXPECT_GE(q.value(0).toInt(), 100);
    EXPECT_LE(q.value(0).toInt(), kRecharges);
    q.finish();
    copy.close();

    // An existing backup is kept unless replacing it is asked for.
    EXPECT_EQ(runAdmin({"backup", "--config", dir.filePath("shop.ini"), "--to",
                        dir.filePath("copy.db")}).exitCode, 2);
    EXPECT_EQ(runAdmin({"backup", "--config", dir.filePath("shop.ini"), "--to",
                        dir.filePath("copy.db"), "--replace"}).exitCode, 0);
}

TEST(DailyBackup, TakenOnceADayBesideTheDatabaseKeepingTheNewestFourteen) {
    QTemporaryDir dir;
    const QString shop = dir.filePath("shop.db");
    createShop(shop);
    // An empty folder setting means a backup folder beside the database, a relative setting is
    // resolved from the database's folder, and an absolute one is used as it is.
    EXPECT_EQ(dailyBackupFolder(shop, ""), dir.filePath("backup"));
    EXPECT_EQ(dailyBackupFolder(shop, "copies"), dir.filePath("copies"));
    EXPECT_EQ(dailyBackupFolder(shop, "/srv/velstra-copies"), "/srv/velstra-copies");
    const QString folder = dailyBackupFolder(shop, "");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Fifteen older copies, and files that are no copies of this database.
    for (int day = 1; day <= 15; ++day) {
        // Copies are named after the database's base name and the date, for example
        // shop-20261213.db, as the checks below confirm.
        QFile(dailyBackupPath(folder, shop, QDate(2026, 11, day))).open(QIODevice::WriteOnly);
    }
    // These names differ in base name, extension or date length, so they must be neither listed
    // nor pruned; shop-2026111.db has only seven date digits.
    for (const char* other : {"other-20261101.db", "shop-notes.txt", "shop-2026111.db"}) {
        QFile(QDir(folder).filePath(other)).open(QIODevice::WriteOnly);
    }

    const QDate today(2026, 12, 13);
    EXPECT_EQ(takeDailyBackup(shop, folder, today), dir.filePath("backup/shop-20261213.db"));
    const QStringList kept = dailyBackups(folder, shop);
    ASSERT_EQ(kept.size(), kDailyBackupsKept);
    // Fifteen November copies plus today's make sixteen. Keeping fourteen drops 1 and 2 November,
    // so the oldest kept is 3 November and the newest is today.
    EXPECT_EQ(QFileInfo(kept.first()).fileName(), "shop-20261103.db");
    EXPECT_EQ(QFileInfo(kept.last()).fileName(), "shop-20261213.db");
    for (const char* other : {"other-20261101.db", "shop-notes.txt", "shop-2026111.db"}) {
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(other))) << other;
    }
    // The copy is the shop's books; a second start the same day takes none.
    EXPECT_EQ(dump(dir.filePath("backup/shop-20261213.db")), dump(shop));
    // A second call on the same day returns an empty path and takes no copy, so the count stays at
    // the limit.
    EXPECT_EQ(takeDailyBackup(shop, folder, today), QString());
    EXPECT_EQ(dailyBackups(folder, shop).size(), kDailyBackupsKept);
}

// The same race as the Backup test, but through startDailyBackup on the worker thread with a
// relative BackupFolder. The copy must hold at least what had committed before it started.
TEST(DailyBackup, TakenAtStartWhileATillSellsHoldsEveryCommittedSaleAndPassesTheCheck) {
    QTemporaryDir dir;
    const QString shop = dir.filePath("shop.db");
    createShop(shop);
    const int kRecharges = 5000;

    // The program at a till: its own connection, the copy on the backup thread.
    DbSession dm(QStringLiteral("daily-backup"));
    dm.open(sqliteFile(shop));
    AppContext app(dm, dir.filePath("confg.ini"));
    app.config.write("DataBaseConfig", "BackupFolder", "copies");
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    auto recharges = [&] {
        QSqlQuery q(dm.database());
        q.exec("select count(*) from cunkmingx where cunkleib = '充值' and rq >= '2026-03-15 10:00:00.000'");
        return q.next() ? q.value(0).toInt() : -1;
    };

    QProcess writer;
    ASSERT_TRUE(startRecharges(writer, dir.path(), shop, kRecharges));
    for (int i = 0; i < 3000 && recharges() < 100; ++i) {
        QThread::msleep(10);
    }
    const int committedBefore = recharges();
    startDailyBackup(ctx);
    // Waits up to a minute for the serial workers to go idle, so the backup has finished before
    // the file is looked for; a timeout fails the test.
    ASSERT_TRUE(SerialWorker::waitAllIdle(60000));
    writer.waitForFinished(120000);
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(recharges(), kRecharges);
    // A successful daily backup shows no message at all.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();

    const QString copyFile =
        dailyBackupPath(dir.filePath("copies"), shop, app.clock.now().date());
    ASSERT_TRUE(QFile::exists(copyFile));
    DbSession copy(QStringLiteral("daily-backup-copy"));
    copy.open(sqliteFile(copyFile));
    QSqlQuery q(copy.database());
    // quick_check returns the single row ok for an undamaged file.
    ASSERT_TRUE(q.exec("pragma quick_check") && q.next());
    EXPECT_EQ(q.value(0).toString(), "ok");
    ASSERT_TRUE(q.exec("select count(*), sum(kae) from cunkmingx where cunkleib = '充值' and rq >= '2026-03-15 10:00:00.000'") &&
                q.next());
    EXPECT_GE(q.value(0).toInt(), committedBefore);
    EXPECT_LE(q.value(0).toInt(), kRecharges);
    // One moment of the books: the card's balance holds exactly its deposits.
    const int inCopy = q.value(0).toInt();
    ASSERT_TRUE(q.exec("select kaye from huiyjibxinx where bianh = '0000000002'") && q.next());
    const double balance = q.value(0).toDouble();
    q.finish();
    copy.close();
    DbSession original(QStringLiteral("daily-backup-original"));
    original.open(sqliteFile(shop));
    QSqlQuery o(original.database());
    // With every recharge done, the shop's balance minus 0.1 per recharge row gives the balance
    // from before the writer started. The join has one huiyjibxinx row, so count(*) is the
    // recharge count.
    ASSERT_TRUE(o.exec("select kaye - 0.1 * count(*) from huiyjibxinx, cunkmingx "
                       "where huiyjibxinx.bianh = '0000000002' and cunkmingx.bianh = '0000000002' "
                       "and cunkleib = '充值' and rq >= '2026-03-15 10:00:00.000'") && o.next());
    const double before = o.value(0).toDouble();  // the balance before the recharges
    o.finish();
    original.close();
    // This fails if the copy caught a recharge's detail rows without its balance update, or the
    // other way round. For example, 2345 rows in the copy need a balance of before + 234.5.
    EXPECT_NEAR(balance, before + 0.1 * inCopy, 1e-6);
}

TEST(DailyBackup, AFailedCopyIsToldAndLeavesNothing) {
    QTemporaryDir dir;
    const QString shop = dir.filePath("shop.db");
    createShop(shop);
    // A plain file named blocked stands where the folder has to go, so creating blocked/copies
    // cannot succeed.
    QFile(dir.filePath("blocked")).open(QIODevice::WriteOnly);  // a file where the folder goes
    DbSession dm(QStringLiteral("daily-backup-failing"));
    dm.open(sqliteFile(shop));
    AppContext app(dm, dir.filePath("confg.ini"));
    app.config.write("DataBaseConfig", "BackupFolder", "blocked/copies");
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    startDailyBackup(ctx);
    ASSERT_TRUE(SerialWorker::waitAllIdle(60000));
    // Exactly one message, starting with the fixed failure text. No file containing .partial may
    // be left in the database's folder.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).startsWith("今天的数据库自动备份没有成功，营业不受影响"))
        << messages.texts().at(0).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".partial"), QStringList());
}

// For a server database the command cannot copy itself, so it exits with 2 and prints a pg_dump
// command built from host, port, user, output path and database name. The password must appear
// nowhere in the output.
TEST(Backup, ServerDatabaseGetsThePgDumpRecipeWithoutThePassword) {
    QTemporaryDir dir;
    ConnectionSettings s;
    s.engine = Engine::PostgreSQL;
    s.dataSource = "db.example.lan";
    s.port = "5433";
    s.databaseName = "velstra";
    s.userId = "shop";
    s.password = "Secret-7391";
    writeConfig(dir.filePath("pg.ini"), s);
    const AdminRun run =
        runAdmin({"backup", "--config", dir.filePath("pg.ini"), "--to", "/tmp/shop.dump"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.output.contains("pg_dump -Fc -h db.example.lan -p 5433 -U shop -f /tmp/shop.dump velstra"))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("Secret")) << run.output.toStdString();
}

}  // namespace
