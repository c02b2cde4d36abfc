/*
 * Tests of the login screen against a database fixture. SetUp adds operator 0002 with a mixed-case
 * password and a cleared login flag, shows the screen, and picks up the code, name and password
 * fields and the login button by object name, so each test drives them as an operator would. The
 * tests cover what showing the screen loads and how Enter or a click into the password field looks
 * the code up. They also check that refusals write no history and set no flag, and what a
 * successful login writes. The last test shows that unreadable settings block a login until they
 * can be read again. TearDown destroys the screen before the base fixture's own teardown.
 */
#include "app/login_screen.h"
#include "support/db_fixture.h"
#include "support/widget_driver.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

using namespace velstra;
using namespace velstra::test;

class LoginTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // If the base fixture failed fatally, nothing below runs, so no insert reaches a database
        // that was never prepared.
        if (HasFatalFailure()) {
            return;
        }
        // The password differs from a lowercase copy only in letter case, and dlbs starts false,
        // so a test can tell whether a login set the flag.
        execSql("insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) "
                "values ('0002','Li Lei','AbC12',false)");
        screen = std::make_unique<LoginScreen>(ctx());
        screen->show();
        screen->activateWindow();
        // Processing events lets the work done on showing the screen finish before any test looks
        // at the session or the fields.
        QApplication::processEvents();
        Edit1 = control<QLineEdit>(screen.get(), "Edit1");
        Edit2 = control<QLineEdit>(screen.get(), "Edit2");
        Edit3 = control<QLineEdit>(screen.get(), "Edit3");
        Button1 = control<QPushButton>(screen.get(), "Button1");
    }
    void TearDown() override {
        // The screen is destroyed first, so it never outlives what the base fixture tears down.
        screen.reset();
        DbTest::TearDown();
    }
    std::unique_ptr<LoginScreen> screen;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton* Button1 = nullptr;
};
VELSTRA_DB_TEST_SUITE(LoginTest);

TEST_P(LoginTest, ShowingLoadsSettingsAndFollowsTheServerClock) {
    EXPECT_EQ(session().sydwmc, QStringLiteral("本店"));
    EXPECT_EQ(session().jfsn, "1");
    // The fixed test clock was moved to the server's time, milliseconds cut.
    const QDateTime now = app().clock.now();
    EXPECT_EQ(now.time().msec(), 0);
    // The clock's time must lie within 3 seconds of this machine's time, which holds only if the
    // server and this machine roughly agree.
    EXPECT_LE(qAbs(now.secsTo(QDateTime::currentDateTime())), 3);
    EXPECT_TRUE(Edit1->text().isEmpty());
}

TEST_P(LoginTest, EnterPadsTheCodeAndLooksTheOperatorUp) {
    // Typing "1" and pressing Enter pads it with leading zeros to four digits, giving "0001",
    // before the lookup fills the name and the session's code.
    typeText(Edit1, "1");
    pressEnter(Edit1);
    EXPECT_EQ(Edit1->text(), "0001");
    EXPECT_EQ(Edit2->text(), QStringLiteral("系统管理员"));
    EXPECT_EQ(session().czydm, "0001");
    EXPECT_TRUE(messages.shown.isEmpty());

    // An empty field looks up 0000, which does not exist.
    Edit1->clear();
    pressEnter(Edit1);
    EXPECT_EQ(messages.last(), QStringLiteral("该操作员不存在"));
    // The message carries the application title as caption and no icon.
    EXPECT_EQ(messages.shown.last().caption, kApplicationTitle);
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::None);
    // An unknown code is emptied from the field.
    EXPECT_TRUE(Edit1->text().isEmpty());
}

TEST_P(LoginTest, CodeFieldTakesDigitsOnly) {
    expectFourDigitCodeField(Edit1);
}

