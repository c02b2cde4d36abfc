/*
 * Tests of the settings screen and of the balance parser used by its SMS query. Before opening,
 * the fixture writes workstation and SMS values into confg.ini and the session, then loadSettings
 * reads the sys table into the session. state() snapshots every sys row, confg.ini value and
 * session value in one map, so a test compares the whole state before and after a button.
 * changeEveryField alters all fields, which lets each group's button prove it stores only its own
 * keys. Further tests cover a missing row, no points method, a failing save, the gateway balance
 * query, an unwritable confg.ini and values it cannot hold.
 */
#include "core/settings.h"
#include "app/settings_screen.h"
#include "core/settings_table.h"
#include "devices/print_backend_ui.h"
#include "support/fake_sms_gateway.h"
#include "support/screen_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QSet>

using namespace velstra;
using namespace velstra::test;

namespace {

// Each key is "section/key" in confg.ini; the part after the slash also names the session field.
const QStringList kWorkstationKeys = {"sys/dm", "sys/dyj", "sys/bqdyj", "sms/dxzh", "sms/dxmm"};

// Polls done while processing events up to 20 ms at a time for at most 10 seconds, then returns
// one last check, so success right at the deadline still counts.
bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

}  // namespace

TEST(SettingsBalance, IsThePartBetweenTheSecondAndThirdSlash) {
    // The balance needs a third slash after it: "0/abc/12.50" gives "". With 250 x's the slashes
    // fall at 250, 252 and 255, and 255 lies past the first 255 characters, giving ""; with 240
    // x's they fall at 240, 242 and 245, giving "99".
    const QList<std::pair<QString, QString>> cases = {
        {"a/b/12.5/d", "12.5"},
        {"0/abc/12.50/x", "12.50"},
        {"0/abc/12.50", ""},
        {"no slash", ""},
        {"a/b", ""},
        {"//7/", "7"},
        // Only the first 255 characters count.
        {QString(250, 'x') + "/a/99/", ""},
        {QString(240, 'x') + "/a/99/", "99"},
    };
    for (const auto& [reply, balance] : cases) {
        EXPECT_EQ(balanceFromUserInfo(reply), balance) << reply.toStdString();
    }
}

class SettingsScreenTest : public ScreenTest<SettingsScreen> {
protected:
    // Each pair goes both to confg.ini and to the session field named by the part after the slash;
    // loadSettings then fills the rest of the session from the database.
    void beforeOpen() override {
        for (const auto& [key, value] : QList<std::pair<QString, QString>>{
                 {"sys/dm", "前台1"}, {"sys/dyj", "0"}, {"sys/bqdyj", "0"},
                 {"sms/dxzh", "acct"}, {"sms/dxmm", "pw"}}) {
            // "sms/dxzh" splits into section "sms" and key "dxzh".
            app().config.write(key.section('/', 0, 0), key.section('/', 1), value);
            *session().find(key.section('/', 1)) = value;
        }
        loadSettings(dm(), session());
    }

    // Every stored value and session value, named "sys:key", "ini:section/key", "session:key".
    QMap<QString, QString> state() {
        QMap<QString, QString> s;
        for (const QString& key : settingsKeys()) {
            // Keys come from settingsKeys(), each giving a stored value and a session value.
            s.insert("sys:" + key, scalar("select shuoz from sys where bianlming='" + key + "'"));
            s.insert("session:" + key, *session().find(key));
        }
        for (const QString& key : kWorkstationKeys) {
            s.insert("ini:" + key, app().config.read(key.section('/', 0, 0), key.section('/', 1)));
            // The session entry for an ini key uses the part after the slash, e.g. "sms/dxzh"
            // gives "session:dxzh".
            s.insert("session:" + key.section('/', 1), *session().find(key.section('/', 1)));
        }
        return s;
    }

    // Gives every field of every group a value other than the stored one.
    void changeEveryField() {
        find<QLineEdit>("Edit1")->setText("新店名");
        find<QLineEdit>("Edit2")->setText("7");
        find<QLineEdit>("Edit3")->setText("后台2");
        find<QLineEdit>("Edit4")->setText("新账号");
        find<QLineEdit>("Edit5")->setText("新密码");
        auto* methods = find<QComboBox>("ComboBox1");
        // 1 minus the index swaps 0 and 1, the two methods the combo offers.
        methods->setCurrentIndex(1 - methods->currentIndex());
        // -1 clears both printer choices, so a save stores -1 for them, as Button8's case expects.
        find<QComboBox>("ComboBox3")->setCurrentIndex(-1);
        find<QComboBox>("ComboBox4")->setCurrentIndex(-1);
        for (int n = 1; n <= 8; ++n) {
            auto* box = find<QCheckBox>(QStringLiteral("CheckBox%1").arg(n));
            box->setChecked(!box->isChecked());
        }
    }

    void click(const char* button) { find<QPushButton>(button)->click(); }
};
VELSTRA_DB_TEST_SUITE(SettingsScreenTest);

