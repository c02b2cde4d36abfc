#include "app/connection_screen.h"
#include "support/db_fixture.h"
#include "support/widget_driver.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

using namespace velstra;
using namespace velstra::test;

namespace {

struct ConnectionScreenFixture : ::testing::Test {
    QTemporaryDir dir;
    Tf_dm dm{"connection-screen"};
    AppContext app{dm, dir.filePath("confg.ini")};
    RecordingMessages messages;
    RecordingFileDialogs files;
    ScreenContext ctx{app, messages, files};
    TForm_sjkpz screen{ctx};
};

}  // namespace

TEST_F(ConnectionScreenFixture, BothNamesEmptyDoesNothing) {
    screen.open();
    control<QLineEdit>(&screen, "yhm")->setText("sa");
    control<QPushButton>(&screen, "Button1")->click();
    EXPECT_FALSE(QFile::exists(app.config.path()));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(screen.isVisible());
}

TEST_F(ConnectionScreenFixture, SavesAllFiveValuesAsTyped) {
    app.config.write("DataBaseConfig", "PassWord", "old");
    screen.open();
    auto* mm = control<QLineEdit>(&screen, "mm");
    EXPECT_EQ(mm->text(), "old");
    EXPECT_EQ(mm->echoMode(), QLineEdit::Password);  // a secret is not shown
    control<QComboBox>(&screen, "fwqm")->setEditText(" 10.0.0.5 ");
    mm->setText("a;b=c");
    control<QPushButton>(&screen, "Button1")->click();
    EXPECT_EQ(app.config.read("DataBaseConfig", "DataSource"), "10.0.0.5");
    EXPECT_EQ(app.config.read("DataBaseConfig", "DatabaseName"), "");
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
