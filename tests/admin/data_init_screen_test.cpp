/*
 * Drives the data-initialisation screen in a parameterised database suite. The fixture fills every
 * business table, ticks numbered check boxes, clicks Button1 and compares per-table row counts
 * before and after. kBoxTables says which tables each box empties. rowCounts, operators and rights
 * each turn table state into a value one assertion can compare. The tests cover the backup advice
 * label, clicking with no box ticked, each box on its own, box 5 recreating administrator 0001,
 * rollback when a group fails, and cancelling between groups through the progress dialog.
 */
#include "admin/data_init_screen.h"
#include "support/screen_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

using namespace velstra;
using namespace velstra::test;

namespace {

// The tables each box empties, box 1 first.
const QList<QStringList> kBoxTables = {
    {"huiyjibxinx"},
    {"cunkmingx"},
    {"xiaofmingx", "xianjxiaofmingx", "xiaofmingxliush", "xianjxiaofmingxlius"},
    {"danwbiao"},
    {"yonghdaim", "yonghquanxdaim"},
    {"xiaofxiangm"},
    {"history"},
    {"jifduihmingx"},
    {"jifmingx"},
    {"shengrtix"},
};

}  // namespace

class DataInitTest : public ScreenTest<DataInitScreen> {
protected:
    // Looks up the progress bar and the run button by object name, but only when the base fixture
    // produced a screen. Tests can then use jdt and Button1 directly; both stay null otherwise.
    void SetUp() override {
        ScreenTest::SetUp();
        if (screen) {
            jdt = find<QProgressBar>("jdt");
            Button1 = find<QPushButton>("Button1");
        }
    }
    // Two rows in every business table: operator 0002 with rights beside 0001.
    void fillEveryTable() {
        // Runs the statements in order, setting only key columns, so the tests depend on row
        // counts rather than content. yonghdaim gets just one new row because 0001 already exists.
        // yonghquanxdaim gives 0001 two rights and 0002 one, which lets box 5 show that only
        // 0001's rights survive.
        for (const char* sql : {
                 "insert into huiyjibxinx (bianh) values ('0000000001'),('0000000002')",
                 "insert into cunkmingx (bianh) values ('0000000001'),('0000000002')",
                 "insert into xiaofmingx (liushh) values ('1'),('2')",
                 "insert into xianjxiaofmingx (liushh) values ('1'),('2')",
                 "insert into xiaofmingxliush (liushh) values ('1'),('2')",
                 "insert into xianjxiaofmingxlius (liushh) values ('1'),('2')",
                 "insert into danwbiao (danwmingch) values ('a'),('b')",
                 "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) "
                 "values ('0002','Li Lei','x',true)",
                 "insert into yonghquanxdaim (yonghdaim,quanxdaim) "
                 "values ('0001','0301'),('0001','0304'),('0002','0101')",
                 "insert into xiaofxiangm (kembianh) values ('0001'),('0002')",
                 "insert into history (chaozyuandaim) values ('0001'),('0002')",
                 "insert into jifduihmingx (bianh) values ('0000000001'),('0000000002')",
                 "insert into jifmingx (bianh) values ('0000000001'),('0000000002')",
                 "insert into shengrtix (bianh) values ('0000000001'),('0000000002')",
             }) {
            execSql(sql);
        }
    }
    // Counts every table named in kBoxTables plus sys, keyed by table name. Comparing two of these
    // maps shows both what a click emptied and that nothing else moved. sys belongs to no box, so
    // its count must stay the same in every test.
    QMap<QString, int> rowCounts() {
        QMap<QString, int> counts;
        for (const QStringList& tables : kBoxTables) {
            for (const QString& t : tables) {
                counts.insert(t, count("select count(*) from " + t));
            }
        }
        counts.insert("sys", count("select count(*) from sys"));
        return counts;
    }
    // Renders each operator as code:name:password:in or out, sorted by code and joined by spaces.
    // After fillEveryTable it ends with 0002:Li Lei:x:in, so one string compares the whole table.
    QString operators() {
        return column(
                   "select yonghdaim || ':' || yonghmingch || ':' || yonghmim || ':' || "
                   "case when dlbs then 'in' else 'out' end from yonghdaim order by yonghdaim")
            .join(' ');
    }
    // Renders rights the same way as code:right pairs in sorted order; after fillEveryTable this
    // gives 0001:0301 0001:0304 0002:0101.
    QString rights() {
        return column(
                   "select yonghdaim || ':' || quanxdaim from yonghquanxdaim "
                   "order by yonghdaim, quanxdaim")
            .join(' ');
    }
    // Ticks boxes through their object names, CheckBox1 to CheckBox10, numbered like kBoxTables.
    // It only sets ticks, so a tick from an earlier click stays until the screen is opened again.
    void tick(std::initializer_list<int> boxes) {
        for (int n : boxes) {
            find<QCheckBox>(QStringLiteral("CheckBox%1").arg(n))->setChecked(true);
        }
    }
    QProgressBar* jdt = nullptr;
    QPushButton* Button1 = nullptr;
};
VELSTRA_DB_TEST_SUITE(DataInitTest);

