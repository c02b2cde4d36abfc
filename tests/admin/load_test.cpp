// The load program, short: two workstations of 300 operations each on the test
// database of each engine, then the book check. It exits 0 only when nothing
// failed and the books hold.

#include "support/db_fixture.h"

#include <QProcess>

using namespace velstra;
using velstra::test::DbTest;

class LoadRun : public DbTest {};
VELSTRA_DB_TEST_SUITE(LoadRun);

TEST_P(LoadRun, TwoWorkstationsLeaveTheBooksExact) {
    const ConnectionSettings s = velstra::test::testConnection(engine());
    IniFile& ini = app().config;
    ASSERT_TRUE(ini.write({{"DataBaseConfig", "Driver", engineName(engine())},
                           {"DataBaseConfig", "DataSource", s.dataSource},
                           {"DataBaseConfig", "port", s.port},
                           {"DataBaseConfig", "DatabaseName", s.databaseName},
                           {"DataBaseConfig", "UserID", s.userId},
                           {"DataBaseConfig", "PassWord", s.password}}));
    QProcess load;
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start(QStringLiteral(VELSTRA_LOAD_PATH),
               {"--config", ini.path(), "--workers", "2", "--operations", "300", "--seed", "7",
                "--cards", "4"});
    ASSERT_TRUE(load.waitForFinished(600000));
    const QString output = QString::fromUtf8(load.readAll());
    EXPECT_EQ(load.exitCode(), 0) << output.toStdString();
    // Every kind of operation ran, on cards both workstations share.
    const QStringList kinds = {"\"issue\"",     "\"recharge\"",    "\"card_sale\"",
                               "\"cash_sale\"", "\"free_points\"", "\"redemption\""};
    for (const QString& kind : kinds) {
        EXPECT_TRUE(output.contains(kind)) << kind.toStdString() << "\n" << output.toStdString();
    }
    EXPECT_EQ(count("select count(*) from xiaofmingx"),
              count("select count(distinct liushh) from xiaofmingx"));
}
