// Where confg.ini is found, and the first start of an installed program: the
// embedded database in the user's folder offered on the connection screen.

#include "core/config_location.h"
#include "app/connection_screen.h"
#include "app/first_start_ui.h"
#include "core/schema.h"
#include "support/recording.h"
#include "support/widget_driver.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

TEST(ConfigLocation, BesideTheProgramFirstElseTheUsersOwn) {
    QTemporaryDir program;
    QTemporaryDir user;
    const QString beside = program.filePath("confg.ini");
    const QString own = user.filePath("confg.ini");
    // Neither file exists yet, so the user's own path is returned as the place a new file would
    // go.
    EXPECT_EQ(locateConfigFile(program.path(), user.path()), own);
    QFile(own).open(QIODevice::WriteOnly);
    // Only the user's file exists, so it is chosen.
    EXPECT_EQ(locateConfigFile(program.path(), user.path()), own);
    QFile(beside).open(QIODevice::WriteOnly);
    // Once a file sits beside the program, it is chosen even though the user's file is also there.
    EXPECT_EQ(locateConfigFile(program.path(), user.path()), beside);
}

TEST(ConfigLocation, FirstConfigurationNamesTheEmbeddedDatabase) {
    const QString path = QStringLiteral("/home/店员/.local/share/velstra/velstra.db");
    // The returned bytes are the whole first confg.ini for the given database path and workstation
    // name.
    const QByteArray content = firstConfigContent(path, QStringLiteral("收银台1"));
    // Lines end in CR LF.
    EXPECT_TRUE(content.contains("\r\n"));
    EXPECT_EQ(iniRead(content, "DataBaseConfig", "Driver"), "sqlite");
    EXPECT_EQ(iniRead(content, "DataBaseConfig", "DatabaseName"), path);
    EXPECT_EQ(iniRead(content, "sys", "dm"), QStringLiteral("收银台1"));
    // dyj and bqdyj both start at -1.
    EXPECT_EQ(iniRead(content, "sys", "dyj"), "-1");
    EXPECT_EQ(iniRead(content, "sys", "bqdyj"), "-1");
}

namespace {

// A user whose configuration and data folders are empty temporary folders.
struct FirstStart : ::testing::Test {
    // Holds the temporary config and data folders that the XDG variables are pointed at.
    QTemporaryDir home;
    // The previous values are put back in TearDown so that later tests see the environment
    // unchanged.
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // These are held by pointer so they can be built in SetUp, after the XDG variables point into
    // home. app takes *dm, and ctx takes *app.
    std::unique_ptr<DbSession> dm;
    std::unique_ptr<AppContext> app;
    RecordingMessages messages;
    RecordingFileDialogs files;
    std::unique_ptr<ScreenContext> ctx;

    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        dm = std::make_unique<DbSession>(QStringLiteral("first-start-test"));
        // The config path under XDG_CONFIG_HOME where a first start is expected to write.
        app = std::make_unique<AppContext>(*dm, home.filePath("config/velstra/confg.ini"));
        ctx = std::make_unique<ScreenContext>(ScreenContext{*app, messages, files});
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_DATA_HOME", savedData);
    }
    // Where the embedded database is expected to appear under XDG_DATA_HOME.
    QString databasePath() const { return home.filePath("data/velstra/velstra.db"); }
};

}  // namespace

TEST_F(FirstStart, KeepingTheOfferCreatesTheEmbeddedDatabase) {
    ASSERT_TRUE(isFirstStart(*ctx));
    QString shownFile;
    QString shownDatabase;
    // The callback acts as the operator. It opens the screen, notes what the screen shows, accepts
    // the defaults, and returns whether the dialog was accepted.
    const bool ok = offerFirstConfiguration(*ctx, [&](ConnectionScreen& screen) {
        screen.open();
        shownFile = control<QLabel>(&screen, "pzwj")->text();
        shownDatabase = control<QLineEdit>(&screen, "sjkm")->text();
        control<QPushButton>(&screen, "Button1")->click();
        return screen.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(ok) << messages.texts().join('\n').toStdString();
    // Label pzwj shows the config file's path, and sjkm is prefilled with the database path in the
    // data folder.
    EXPECT_EQ(shownFile, QStringLiteral("配置文件：") + app->config.path());
    EXPECT_EQ(shownDatabase, databasePath());
    EXPECT_FALSE(isFirstStart(*ctx));
    // The saved engine is SQLite. In the permission check that follows, the mask 0x0FFF drops the
    // owner flags that QFile::permissions reports alongside the user flags. That leaves read and
    // write for the user only, with nothing for group or others.
    EXPECT_EQ(app->config.read("DataBaseConfig", "Driver"), "sqlite");
    // It will hold a database password: the owner's alone.
    EXPECT_EQ(QFile::permissions(app->config.path()) & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Two messages are expected: the save confirmation and one naming where the database was
    // created.
    ASSERT_EQ(messages.texts().size(), 2);  // 配置完成！ and where the database is
    EXPECT_TRUE(messages.texts().at(1).contains(databasePath()));

    // The new database holds the system's tables and operator 0001.
    ConnectionSettings settings;
    ASSERT_TRUE(readConnectionSettings(app->config, &settings));
    DbSession check(QStringLiteral("first-start-check"));
    check.open(settings);
    // initDatabase ran on the new file, so it holds every table of tableNames().
    EXPECT_EQ(existingTables(check).size(), tableNames().size());
    check.close();
}

TEST_F(FirstStart, CancellingLeavesNothingBehind) {
    // Returning false without opening the screen is how the operator cancels.
    const bool ok = offerFirstConfiguration(*ctx, [](ConnectionScreen&) { return false; });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFile::exists(app->config.path()));
    EXPECT_FALSE(QFile::exists(databasePath()));
    // It is still a first start, so the offer will come again next time.
    EXPECT_TRUE(isFirstStart(*ctx));
    // Not even the folders it made for them.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("config/velstra")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/velstra")));
}

TEST_F(FirstStart, AnExistingDatabaseIsKept) {
    // The operator points the offer at a database that is already there.
    QTemporaryDir other;
    const QString existing = other.filePath("shop.db");
    // Opening SQLite expects the file to exist, so an empty file is created first.
    QFile(existing).open(QIODevice::WriteOnly);
    {
        ConnectionSettings s;
        s.engine = Engine::SQLite;
        s.databaseName = existing;
        DbSession creator(QStringLiteral("first-start-existing"));
        creator.open(s);
        // The existing database gets the full schema and one row to recognise it by.
        initDatabase(creator, InitOptions{});
        creator.execDirect(QStringLiteral("insert into danwbiao (danwmingch) values ('老客户')"));
    }
    const bool ok = offerFirstConfiguration(*ctx, [&](ConnectionScreen& screen) {
        screen.open();
        // The operator replaces the prefilled path with the existing file.
        control<QLineEdit>(&screen, "sjkm")->setText(existing);
        control<QPushButton>(&screen, "Button1")->click();
        return true;
    });
    ASSERT_TRUE(ok);
    // Choosing another file means the default embedded database is not created.
    EXPECT_FALSE(QFile::exists(databasePath()));
    ConnectionSettings settings;
    ASSERT_TRUE(readConnectionSettings(app->config, &settings));
    DbSession check(QStringLiteral("first-start-kept"));
    check.open(settings);
    Statement& q = check.primary;
    q.setSql(QStringLiteral("select * from danwbiao"));
    // The row written earlier is still there, so the chosen database was neither replaced nor
    // emptied.
    EXPECT_TRUE(q.exists());
}