TEST_P(SettingsScreenTest, ShowsTheSessionValues) {
    EXPECT_EQ(screen->windowTitle(), "用户信息设置");
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), "本店");
    EXPECT_EQ(find<QLineEdit>("Edit2")->text(), "1");
    EXPECT_EQ(find<QLineEdit>("Edit3")->text(), "前台1");
    EXPECT_EQ(find<QLineEdit>("Edit4")->text(), "acct");
    EXPECT_EQ(find<QLineEdit>("Edit5")->text(), "pw");
    EXPECT_EQ(find<QLineEdit>("Edit5")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(find<QLineEdit>("Edit6")->isReadOnly());
    EXPECT_EQ(find<QComboBox>("ComboBox1")->currentIndex(), 0);
    EXPECT_FALSE(find<QComboBox>("ComboBox1")->isEditable());
    const QList<std::pair<const char*, bool>> boxes = {
        {"CheckBox1", false}, {"CheckBox2", true}, {"CheckBox3", false}, {"CheckBox4", true},
        {"CheckBox5", true},  {"CheckBox6", true}, {"CheckBox7", false}, {"CheckBox8", false}};
    for (const auto& [name, ticked] : boxes) {
        EXPECT_EQ(find<QCheckBox>(name)->isChecked(), ticked) << name;
    }
    const QStringList printers = systemPrinters().names;
    EXPECT_EQ(find<QComboBox>("ComboBox3")->count(), printers.size());
    // With no printers the combo stays empty and selects nothing.
    EXPECT_EQ(find<QComboBox>("ComboBox3")->currentIndex(), printers.isEmpty() ? -1 : 0);

    // A flag that is neither "1" nor "0", a method that is neither, and a printer
    // position that is no number leave their controls alone; the rest is filled.
    screen->close();
    find<QCheckBox>("CheckBox4")->setChecked(true);
    find<QCheckBox>("CheckBox7")->setChecked(true);
    session().xfdy = "";
    session().qhpdy = "yes";
    session().jfdhfs = "2";
    session().dyj = "abc";
    session().bqdyj = "";
    session().sydwmc = "别的店";
    find<QComboBox>("ComboBox1")->setCurrentIndex(1);
    find<QLineEdit>("Edit6")->setText("5");
    screen->open();
    EXPECT_TRUE(find<QCheckBox>("CheckBox4")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("CheckBox7")->isChecked());
    EXPECT_EQ(find<QComboBox>("ComboBox1")->currentIndex(), 1);
    EXPECT_EQ(find<QComboBox>("ComboBox3")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), -1);
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), "别的店");
    EXPECT_EQ(find<QLineEdit>("Edit6")->text(), "");
}