// Each check prints the full label text when it fails, so a changed wording shows at once.
TEST_P(DataInitTest, SaysHowToBackUpFirst) {
    const QString advice = find<QLabel>("backupAdvice")->text();
    EXPECT_TRUE(advice.contains(QStringLiteral("请先备份"))) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("velstra-admin backup --to"))) << advice.toStdString();
    // And how to bring back the day's automatic copy.
    EXPECT_TRUE(advice.contains(QStringLiteral("自动备份到数据库旁的 backup 文件夹"))) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("恢复：退出所有收银机上的程序"))) << advice.toStdString();
}

// With nothing ticked the click still runs to the end: progress reaches 100, one plain message
// appears and the screen closes, while every count, sys included, is unchanged.
TEST_P(DataInitTest, NothingTickedDeletesNothingAndCloses) {
    fillEveryTable();
    const QMap<QString, int> before = rowCounts();
    EXPECT_EQ(jdt->value(), 0);
    Button1->click();
    EXPECT_EQ(rowCounts(), before);
    EXPECT_EQ(jdt->value(), 100);
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("数据库初始化完毕")}));
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_FALSE(screen->isVisible());
}

// Each pass resets the database without granting the administrator every permission. The rights
// table therefore starts with only what fillEveryTable adds, and box 5's expected count of 2 is
// exactly 0001's two rights.
TEST_P(DataInitTest, EachBoxEmptiesItsOwnTablesOnly) {
    for (int box = 1; box <= 10; ++box) {
        SCOPED_TRACE(box);
        InitOptions fresh;
        fresh.grantAdminEveryPermission = false;
        resetDatabase(dm(), fresh);
        fillEveryTable();
        QMap<QString, int> expected = rowCounts();
        for (const QString& t : kBoxTables.at(box - 1)) {
            expected[t] = 0;
        }
        // Box 5 does not leave its tables empty: once they are cleared, administrator 0001 is
        // written back, so one operator row and his two rights remain.
        if (box == 5) {
            expected["yonghdaim"] = 1;       // 0001 again
            expected["yonghquanxdaim"] = 2;  // 0001's rights
        }
        screen->open();  // every showing starts with no box ticked
        tick({box});
        Button1->click();
        EXPECT_EQ(rowCounts(), expected);
        EXPECT_FALSE(screen->isVisible());
    }
}

