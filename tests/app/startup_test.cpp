// Start-up: confg.ini read into the session, the connection opened, and the
// messages of a missing or wrong configuration in their order.

#include "app/program_ui.h"
#include "app/schema.h"
#include "app/screen_context_ui.h"
#include "support/recording.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

struct StartUp : ::testing::Test {
    QTemporaryDir dir;
    Tf_dm dm{"startup"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};

    void makeSqliteDatabase(const QString& name) {
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        ConnectionSettings s;
        s.engine = Engine::SQLite;
        s.databaseName = dir.filePath(name);
        Tf_dm creator("startup-create");
        creator.open(s);
        initDatabase(creator, InitOptions{});
    }
};

const QString kNoFile = QStringLiteral("数据库配置文件不存在，程序无法启动！");
const QString kBadConnection = QStringLiteral("数据库连接配置不正确，请重新配置！");

}  // namespace

TEST_F(StartUp, MissingFileThenFailedConnection) {
    EXPECT_FALSE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.texts(), QStringList({kNoFile, kBadConnection}));
    for (const RecordedMessage& m : messages.shown) {
        EXPECT_EQ(m.caption, QStringLiteral("提示"));
        EXPECT_EQ(m.icon, MessageIcon::Information);
    }
    EXPECT_FALSE(QFile::exists(app.config.path()));  // nothing written back
}

TEST_F(StartUp, WrongConfigurationOffersTheConnectionScreen) {
    app.config.write("DataBaseConfig", "Driver", "sqlite");
    app.config.write("DataBaseConfig", "DataBaseName", "nowhere.db");
    EXPECT_FALSE(DataModuleCreate(ctx));
    EXPECT_EQ(messages.texts(), QStringList({kBadConnection}));
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere.db")));  // no empty database created
}

TEST_F(StartUp, GoodConfigurationFillsTheSessionValues) {
    makeSqliteDatabase("shop.db");
    const QByteArray ini = "[DataBaseConfig]\r\nDriver=sqlite\r\nDataBaseName=shop.db\r\n"
                           "[sys]\r\ndm=" + encodeGbk(QStringLiteral("前台")) +
                           "\r\ndyj=0\r\nbqdyj=-1\r\n[sms]\r\ndxzh=acc\r\ndxmm=pw\r\n";
    QFile f(app.config.path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    EXPECT_TRUE(DataModuleCreate(ctx));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(dm.isOpen());
    EXPECT_EQ(app.session.dm, QStringLiteral("前台"));
    EXPECT_EQ(app.session.dyj, "0");
    EXPECT_EQ(app.session.bqdyj, "-1");
    EXPECT_EQ(app.session.dxzh, "acc");
    EXPECT_EQ(app.session.dxmm, "pw");
    EXPECT_EQ(app.session.DatabaseName, "shop.db");
}
