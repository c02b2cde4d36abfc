// Start-up: confg.ini read into the session, the connection opened, and the
// messages of a missing or wrong configuration in their order.

#include "app/program_ui.h"
#include "core/schema.h"
#include "ui/screen_context_ui.h"
#include "support/recording.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

namespace {

// Fixture for the start-up tests. Each test gets a new temporary directory and a session named
// "startup", and the context looks for confg.ini in that directory, which does not exist until a
// test writes it. Messages and file dialogs are recorded rather than shown, so tests read them
// back from messages. Member order matters: dir is built before app uses dir.filePath, and app is
// built before ctx.
struct StartUp : ::testing::Test {
    QTemporaryDir dir;
    DbSession dm{"startup"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};

    // Builds a real SQLite database file with the program's tables. It uses a separate session
    // that is destroyed on return, so dm stays closed and DataModuleCreate is the first to open
    // it.
    void makeSqliteDatabase(const QString& name) {
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        ConnectionSettings s;
        s.engine = Engine::SQLite;
        s.databaseName = dir.filePath(name);
        DbSession creator("startup-create");
        creator.open(s);
        // Default InitOptions are enough here; the tests only need the tables to exist, not any
        // particular rows.
        initDatabase(creator, InitOptions{});
    }
};

// The two texts checked word for word: the notice that confg.ini is absent, and the
// wrong-connection notice that ends most failed starts below.
const QString kNoFile = QStringLiteral("数据库配置文件不存在，程序无法启动！");
const QString kBadConnection = QStringLiteral("数据库连接配置不正确，请重新配置！");

}  // namespace

// With no confg.ini at all, start-up fails and shows both notices in that order. Each uses the
// caption 提示 and the information icon, and the failed start must not create the configuration
// file.
TEST_F(StartUp, MissingFileThenFailedConnection) {
    EXPECT_FALSE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.texts(), QStringList({kNoFile, kBadConnection}));
    for (const RecordedMessage& m : messages.shown) {
        EXPECT_EQ(m.caption, QStringLiteral("提示"));
        EXPECT_EQ(m.icon, MessageIcon::Information);
    }
    EXPECT_FALSE(QFile::exists(app.config.path()));  // nothing written back
}

// A relative SQLite name that points at nothing must be explained by name before kBadConnection.
// It must also not be opened in a way that would create an empty file, which a plain SQLite open
// would do.
TEST_F(StartUp, WrongConfigurationOffersTheConnectionScreen) {
    app.config.write("DataBaseConfig", "Driver", "sqlite");
    app.config.write("DataBaseConfig", "DataBaseName", "nowhere.db");
    EXPECT_FALSE(DataModuleCreate(ctx));
    // The cause in words first, the engine's text after it, then the way to the settings.
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts().at(0).contains(QStringLiteral("数据库文件不存在")) &&
                messages.texts().at(0).contains(QStringLiteral("nowhere.db")))
        << messages.texts().at(0).toStdString();
    EXPECT_EQ(messages.texts().at(1), kBadConnection);
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere.db")));  // no empty database created

    // A folder where the file should be is called a folder, not a missing file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.db"));
    // Points the name at the directory just made; messages are cleared first so the size check
    // counts only this second attempt.
    app.config.write("DataBaseConfig", "DataBaseName", dir.filePath("folder.db"));
    messages.clear();
    EXPECT_FALSE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts().at(0).contains(QStringLiteral("是一个文件夹")))
        << messages.texts().at(0).toStdString();
}

