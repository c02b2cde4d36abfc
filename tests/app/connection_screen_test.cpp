/*
 * Drives ConnectionScreen the way an operator would: it finds child widgets by object name, types
 * into them, and clicks Button1 to save or Button2 to cancel. Each test gets a fixture whose
 * confg.ini path lies in a fresh temporary folder. Its ScreenContext sends message boxes and file
 * dialogs to recorders instead of showing them. Tests then check the recorded messages, the keys
 * or raw bytes of confg.ini, and whether the screen is still visible. The file exists only after a
 * save goes through or after a test writes it itself.
 */
#include "app/connection_screen.h"
#include "support/db_fixture.h"
#include "support/widget_driver.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

using namespace velstra;
using namespace velstra::test;

namespace {

// Members are built in declaration order, and each later one takes earlier ones by reference. The
// session and the config path feed AppContext, which together with the recorders feeds
// ScreenContext, which feeds the screen.
struct ConnectionScreenFixture : ::testing::Test {
    QTemporaryDir dir;
    DbSession dm{"connection-screen"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    ConnectionScreen screen{ctx};
};

}  // namespace

TEST_F(ConnectionScreenFixture, BothNamesEmptyDoesNothing) {
    screen.open();
    // Only this field is filled, so the server and database names stay empty.
    control<QLineEdit>(&screen, "yhm")->setText("sa");
    control<QPushButton>(&screen, "Button1")->click();
    // With both names empty nothing is saved: no file is written, no message is shown, and the
    // screen stays open.
    EXPECT_FALSE(QFile::exists(app.config.path()));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(screen.isVisible());
}

TEST_F(ConnectionScreenFixture, SavesAllFiveValuesAsTyped) {
    // Written before open() so that the screen shows the stored password.
    app.config.write("DataBaseConfig", "PassWord", "old");
    screen.open();
    auto* mm = control<QLineEdit>(&screen, "mm");
    EXPECT_EQ(mm->text(), "old");
    EXPECT_EQ(mm->echoMode(), QLineEdit::Password);  // a secret is not shown
    // The spaces around the server name are trimmed before it is saved.
    control<QComboBox>(&screen, "fwqm")->setEditText(" 10.0.0.5 ");
    mm->setText("a;b=c");
    control<QPushButton>(&screen, "Button1")->click();
    EXPECT_EQ(app.config.read("DataBaseConfig", "DataSource"), "10.0.0.5");
    // The database name field was left empty and is saved empty. Because a server name was given,
    // the save still goes through.
    EXPECT_EQ(app.config.read("DataBaseConfig", "DatabaseName"), "");
    // With the default engine, semicolons and equals signs are stored exactly as typed.
    EXPECT_EQ(app.config.read("DataBaseConfig", "PassWord"), "a;b=c");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("配置完成！"));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(screen.isVisible());
}

TEST_F(ConnectionScreenFixture, CancelWritesNothing) {
    screen.open();
    control<QLineEdit>(&screen, "sjkm")->setText("shop");
    control<QPushButton>(&screen, "Button2")->click();
    EXPECT_FALSE(QFile::exists(app.config.path()));
}

TEST_F(ConnectionScreenFixture, ShowsAndWritesTheEngine) {
    auto* engine = control<QComboBox>(&screen, "sjklx");
    screen.open();
    // This is read before any Driver key exists. reject() then closes the screen so it can be
    // opened again after Driver is written.
    EXPECT_EQ(engine->currentText(), "SQL Server");  // no Driver: an existing installation
    screen.reject();
    app.config.write("DataBaseConfig", "Driver", "sqlite");
    app.config.write("DataBaseConfig", "DataBaseName", "velstra.db");
    screen.open();
    EXPECT_EQ(engine->currentText(), "SQLite");
    // The accessible name of sjkm follows the chosen engine: it names a file for SQLite and a
    // database name for PostgreSQL.
    EXPECT_EQ(control<QLineEdit>(&screen, "sjkm")->accessibleName(), QStringLiteral("数据库文件"));
    engine->setCurrentIndex(engine->findText("PostgreSQL"));
    EXPECT_EQ(control<QLineEdit>(&screen, "sjkm")->accessibleName(), QStringLiteral("数据库名"));
    control<QComboBox>(&screen, "fwqm")->setEditText("db.lan");
    control<QPushButton>(&screen, "Button1")->click();
    EXPECT_EQ(app.config.read("DataBaseConfig", "Driver"), "postgresql");
    EXPECT_EQ(app.config.read("DataBaseConfig", "DataSource"), "db.lan");
    ConnectionSettings s;
    // The stored Driver text must parse back to the same engine.
    ASSERT_TRUE(readConnectionSettings(app.config, &s));
    EXPECT_EQ(s.engine, Engine::PostgreSQL);
}

TEST_F(ConnectionScreenFixture, RefusesWhatTheFileCouldNotHoldOrKeep) {
    app.config.write("sys", "dm", QStringLiteral("前台"));
    // Takes a snapshot of the file's bytes after writing a non-Latin value, so the file exists and
    // has content that a bad save could lose.
    const QByteArray before = [&] {
        QFile f(app.config.path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    screen.open();
    control<QComboBox>(&screen, "fwqm")->setEditText("db.lan");
    control<QLineEdit>(&screen, "mm")->setText(QStringLiteral("paßwort"));
    // The ß in the password is refused. The message names the password field, and the file stays
    // the same byte for byte.
    control<QPushButton>(&screen, "Button1")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("“密码”"))) << messages.last().toStdString();
    EXPECT_TRUE(screen.isVisible());
    QFile f(app.config.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A confg.ini that cannot be read is not replaced by the five keys alone.
    QFile::remove(app.config.path());
    // Reading /dev/zero never reaches an end. The save must be refused with a message, and the
    // symlink must stay in place rather than be replaced by a new file.
    ASSERT_TRUE(QFile::link("/dev/zero", app.config.path()));
    control<QLineEdit>(&screen, "mm")->setText("secret");
    control<QPushButton>(&screen, "Button1")->click();
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("配置未保存"))) << messages.last().toStdString();
    EXPECT_NE(messages.last(), QStringLiteral("配置完成！"));
    EXPECT_TRUE(QFileInfo(app.config.path()).isSymLink());
    EXPECT_TRUE(screen.isVisible());
}

TEST_F(ConnectionScreenFixture, RefusesASqlServerValueTheDriverCannotCarry) {
    screen.open();
    control<QComboBox>(&screen, "fwqm")->setEditText("db.lan");
    // The braces in this value are refused for SQL Server, and nothing is written.
    control<QLineEdit>(&screen, "mm")->setText("x};DATABASE={other");
    control<QPushButton>(&screen, "Button1")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.last().contains(QStringLiteral("“密码”"))) << messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(app.config.path()));
    // The same value is fine for an engine that takes it as it stands.
    auto* engine = control<QComboBox>(&screen, "sjklx");
    engine->setCurrentIndex(engine->findText("PostgreSQL"));
    // For PostgreSQL the same password is kept exactly as typed.
    control<QPushButton>(&screen, "Button1")->click();
    EXPECT_EQ(app.config.read("DataBaseConfig", "PassWord"), "x};DATABASE={other");
}