TEST_P(SettingsScreenTest, EachGroupSavesOnlyItsOwnKeysAndCloses) {
    struct Case {
        const char* button;
        // Keys are "sys:key" or "ini:section/key", as in state().
        QMap<QString, QString> changes;  // stored value name -> new value
    };
    const QList<Case> cases = {
        {"Button2", {{"sys:sydwmc", "新店名"}}},
        {"Button1", {{"sys:kmmsn", "1"}}},
        {"Button3", {{"sys:jfdh", "7"}, {"sys:jfdhfs", "1"}}},
        {"Button4", {{"sys:jfsn", "0"}}},
        {"Button5", {{"ini:sys/dm", "后台2"}}},
        {"Button6", {{"ini:sms/dxzh", "新账号"}, {"ini:sms/dxmm", "新密码"}}},
        {"Button7", {{"sys:xfdx", "1"}}},
        {"Button8",
         {{"ini:sys/dyj", "-1"}, {"ini:sys/bqdyj", "-1"}, {"sys:xfdy", "0"}, {"sys:fkdy", "0"},
          {"sys:czdy", "0"}, {"sys:qhpdy", "1"}, {"sys:hwbqdy", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case starts from a freshly reset database without every permission granted to the
        // administrator, then repeats the fixture's setup.
        InitOptions fresh;
        fresh.grantAdminEveryPermission = false;
        resetDatabase(dm(), fresh);
        beforeOpen();
        screen->close();
        screen->open();
        // The snapshot is taken before any change, so only the listed keys may differ after the
        // click.
        QMap<QString, QString> expected = state();
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
            expected[it.key()] = it.value();
            // Each change also updates the session: "ini:sms/dxzh" gives "session:dxzh" and
            // "sys:jfdh" gives "session:jfdh".
            expected["session:" + it.key().section(':', 1).section('/', -1)] = it.value();
        }
        // Every field changes, yet only the clicked group's values may be stored.
        changeEveryField();
        click(c.button);
        EXPECT_EQ(state(), expected);
        EXPECT_FALSE(screen->isVisible());
        EXPECT_TRUE(messages.shown.isEmpty());
    }
}

TEST_P(SettingsScreenTest, AMissingSysRowIsNotCreatedButTheSessionTakesTheValue) {
    execSql("delete from sys where bianlming='xfdx'");
    find<QCheckBox>("CheckBox3")->setChecked(true);
    click("Button7");
    // Saving updates the row only when it exists and never inserts it, while the session still
    // takes the new value.
    EXPECT_EQ(count("select count(*) from sys where bianlming='xfdx'"), 0);
    EXPECT_EQ(session().xfdx, "1");
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(screen->isVisible());
}

TEST_P(SettingsScreenTest, NoPointsMethodSelectedLeavesItAlone) {
    find<QLineEdit>("Edit2")->setText("3");
    // With no method selected, the points value is saved but the method keeps its stored "0".
    find<QComboBox>("ComboBox1")->setCurrentIndex(-1);
    click("Button3");
    EXPECT_EQ(scalar("select shuoz from sys where bianlming='jfdh'"), "3");
    EXPECT_EQ(scalar("select shuoz from sys where bianlming='jfdhfs'"), "0");
    EXPECT_EQ(session().jfdh, "3");
    EXPECT_EQ(session().jfdhfs, "0");
}

TEST_P(SettingsScreenTest, AFailingSaveKeepsTheSessionAndTheScreen) {
    {
        // With the settings column broken the save fails: one error message is shown, and both the
        // session and the stored value keep "1".
        RenamedColumn broken(dm(), "sys", "shuoz");
        find<QCheckBox>("CheckBox4")->setChecked(false);
        click("Button8");
    }
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Error);
    EXPECT_EQ(session().xfdy, "1");
    EXPECT_EQ(scalar("select shuoz from sys where bianlming='xfdy'"), "1");
    EXPECT_TRUE(screen->isVisible());
}

TEST_P(SettingsScreenTest, BalanceQueryShowsTheBalanceFromTheGateway) {
    FakeSmsGateway fake;
    fake.configure(app().config);
    fake.results["GetUserInfo"] = "0/某公司/12.50/x";
    // Spaces around the account and password are trimmed before sending, e.g. "  acct2 " goes out
    // as "acct2".
    find<QLineEdit>("Edit4")->setText("  acct2 ");
    find<QLineEdit>("Edit5")->setText(" 密码 ");
    auto* Button9 = find<QPushButton>("Button9");
    Button9->click();
    // The button is disabled while the query runs, so its re-enabling marks the end of the query.
    EXPECT_FALSE(Button9->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return Button9->isEnabled(); }));
    EXPECT_EQ(find<QLineEdit>("Edit6")->text(), "12.50");
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].operation, "GetUserInfo");
    EXPECT_EQ(fake.requests[0].parameter("uid"), "acct2");
    EXPECT_EQ(fake.requests[0].parameter("pwd"), "密码");
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(screen->isVisible());

    // A failing query is reported and shows no balance: the old one is no answer.
    fake.answer = FakeSmsGateway::Answer::Fault;
    fake.faultText = "bad password 密码";
    Button9->click();
    ASSERT_TRUE(waitUntil([&] { return Button9->isEnabled(); }));
    // After a failed query, the balance shown before is cleared.
    EXPECT_EQ(find<QLineEdit>("Edit6")->text(), "");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    // The fault text contains the password, but the shown message must not.
    EXPECT_FALSE(messages.shown[0].text.contains("密码")) << messages.last().toStdString();
}

TEST_P(SettingsScreenTest, AConfgIniThatCannotBeWrittenIsReported) {
    // A folder at the file's path makes every write to confg.ini fail.
    QFile::remove(configPath());
    ASSERT_TRUE(QDir().mkdir(configPath()));  // a folder where the file should be
    find<QLineEdit>("Edit3")->setText("后台2");
    click("Button5");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    // The failed write leaves the session's workstation name unchanged and the screen open.
    EXPECT_EQ(session().dm, "前台1");
    EXPECT_TRUE(screen->isVisible());
}

// A value confg.ini cannot hold is refused, its field named, and nothing of
// the group written: neither half of the SMS account, nor the workstation.
TEST_P(SettingsScreenTest, AValueConfgIniCannotHoldIsRefusedAndNothingWritten) {
    const struct {
        const char* button;
        const char* field;
        const char* named;
    } cases[] = {
        {"Button6", "Edit5", "短信密码"},
        {"Button5", "Edit3", "工作站名称"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        screen->close();
        screen->open();
        const QMap<QString, QString> before = state();
        // Messages are cleared so only this case's message is counted.
        messages.clear();
        // The account field also changes, so Button6's case shows that its other half is not
        // written either, and Button5's case shows that no other field is written.
        find<QLineEdit>("Edit4")->setText("新账号");
        find<QLineEdit>(c.field)->setText(QStringLiteral("密码😀"));
        click(c.button);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.last().startsWith(QString::fromUtf8(c.named)))
            << messages.last().toStdString();
        EXPECT_FALSE(messages.last().contains(QStringLiteral("无法写入")));
        EXPECT_EQ(state(), before);
        EXPECT_TRUE(screen->isVisible());
    }
}