// The file is written as raw bytes with CRLF line ends and a GBK-encoded dm value, so the reader
// must decode GBK. All five sys and sms values arrive in app.session as strings, "-1" included.
// DatabaseName keeps the relative name as written.
TEST_F(StartUp, GoodConfigurationFillsTheSessionValues) {
    makeSqliteDatabase("shop.db");
    const QByteArray ini = "[DataBaseConfig]\r\nDriver=sqlite\r\nDataBaseName=shop.db\r\n"
                           "[sys]\r\ndm=" + encodeGbk(QStringLiteral("前台")) +
                           "\r\ndyj=0\r\nbqdyj=-1\r\n[sms]\r\ndxzh=acc\r\ndxmm=pw\r\n";
    // Written through QFile rather than app.config.write so the exact bytes, encoding included,
    // are under the test's control.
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

// A database file that exists but cannot serve the program counts as a failed connection: some
// non-empty reason first, then kBadConnection, with dm left closed. This must hold for each of the
// three contents.
TEST_F(StartUp, ADatabaseWithoutTheTablesIsAFailedConnection) {
    makeSqliteDatabase("shop.db");
    QFile whole(dir.filePath("shop.db"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // The three contents are zero bytes, 300 copies of a text line, and the first third of the
    // valid file just built.
    const QByteArray contents[] = {
        QByteArray(),                                  // empty
        QByteArray("this is no database\n").repeated(300),  // not a database
        bytes.left(bytes.size() / 3),                  // cut short
    };
    app.config.write("DataBaseConfig", "Driver", "sqlite");
    app.config.write("DataBaseConfig", "DataBaseName", "broken.db");
    for (const QByteArray& content : contents) {
        QFile f(dir.filePath("broken.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // Cleared each round so the count of two refers to this attempt alone.
        messages.shown.clear();
        EXPECT_FALSE(DataModuleCreate(ctx));
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_FALSE(messages.texts().at(0).isEmpty());
        EXPECT_EQ(messages.texts().at(1), kBadConnection);
        EXPECT_FALSE(dm.isOpen());
    }
}

// A database missing one column gets a single message naming the table and column and saying
// nothing was changed. kBadConnection does not follow, and the session is closed afterwards.
TEST_F(StartUp, ADatabaseLackingAColumnIsNamedNotCalledAWrongConfiguration) {
    makeSqliteDatabase("shop.db");
    {
        ConnectionSettings s;
        s.engine = Engine::SQLite;
        s.databaseName = dir.filePath("shop.db");
        // The inner scope destroys this session at its closing brace, so its connection is gone
        // before DataModuleCreate opens the file.
        DbSession older("startup-older");
        older.open(s);
        older.execDirect("alter table huiyjibxinx drop column hysr");
    }
    app.config.write("DataBaseConfig", "Driver", "sqlite");
    app.config.write("DataBaseConfig", "DataBaseName", "shop.db");
    EXPECT_FALSE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).startsWith(
        "数据库缺少本程序需要的数据表 huiyjibxinx 的字段 hysr。数据库没有被改动。"))
        << messages.texts().at(0).toStdString();
    EXPECT_FALSE(dm.isOpen());
}

TEST_F(StartUp, AConfigurationFileThatCannotBeReadIsSaidAndNotUsed) {
    // Makes the configuration path a named pipe with mode 0600; the assert on 0 means the pipe was
    // created. The file then exists but is not a regular file, and the first message must quote
    // its path.
    ASSERT_EQ(::mkfifo(app.config.path().toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(DataModuleCreate(ctx));  // returns at once: the FIFO is never opened
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].text.contains(app.config.path()));
    EXPECT_EQ(messages.shown[1].text, kBadConnection);
}

// InitialPassword 12345678 and CardPassword 1234567 each give one message, in that order, and the
// defaults 7391 and 580247 are used instead; start-up still succeeds. Chinese characters, a space
// and a semicolon are accepted as they are. This is checked through passwordSettingProblems
// without restarting.
TEST_F(StartUp, PasswordsNobodyCouldTypeAreReportedAndReplacedByTheDefaults) {
    makeSqliteDatabase("shop.db");
    app.config.write("DataBaseConfig", "Driver", "sqlite");
    app.config.write("DataBaseConfig", "DataBaseName", "shop.db");
    app.config.write("sys", "InitialPassword", "12345678");
    app.config.write("sys", "CardPassword", "1234567");
    EXPECT_TRUE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].text.contains("InitialPassword"));
    EXPECT_TRUE(messages.shown[0].text.contains("7391"));
    EXPECT_TRUE(messages.shown[1].text.contains("CardPassword"));
    EXPECT_EQ(app.initialOperatorPassword(), "7391");
    EXPECT_EQ(app.initialCardPassword(), "580247");

    app.config.write("sys", "InitialPassword", QStringLiteral("九八七六五四"));
    app.config.write("sys", "CardPassword", "a b;c");
    EXPECT_TRUE(app.passwordSettingProblems().isEmpty());
    EXPECT_EQ(app.initialOperatorPassword(), QStringLiteral("九八七六五四"));
    EXPECT_EQ(app.initialCardPassword(), "a b;c");
}

// libpq's and SQLite's English never stands alone: a Chinese cause comes first.
TEST(ConnectionFailure, EachCauseIsSaidInChineseBeforeTheEngineText) {
    // Each engine text must come back after the prefix 无法连接数据库 and its Chinese cause, kept whole.
    // The last row is the catch-all for text nothing matches. The sslmode row expects the
    // hyphenated spelling verify-full in the answer to "verify_full".
    const struct {
        const char* engine;
        const char* cause;
    } cases[] = {
        {"SSL error: certificate verify failed: certificate has expired", "证书已过期"},
        {"FATAL: connection requires a valid client certificate", "要求客户端证书"},
        {"invalid sslmode value: \"verify_full\"", "verify-full"},
        {"password authentication failed for user \"shop\"", "用户名或密码不对"},
        {"could not connect to server: Connection refused", "没有在运行"},
        {"unable to open database file", "无法打开数据库文件"},
        {"something nobody foresaw", "请检查数据库连接配置"},
    };
    for (const auto& c : cases) {
        const QString text = connectionFailureText(QString::fromUtf8(c.engine));
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接数据库"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.engine))) << text.toStdString();
    }
    // The program's own refusal of a setting is Chinese already and stays as it is.
    EXPECT_EQ(connectionFailureText(QStringLiteral("SSLRootCert 中不能有“;”")),
              QStringLiteral("SSLRootCert 中不能有“;”"));
}

// Calls setUpApplication directly, without the fixture. The display name must equal the
// application name and differ from kApplicationTitle.
TEST(Application, CaptionsAreTheWindowsOwn) {
    setUpApplication();
    // A display name would be appended to every caption ("提示 — ...").
    EXPECT_NE(QGuiApplication::applicationDisplayName(), kApplicationTitle);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(StartUp, ASqlServerValueTheDriverCannotCarryIsNamed) {
    // No Driver is written, only DataSource and a password holding "};" and "={". The first
    // message must name the password field by its quoted label 密码, followed by kBadConnection.
    app.config.write("DataBaseConfig", "DataSource", "127.0.0.1");
    app.config.write("DataBaseConfig", "password", "x};DATABASE={other");
    EXPECT_FALSE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("“密码”")));
    EXPECT_EQ(messages.shown[1].text, kBadConnection);
}

// A server whose certificate another CA signed: the reason first, then the usual
// failed-connection path.
TEST_F(StartUp, ARefusedServerCertificateIsSaidInWords) {
    // The list form writes every key in one call and reports success. The port and the CA file
    // come from VELSTRA_PG_PORT and VELSTRA_PG_WRONG_CA, and verify-full makes the client check
    // the server certificate against that CA.
    ASSERT_TRUE(app.config.write({{"DataBaseConfig", "Driver", "postgresql"},
                                  {"DataBaseConfig", "DataSource", "localhost"},
                                  {"DataBaseConfig", "port", qEnvironmentVariable("VELSTRA_PG_PORT")},
                                  {"DataBaseConfig", "DataBaseName", "postgres"},
                                  {"DataBaseConfig", "UserID", "postgres"},
                                  {"DataBaseConfig", "SSLMode", "verify-full"},
                                  {"DataBaseConfig", "SSLRootCert",
                                   qEnvironmentVariable("VELSTRA_PG_WRONG_CA")}}));
    EXPECT_FALSE(DataModuleCreate(ctx));
    ASSERT_EQ(messages.shown.size(), 2);
    // The printed message on failure shows which reason text was produced instead of the CA one.
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("CA证书"))) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[1].text, kBadConnection);
}