TEST_P(DataInitTest, OperatorTableKeepsAdministratorRightsAndRecreatesHim) {
    fillEveryTable();
    // The configured initial password is what the recreated 0001 gets. Giving 0001's row other
    // values first shows that his name, password and logged-in flag are all rewritten rather than
    // kept.
    app().config.write("sys", "InitialPassword", "2468");
    execSql(
        "update yonghdaim set yonghmingch='Boss', yonghmim='old', dlbs=true "
        "where yonghdaim='0001'");
    tick({5});
    Button1->click();
    EXPECT_EQ(operators(), QStringLiteral("0001:系统管理员:2468:out"));
    EXPECT_EQ(rights(), "0001:0301 0001:0304");
}

TEST_P(DataInitTest, AnInitialPasswordNobodyCanTypeIsNeverGivenToTheAdministrator) {
    // Both values count as untypable, so 0001 falls back to the same fixed password each time.
    // Reopening the screen at the end of each pass clears the tick before the next one.
    for (const char* untypable : {"12345678", "12\t34"}) {
        app().config.write("sys", "InitialPassword", QString::fromUtf8(untypable));
        tick({5});
        Button1->click();
        EXPECT_EQ(operators(), QStringLiteral("0001:系统管理员:7391:out")) << untypable;
        screen->open();
    }
}

TEST_P(DataInitTest, FailureInTheOperatorGroupLeavesOperatorsAsTheyWere) {
    fillEveryTable();
    const QString operatorsBefore = operators();
    const QString rightsBefore = rights();
    // Boxes 1, 5 and 6 run in that order, one group each, so the failure in box 5's group falls
    // between a finished group and one never started.
    tick({1, 5, 6});
    {
        // Both deletes of the group run, then recreating 0001 fails.
        RenamedColumn broken(dm(), "yonghdaim", "yonghmim");
        // The column rename is undone when broken leaves scope, before the assertions read
        // yonghdaim again.
        Button1->click();
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(screen->isVisible());
    // Progress stays where the failing group left it, 50 here. Box 1 remains emptied, box 5's
    // group is rolled back as a whole, and box 6 is never run.
    EXPECT_EQ(jdt->value(), 50);
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 0);  // emptied before the failure
    EXPECT_EQ(operators(), operatorsBefore);
    EXPECT_EQ(rights(), rightsBefore);
    EXPECT_EQ(count("select count(*) from xiaofxiangm"), 2);  // never reached
}

TEST_P(DataInitTest, FailureInsideTheSalesGroupEmptiesNoneOfItsTables) {
    fillEveryTable();
    tick({3});
    // Renaming the third of box 3's four tables makes its delete fail after the first two have
    // run. The table name is restored straight after the click so the counts below can read it.
    execSql("alter table xiaofmingxliush rename to xiaofmingxliush_gone");
    Button1->click();
    execSql("alter table xiaofmingxliush_gone rename to xiaofmingxliush");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(screen->isVisible());
    // The two deletes before the failing one are undone with it.
    EXPECT_EQ(count("select count(*) from xiaofmingx"), 2);
    EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 2);
    EXPECT_EQ(count("select count(*) from xiaofmingxliush"), 2);
}

TEST_P(DataInitTest, CancelStopsBetweenGroupsAndSaysWhatWasEmptied) {
    fillEveryTable();
    const QString operatorsBefore = operators();
    tick({1, 3, 5});
    // The progress window takes its first click once the first group is emptied.
    QTimer::singleShot(0, screen.get(), [this] {
        auto* progress = screen->findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
        progress->cancel();
    });
    // The click blocks in the screen's work loop. The queued single-shot runs from events
    // processed inside that loop, so the cancel lands while work is in progress and the screen
    // stops before starting the next group.
    Button1->click();
    // The message names the emptied and the untouched groups in box order, one line each.
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("数据库初始化已取消。\n已清空：智能卡表\n未清空：消费信息表、操作员表")}));
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 0);
    for (const QString& t : kBoxTables.at(2)) {
        EXPECT_EQ(count("select count(*) from " + t), 2) << t.toStdString();
    }
    EXPECT_EQ(operators(), operatorsBefore);
    EXPECT_EQ(screen->findChild<QProgressDialog*>(), nullptr);  // gone with the work
}
