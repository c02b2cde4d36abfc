// A primary and its streaming standby named together in confg.ini: reports
// read from the standby; when the primary dies and the standby is promoted, a
// till's next action finds the new primary by itself and nothing recorded
// before is lost.

#include "admin/books_check.h"
#include "cards/card_issue.h"
#include "core/app_context.h"
#include "core/db_read.h"
#include "cards/recharge.h"
#include "core/schema.h"
#include "support/money_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velstra;
using namespace velstra::test;

namespace {

// Picks the highest numbered version folder. The numeric sort puts 16 after 9, where a text sort
// would put it before. The result is empty when no server is installed.
QString postgresBin() {
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return versions.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(versions.last());
}

// Runs a server program as the owner of the clusters (postgres, when the tests
// run as root); returns its exit code, its output in `output`.
int runAsOwner(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    // Merged channels put stderr into the captured output too, so failures from initdb or pg_ctl
    // reach the test log.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // PostgreSQL server programs refuse to run as root, so under root they are started through
    // runuser as postgres.
    if (::getuid() == 0) {
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                            postgresBin() + program} + args);
    } else {
        p.start(postgresBin() + program, args);
    }
    // Waits at most two minutes. A crashed program reports -1 instead of its exit code.
    p.waitForFinished(120000);
    if (output) {
        *output = QString::fromLocal8Bit(p.readAll());
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Two clusters of this test's own in a scratch folder, on sockets only.
struct PrimaryAndStandby {
    // Created under /tmp from the template and removed when the struct is destroyed. The
    // destructor body stops the servers first, because members are destroyed after it.
    QTemporaryDir dir{QStringLiteral("/tmp/velstra-failover-XXXXXX")};
    QString sock() const { return dir.filePath(QStringLiteral("sock")); }
    QString primary() const { return dir.filePath(QStringLiteral("primary")); }
    QString standby() const { return dir.filePath(QStringLiteral("standby")); }
    static constexpr int kPrimaryPort = 55432;
    static constexpr int kStandbyPort = 55433;
    // Collects output from every failed or started server program, so an ASSERT can print why
    // setup failed.
    QString log;

    // -w makes pg_ctl wait until the server accepts connections. -k puts its socket in sock(), and
    // listen_addresses='' turns TCP off, so the two test clusters touch no shared port.
    bool start(const QString& data, int port) {
        QString out;
        const int rc = runAsOwner(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), data + QStringLiteral(".log"),
             QStringLiteral("-w"), QStringLiteral("-o"),
             QStringLiteral("-p %1 -k %2 -c listen_addresses=''").arg(port).arg(sock()),
             QStringLiteral("start")},
            &out);
        log += out;
        return rc == 0;
    }

    // Under root the scratch folder is handed to postgres first, because initdb and the servers
    // run as that user and must write there.
    bool setUp() {
        QDir().mkpath(sock());
        if (::getuid() == 0) {
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres"), dir.path()});
        }
        QString out;
        // trust authentication lets the tests connect as postgres over the socket with no
        // password.
        if (runAsOwner(QStringLiteral("initdb"),
                       {QStringLiteral("-D"), primary(), QStringLiteral("-U"), QStringLiteral("postgres"),
                        QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                        QStringLiteral("UTF8"), QStringLiteral("--locale=C")},
                       &out) != 0) {
            log += out;
            return false;
        }
        return start(primary(), kPrimaryPort);
    }

    // Must run after setUp, and after the schema is created, so the base backup copies it. -R
    // writes the standby settings that point replication at the primary, and -X stream carries the
    // WAL needed for a consistent copy.
    bool addStandby() {
        QString out;
        if (runAsOwner(QStringLiteral("pg_basebackup"),
                       {QStringLiteral("-h"), sock(), QStringLiteral("-p"), QString::number(kPrimaryPort),
                        QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-D"), standby(),
                        QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
                        QStringLiteral("-c"), QStringLiteral("fast")},
                       &out) != 0) {
            log += out;
            return false;
        }
        return start(standby(), kStandbyPort);
    }

    // Stops with -m immediate every cluster still holding a postmaster.pid, so no server outlives
    // its deleted folder.
    ~PrimaryAndStandby() {
        for (const QString& data : {primary(), standby()}) {
            if (QFileInfo::exists(data + QStringLiteral("/postmaster.pid"))) {
                runAsOwner(QStringLiteral("pg_ctl"),
                           {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                            QStringLiteral("-w"), QStringLiteral("stop")});
            }
        }
    }

    // libpq pairs the host list with the port list item by item, so the same socket folder appears
    // twice: primary first, standby second. TLS is off because the clusters listen on sockets
    // only.
    ConnectionSettings both() const {
        ConnectionSettings s;
        s.engine = Engine::PostgreSQL;
        s.dataSource = sock() + QLatin1Char(',') + sock();
        s.port = QStringLiteral("%1,%2").arg(kPrimaryPort).arg(kStandbyPort);
        s.databaseName = QStringLiteral("postgres");
        s.userId = QStringLiteral("postgres");
        s.sslMode = QStringLiteral("disable");
        return s;
    }
    ConnectionSettings only(int port) const {
        ConnectionSettings s = both();
        s.dataSource = sock();
        s.port = QString::number(port);
        return s;
    }
};

