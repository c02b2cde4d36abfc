/*
 * Tests of the main window for operator 0002, logged in with set unit and workstation names and,
 * unless a test adds rows, no permissions. enabledGatedEntries lists the permission codes whose
 * menu entries are enabled after FormShow. Tests can then compare the rows they insert into
 * yonghquanxdaim with what the window enables. Other tests check the menu layout by object name,
 * the caption, the status bar panels filled by Timer1Timer, and leaving through N5, which clears
 * the operator's login flag.
 */
#include "app/main_window_screen.h"
#include "core/permissions.h"
#include "support/db_fixture.h"
#include "support/widget_driver.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace velstra;
using namespace velstra::test;

class MainWindowTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // dlbs starts true so that StatusBarAndLeaving can see leaving set it false.
        execSql("insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) "
                "values ('0002','Clerk','1',true)");
        session().czydm = "0002";
        session().czyxm = "Clerk";
        session().sydwmc = QStringLiteral("小店");
        session().dm = QStringLiteral("收银台1");
        window = std::make_unique<MainWindow>(ctx());
    }
    void TearDown() override {
        window.reset();
        DbTest::TearDown();
    }
    // Codes come out in permissionEntries() order, not in the order the rights were inserted,
    // which is why expected lists follow that order.
    QStringList enabledGatedEntries() {
        QStringList enabled;
        for (const PermissionEntry& e : permissionEntries()) {
            if (window->entry(e.entry)->isEnabled()) {
                enabled << e.code;
            }
        }
        return enabled;
    }
    std::unique_ptr<MainWindow> window;
};
VELSTRA_DB_TEST_SUITE(MainWindowTest);

TEST_P(MainWindowTest, MenusInOrder) {
    QStringList layout;
    for (QAction* top : window->menuBar()->actions()) {
        QString line = top->text() + ":";
        if (top->menu()) {
            for (QAction* a : top->menu()->actions()) {
                // Each top menu becomes one line: its text, a colon, then " |" for a separator or
                // " " plus the object name, e.g. "帮助: N18 N8 N9".
                line += a->isSeparator() ? QStringLiteral(" |") : QStringLiteral(" ") + a->objectName();
            }
        }
        layout << line;
    }
    // Comparing std::strings makes gtest print the whole layout on a mismatch.
    EXPECT_EQ(layout.join("\n").toStdString(),
              "卡操作: N1_1 N1_2 N1_3 N1_4 N1_5 N1_7 N1_8\n"
              "数据管理: N2_1 N2_2 N2_4 N2_5 | N2_3 N2_7 | N2_9 N2_10 | N2_11 N2_8 N2_6\n"
              "日常管理: N1_6\n"
              "系统设置: N3_1 N3_2 N3_3 N3_4\n"
              "帮助: N18 N8 N9\n"
              "退出:");
}

TEST_P(MainWindowTest, OperatorWithoutRightsSeesEveryGatedEntryGreyed) {
    // No rights rows exist for 0002 here, so FormShow must leave every gated entry disabled.
    window->FormShow();
    EXPECT_TRUE(enabledGatedEntries().isEmpty());
    // These entries stay enabled and visible whatever rights the operator has.
    for (const char* always : {"N3_3", "N18", "N8", "N9", "N5"}) {
        EXPECT_TRUE(window->entry(always)->isEnabled()) << always;
        EXPECT_TRUE(window->entry(always)->isVisible()) << always;
    }
    // Gated entries are greyed, not hidden.
    EXPECT_TRUE(window->entry("N1_1")->isVisible());
}

TEST_P(MainWindowTest, SomeRightsDuplicatesAndUnknownCodes) {
    // 0101 twice must enable its entry once, 9999 matches no entry, and 0303 is absent from the
    // expected list, so it enables none of the gated entries.
    for (const char* code : {"0101", "0101", "0211", "0304", "0303", "9999"}) {
        execSql(QStringLiteral("insert into yonghquanxdaim (yonghdaim,quanxdaim) values ('0002','%1')")
                    .arg(code));
    }
    // A right granted to 0001 must not count for the logged-in 0002.
    execSql("insert into yonghquanxdaim (yonghdaim,quanxdaim) values ('0001','0102')");
    window->FormShow();
    EXPECT_EQ(enabledGatedEntries(), QStringList({"0101", "0211", "0304"}));
}

TEST_P(MainWindowTest, AdministratorWithAllRights) {
    for (const PermissionEntry& e : permissionEntries()) {
        execSql(QStringLiteral("insert into yonghquanxdaim (yonghdaim,quanxdaim) values ('0002','%1')")
                    .arg(e.code));
    }
    window->FormShow();
    // With every listed code granted, 22 gated entries end up enabled.
    EXPECT_EQ(enabledGatedEntries().size(), 22);
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Velstra会员营销管理系统(网络版)V20150814_6.0.0.6_") +
                  session().DatabaseName);
    // A database file is shown by its own name, not its whole path.
    session().DatabaseName = QStringLiteral("/home/shop/.local/share/velstra/velstra.db");
    window->FormShow();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Velstra会员营销管理系统(网络版)V20150814_6.0.0.6_velstra.db"));
    // Either check passing counts as maximized, since the two can differ in what they report.
    EXPECT_TRUE(window->isMaximized() || window->windowState().testFlag(Qt::WindowMaximized));
}

TEST_P(MainWindowTest, StatusBarAndLeaving) {
    // Calling the timer slot directly fills the panels without waiting for the timer.
    window->Timer1Timer();
    EXPECT_EQ(window->panelText(1), QStringLiteral("操作员"));
    EXPECT_EQ(window->panelText(2), "Clerk");
    // Panel 4 shows the fixture's fixed clock in yyyy-MM-dd HH:mm:ss form.
    EXPECT_EQ(window->panelText(4), "2026-03-14 09:26:53");
    EXPECT_EQ(window->panelText(6), QStringLiteral("小店"));
    EXPECT_EQ(window->panelText(8), QStringLiteral("收银台1"));
    EXPECT_EQ(window->panelText(9), QStringLiteral("连接数据库"));
    // A database file by its own name, as in the caption.
    const QString database = session().DatabaseName;
    // A path is cut to its file name, as in the caption; a bare name is shown whole.
    EXPECT_EQ(window->panelText(10),
              database.contains('/') ? QFileInfo(database).fileName() : database);

    bool left = false;
    // The handler stands in for quitting, so the test can see that leaving happened.
    window->setLeaveHandler([&] { left = true; });
    window->show();
    // Triggering N5 must clear 0002's login flag and show no message.
    window->entry("N5")->trigger();
    EXPECT_TRUE(left);
    EXPECT_EQ(count("select count(*) from yonghdaim where yonghdaim='0002' and dlbs=false"), 1);
    EXPECT_TRUE(messages.shown.isEmpty());
}