TEST_P(LoginTest, RefusalsWriteNothing) {
    // No code at all.
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("操作员代码不能为空"));
    // A code typed but never looked up: the name is empty and the code is emptied.
    typeText(Edit1, "2");
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("操作员姓名不能为空"));
    EXPECT_TRUE(Edit1->text().isEmpty());
    // Wrong letter case in the password.
    typeText(Edit1, "2");
    pressEnter(Edit1);
    // The stored password is "AbC12", so the comparison must be case sensitive for this to be
    // refused.
    typeText(Edit3, "abc12");
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("密码不正确"));
    // A refused password stays in its field.
    EXPECT_EQ(Edit3->text(), "abc12");
    EXPECT_EQ(count("select count(*) from history"), 0);
    EXPECT_EQ(scalar("select count(*) from yonghdaim where dlbs=true"), "0");
}

TEST_P(LoginTest, SuccessWritesOneHistoryRowAndSetsTheFlag) {
    // The spy counts loggedIn emissions, so a single login must emit exactly once.
    QSignalSpy spy(screen.get(), &LoginScreen::loggedIn);
    typeText(Edit1, "2");
    pressEnter(Edit1);
    typeText(Edit3, "AbC12");
    pressEnter(Edit3);  // Enter in the password logs in
    EXPECT_EQ(spy.count(), 1);
    // On failure, the last message is printed to show what refused the login.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(count("select count(*) from history"), 1);
    EXPECT_EQ(scalar("select chaozyuandaim from history"), "0002");
    EXPECT_EQ(scalar("select caozyuanxming from history"), "Li Lei");
    EXPECT_EQ(scalar("select caozzhaiy from history"), QStringLiteral("登录系统"));
    // Only operator 0002's flag is set; the count is restricted to that code.
    EXPECT_EQ(count("select count(*) from yonghdaim where dlbs=true and yonghdaim='0002'"), 1);
    EXPECT_EQ(session().czyxm, "Li Lei");
    EXPECT_EQ(session().czykl, "AbC12");
}

TEST_P(LoginTest, ClickIntoPasswordLooksUpWithoutMovingFocus) {
    typeText(Edit1, "9");
    // Clicking into the password field runs the same lookup as Enter: "9" pads to 0009, which does
    // not exist, and the code is emptied.
    QTest::mouseClick(Edit3, Qt::LeftButton);
    EXPECT_EQ(messages.last(), QStringLiteral("该操作员不存在"));
    EXPECT_TRUE(Edit1->text().isEmpty());
    // Recorded messages are cleared so the next check sees only what the second lookup shows.
    messages.clear();
    typeText(Edit1, "1");
    QTest::mouseClick(Edit3, Qt::LeftButton);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(Edit2->text(), QStringLiteral("系统管理员"));
}

TEST_P(LoginTest, SettingsThatCannotBeReadAreSaidAndNobodyWorksWithoutThem) {
    // Hiding lets the show below run the show-time loading again under the broken settings, and
    // clearing sydwmc reveals whether any load succeeded.
    screen->hide();
    session().sydwmc.clear();
    QSignalSpy loggedIn(screen.get(), &LoginScreen::loggedIn);
    {
        // Inside this block the settings cannot be read; the closing brace ends broken, and the
        // click after it relies on that.
        RenamedColumn broken(dm(), "sys", "shuoz");
        screen->show();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("系统设置无法从数据库读取")))
            << messages.last().toStdString();
        typeText(Edit1, "1");
        pressEnter(Edit1);
        typeText(Edit3, "7391");
        Button1->click();
        EXPECT_EQ(loggedIn.count(), 0);
        // The refused login adds a second message, and the session still has no unit name.
        EXPECT_EQ(messages.shown.size(), 2);
        EXPECT_TRUE(session().sydwmc.isEmpty());
    }
    // Once the settings can be read, the same login goes through with them.
    Button1->click();
    // The fields are left as they were, so the retry must read the settings itself during login
    // and then succeed once.
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(session().sydwmc, QStringLiteral("本店"));
}