// Returns an empty string when the card has no row, so a polling caller can tell "not replayed
// yet" from a real balance.
QString balanceOn(DbSession& dm, const QString& card) {
    Statement q(&dm);
    q.setSql(QStringLiteral("select kaye from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), card);
    q.open();
    return q.eof() ? QString() : q.text(QStringLiteral("kaye"));
}

}  // namespace

// Several hosts become libpq's own host list with target_session_attrs=read-write, so only a
// server that accepts writes is kept.
TEST(PostgresFailover, SeveralServersAreLibpqsListAndMustTakeWrites) {
    ConnectionSettings s;
    s.engine = Engine::PostgreSQL;
    s.dataSource = QStringLiteral("hq1, hq2");
    s.port = QStringLiteral("5432,5433");
    const QString options = postgresConnectOptions(s);
    // The blank after the comma in "hq1, hq2" is dropped in the quoted host list.
    EXPECT_TRUE(options.contains("host='hq1,hq2' port='5432,5433' target_session_attrs=read-write"))
        << options.toStdString();
    s.port = QStringLiteral("5432");
    EXPECT_TRUE(postgresConnectOptions(s).contains("port='5432' target_session_attrs")) ;
    // Three ports for two hosts, or a port that is not a number, is refused with DbError instead
    // of being handed to libpq.
    for (const char* wrong : {"5432,5433,5434", "5432,x"}) {
        s.port = QString::fromLatin1(wrong);
        EXPECT_THROW(postgresConnectOptions(s), DbError) << wrong;
    }
    // One server keeps the driver's own host and port.
    s.dataSource = QStringLiteral("hq1");
    s.port = QStringLiteral("5432");
    // With one host and one port the option string carries no host=, leaving the driver's own host
    // and port in effect.
    EXPECT_FALSE(postgresConnectOptions(s).contains("host="));
}

TEST(PostgresFailover, ATillFindsThePromotedStandbyByItselfAndLosesNothing) {
    ASSERT_FALSE(postgresBin().isEmpty()) << "PostgreSQL's server programs are not installed";
    PrimaryAndStandby servers;
    ASSERT_TRUE(servers.setUp()) << servers.log.toStdString();
    {
        // The schema is created on the primary alone, before the base backup, so the standby
        // starts with it.
        DbSession creator(QStringLiteral("failover-create"));
        creator.open(servers.only(PrimaryAndStandby::kPrimaryPort));
        initDatabase(creator, InitOptions{});
    }
    ASSERT_TRUE(servers.addStandby()) << servers.log.toStdString();

    // The till names both; it works on the primary.
    DbSession till(QStringLiteral("failover-till"));
    // Both servers are named; read-write selection lands on the primary while it is up.
    till.open(servers.both());
    NewCard card;
    card.number = QStringLiteral("0000000101");
    card.deposit = yuan("100");
    card.paymentPassword = QStringLiteral("580247");
    card.operatorCode = QStringLiteral("0001");
    card.now = QDateTime::currentDateTime();
    // Deposit 100, then a recharge with 20 and 5, gives the 125 the standby is later expected to
    // show.
    ASSERT_EQ(issueCard(till, card), CardIssue::Issued);
    ASSERT_TRUE(rechargeCard(till, Recharge{card.number, yuan("20"), yuan("5"), "0001", card.now}).has_value());

    // The standby has replayed it before the primary dies.
    DbSession watch(QStringLiteral("failover-watch"));
    watch.open(servers.only(PrimaryAndStandby::kStandbyPort));
    QString replayed;
    // Polls up to 200 times, 50 ms apart, so replication gets about ten seconds to catch up.
    for (int i = 0; i < 200 && replayed != QStringLiteral("125"); ++i) {
        QThread::msleep(50);
        replayed = balanceOn(watch, card.number);
    }
    ASSERT_EQ(replayed, QStringLiteral("125"));
    // Closed so that the later test steps use no open link to the standby.
    watch.close();

    // Reports named to the pair read from the standby, and the books hold there.
    {
        QTemporaryDir folder;
        // With only the main keys in the file, reportDm() is the till's own session.
        AppContext app(till, folder.filePath(QStringLiteral("confg.ini")));
        const ConnectionSettings s = servers.both();
        app.config.write("DataBaseConfig", "Driver", "postgresql");
        app.config.write("DataBaseConfig", "DataSource", s.dataSource);
        app.config.write("DataBaseConfig", "port", s.port);
        app.config.write("DataBaseConfig", "DataBaseName", s.databaseName);
        app.config.write("DataBaseConfig", "UserID", s.userId);
        app.config.write("DataBaseConfig", "SSLMode", "disable");
        EXPECT_EQ(&app.reportDm(), &till);  // not named: the till's own session
        app.config.write("DataBaseConfig", "ReportDataSource", s.dataSource);
        app.config.write("DataBaseConfig", "ReportPort", s.port);
        // A second context reads the same file, now with report keys, and opens a separate session
        // for reports.
        AppContext named(till, app.config.path());
        DbSession& reports = named.reportDm();
        ASSERT_NE(&reports, &till);
        // pg_is_in_recovery() is true only on a standby, proving reports read from it.
        EXPECT_EQ(selectValue(reports, "select pg_is_in_recovery()").toBool(), true);
        const BooksReport books = checkBooks(reports);
        EXPECT_TRUE(books.holds());
        EXPECT_EQ(books.readSessions, 2);  // the standby hands its snapshot on too
    }

    // An immediate stop skips the clean shutdown, much like a crash of the primary.
    ASSERT_EQ(runAsOwner(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), servers.primary(),
                                                  QStringLiteral("-m"), QStringLiteral("immediate"),
                                                  QStringLiteral("-w"), QStringLiteral("stop")}),
              0);
    QString out;
    ASSERT_EQ(runAsOwner(QStringLiteral("pg_ctl"),
                         {QStringLiteral("-D"), servers.standby(), QStringLiteral("-w"), QStringLiteral("promote")},
                         &out),
              0)
        << out.toStdString();
    QElapsedTimer sincePromotion;
    sincePromotion.start();

    // The till's next action: a recharge, on the new primary, without a word.
    bool recharged = false;
    int tries = 0;
    // Retries for up to ten seconds after promotion. Each DbError means the till's connection to
    // the dead primary failed, so it waits 200 ms and tries again, counting attempts.
    while (!recharged && sincePromotion.elapsed() < 10000) {
        ++tries;
        try {
            recharged = rechargeCard(till, Recharge{card.number, yuan("10"), yuan("0"), "0001",
                                                    QDateTime::currentDateTime()})
                            .has_value();
        } catch (const DbError&) {
            QThread::msleep(200);  // the operator presses again
        }
    }
    ASSERT_TRUE(recharged) << "no recharge within 10 s of the promotion";
    // Recorded into the test's XML output so the failover time can be tracked across runs.
    RecordProperty("ms_from_promotion_to_recorded", static_cast<int>(sincePromotion.elapsed()));
    RecordProperty("presses", tries);
    EXPECT_LT(sincePromotion.elapsed(), 10000);
    // 125 plus the new recharge of 10 and 0 gives 135, showing the earlier writes survived.
    EXPECT_EQ(balanceOn(till, card.number), QStringLiteral("135"));
    Statement rows(&till);
    rows.setSql(QStringLiteral("select count(*) n from cunkmingx where bianh='0000000101'"));
    rows.open();
    EXPECT_EQ(rows.text(QStringLiteral("n")), QStringLiteral("6"));  // the issue's pair and two recharges' pairs
    till.close();
}
