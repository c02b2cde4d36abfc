/*
 * Drives the operator administration screen and the password change screen against each engine's
 * test database, checking both what the widgets show and the rows left in yonghdaim and
 * yonghquanxdaim. OperatorsTest seeds two operators and four rights before the screen opens, then
 * looks its widgets up by object name. Its helpers read the list's code column and the 22 right
 * boxes, so tests compare sorted codes and ticked box numbers rather than row positions. Refusal
 * and failure tests snapshot both tables through kOperatorRows and kRightsRows and compare them
 * afterwards. PasswordTest seeds a logged-in operator 0002 and mirrors him into the session before
 * its screen opens.
 */
#include "core/login.h"
#include "admin/operators.h"
#include "admin/operators_screen.h"
#include "app/password_screen.h"
#include "support/screen_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace velstra;
using namespace velstra::test;

namespace {

// One string per operator, code:name:password with nulls shown as empty, ordered by code, so a
// whole table can be compared before and after a refused action.
const QString kOperatorRows = QStringLiteral(
    "select yonghdaim || ':' || coalesce(yonghmingch,'') || ':' || coalesce(yonghmim,'') "
    "from yonghdaim order by yonghdaim");
// One code:right string per rights row, sorted on both columns, so the comparison does not depend
// on the order the rows were written in.
const QString kRightsRows = QStringLiteral(
    "select yonghdaim || ':' || quanxdaim from yonghquanxdaim order by yonghdaim, quanxdaim");

}  // namespace

class OperatorsTest : public ScreenTest<OperatorsScreen> {
protected:
    // The tests expect 0001 in the list as the administrator alongside these two. The four rights
    // give 0002 two ticked boxes and 0001 and 0003 one each, which the read-back checks rely on.
    void beforeOpen() override {
        execSql(
            "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) "
            "values ('0002','Li Lei','AbC12',false)");
        execSql(
            "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) "
            "values ('0003','王芳','1',false)");
        for (const char* row :
             {"'0001','0301'", "'0002','0101'", "'0002','0205'", "'0003','0304'"}) {
            execSql(QStringLiteral("insert into yonghquanxdaim (yonghdaim,quanxdaim) values (%1)")
                        .arg(row));
        }
    }
    // Widgets are looked up only when the base set-up produced a screen, so a failed open leaves
    // the pointers null instead of failing inside find.
    void SetUp() override {
        ScreenTest::SetUp();
        if (screen) {
            ListView1 = find<QTableWidget>("ListView1");
            Edit1 = find<QLineEdit>("Edit1");
            Edit2 = find<QLineEdit>("Edit2");
            Button1 = find<QPushButton>("Button1");
            Button2 = find<QPushButton>("Button2");
            Button3 = find<QPushButton>("Button3");
        }
    }
    // Column 1 holds the code; sorting makes the result independent of the order the screen lists
    // its rows in.
    QStringList listCodes() {
        QStringList codes;
        for (int r = 0; r < ListView1->rowCount(); ++r) {
            codes << ListView1->item(r, 1)->text();
        }
        codes.sort();
        return codes;
    }
    // On a miss it records a failure but returns row 0, so the test goes on and runs its later
    // checks against the first row.
    int rowOf(const QString& code) {
        for (int r = 0; r < ListView1->rowCount(); ++r) {
            if (ListView1->item(r, 1)->text() == code) {
                return r;
            }
        }
        ADD_FAILURE() << "no list row for " << code.toStdString();
        return 0;
    }
    // Boxes are named CheckBox1 to CheckBox22; the number is not the right's place in the saving
    // order, e.g. box 15 is right 0304.
    QCheckBox* box(int number) { return find<QCheckBox>(QStringLiteral("CheckBox%1").arg(number)); }
    // Returns ticked box numbers in ascending order, whatever order they were ticked in.
    QStringList tickedBoxes() {
        QStringList ticked;
        for (int n = 1; n <= 22; ++n) {
            if (box(n)->isChecked()) {
                ticked << QString::number(n);
            }
        }
        return ticked;
    }
    QTableWidget* ListView1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
};
VELSTRA_DB_TEST_SUITE(OperatorsTest);

TEST_P(OperatorsTest, ShowingListsOperatorsAndNamesTheConfiguredPassword) {
    // Column 0 of the list stays empty; the code sits in column 1 and the name in column 2. No box
    // is ticked until a row is clicked.
    EXPECT_EQ(listCodes(), QStringList({"0001", "0002", "0003"}));
    EXPECT_EQ(ListView1->item(rowOf("0003"), 2)->text(), QStringLiteral("王芳"));
    EXPECT_EQ(ListView1->item(0, 0)->text(), "");
    EXPECT_TRUE(tickedBoxes().isEmpty());
    EXPECT_EQ(box(15)->text(), QStringLiteral("数据库初始化"));
    // The note is compared word for word, including the initial password 7391 it names.
    auto* note = find<QLabel>("Label3");
    EXPECT_EQ(note->text(), QStringLiteral("新增操作员的初始密码为7391，删除用户时只输操作员代码，"
                                           "单击用户修改权限。"));
    EXPECT_EQ(Edit1->accessibleName(), QStringLiteral("代码"));
    EXPECT_EQ(Edit2->accessibleName(), QStringLiteral("名称"));
}

TEST_P(OperatorsTest, AddPadsTheCodeAndGivesTheInitialPassword) {
    // Written before the click, so the 2468 stored below shows the password is taken from the
    // configuration when the operator is added.
    app().config.write("sys", "InitialPassword", "2468");
    // Typing 5 gives code 0005: the screen left-pads the code with zeros to four digits.
    typeText(Edit1, "5");
    // A name with a quote, a semicolon and a comment marker must reach the table unchanged and
    // leave yonghdaim standing.
    typeText(Edit2, QStringLiteral("O'Brien; drop table yonghdaim; --"));
    Button1->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(scalar("select yonghmingch from yonghdaim where yonghdaim='0005'"),
              QStringLiteral("O'Brien; drop table yonghdaim; --"));
    EXPECT_EQ(scalar("select yonghmim from yonghdaim where yonghdaim='0005'"), "2468");
    // A new operator starts with dlbs false and with no rights rows.
    EXPECT_EQ(count("select count(*) from yonghdaim where yonghdaim='0005' and dlbs=false"), 1);
    EXPECT_EQ(count("select count(*) from yonghquanxdaim where yonghdaim='0005'"), 0);
    EXPECT_EQ(listCodes(), QStringList({"0001", "0002", "0003", "0005"}));
    EXPECT_TRUE(Edit1->text().isEmpty());
    EXPECT_TRUE(Edit2->text().isEmpty());

    // An empty name is allowed once.
    typeText(Edit1, "6");
    // The name is stored as an empty string, not as null, as the equality with '' shows.
    Button1->click();
    EXPECT_EQ(scalar("select count(*) from yonghdaim where yonghdaim='0006' and yonghmingch=''"),
              "1");
}

TEST_P(OperatorsTest, AddRefusalsWriteNothing) {
    struct Case {
        const char* code;
        QString name;
        QString message;
    };
    // Code 2 becomes 0002, which exists; 0009 and 9 are new codes but reuse the names of 0002 and
    // 0003, so a repeated name is refused with the same message as a repeated code.
    const QList<Case> cases = {
        {"", QStringLiteral("新人"), QStringLiteral("代码不能为空")},
        {"2", QStringLiteral("新人"), QStringLiteral("有重复操作员")},
        {"0009", QStringLiteral("Li Lei"), QStringLiteral("有重复操作员")},
        {"9", QStringLiteral("王芳"), QStringLiteral("有重复操作员")},
    };
    const QStringList before = column(kOperatorRows);
    for (const Case& c : cases) {
        // Cleared per case so texts() holds only this case's message; the fields are set directly
        // rather than typed.
        messages.clear();
        Edit1->setText(c.code);
        Edit2->setText(c.name);
        Button1->click();
        EXPECT_EQ(messages.texts(), QStringList({c.message})) << c.code;
        // Refusals carry no icon, unlike the error messages in the half-way failure test.
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::None);
        EXPECT_EQ(column(kOperatorRows), before) << c.code;
        // c.code is a char pointer, so it is turned into a QString before the empty test.
        if (QString::fromLatin1(c.code).isEmpty()) {
            EXPECT_EQ(Edit2->text(), c.name);  // only the duplicate empties the fields
        } else {
            EXPECT_TRUE(Edit1->text().isEmpty());
            EXPECT_TRUE(Edit2->text().isEmpty());
        }
    }
}

TEST_P(OperatorsTest, DeleteRemovesTheOperatorAndOnlyHisRights) {
    // Typed 2 is padded to 0002; the name field plays no part in deleting.
    typeText(Edit1, "2");
    Edit2->setText("ignored");
    Button2->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(listCodes(), QStringList({"0001", "0003"}));
    // Only 0002's rights rows go; 0001 and 0003 keep theirs.
    EXPECT_EQ(column(kRightsRows), QStringList({"0001:0301", "0003:0304"}));
    EXPECT_TRUE(Edit1->text().isEmpty());
}

TEST_P(OperatorsTest, DeleteRefusals) {
    const QStringList operators = column(kOperatorRows);
    const QStringList rights = column(kRightsRows);
    // Empty code: operator 0000 is looked for. Code 1 is the administrator.
    for (const auto& [typed, message] :
         QList<QPair<QString, QString>>{{"", QStringLiteral("没有该操作员")},
                                        {"7", QStringLiteral("没有该操作员")},
                                        {"1", QStringLiteral("系统管理员不能删除")},
                                        {"0001", QStringLiteral("系统管理员不能删除")}}) {
        // Each case starts from a cleared message list; the code is set directly, so after the
        // last case the field still shows 0001.
        messages.clear();
        Edit1->setText(typed);
        Button2->click();
        EXPECT_EQ(messages.texts(), QStringList({message})) << typed.toStdString();
    }
    EXPECT_EQ(Edit1->text(), "0001");  // the administrator refusal keeps the code
    // Neither table changed across all four refusals.
    EXPECT_EQ(column(kOperatorRows), operators);
    EXPECT_EQ(column(kRightsRows), rights);
}

TEST_P(OperatorsTest, ClickShowsRightsAndSaveWritesThemInOrder) {
    // Clicking a row fills both fields and ticks the boxes of that operator's rights, here boxes 1
    // and 11.
    clickRow(ListView1, rowOf("0002"));
    EXPECT_EQ(Edit1->text(), "0002");
    EXPECT_EQ(Edit2->text(), "Li Lei");
    EXPECT_EQ(tickedBoxes(), QStringList({"1", "11"}));  // 0101, 0205

    box(1)->setChecked(false);
    for (int n : {22, 18, 15, 7, 16, 13}) {  // 0211, 0108, 0304, 0201, 0107, 0301
        box(n)->setChecked(true);
    }
    // Saving writes the ticked rights in a fixed order, not box order: box 11 kept, box 1 unticked
    // and six added give 0107, 0201, 0205, 0301, 0304, 0108, 0211.
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("0002权限变更完毕")}));
    EXPECT_EQ(column("select quanxdaim from yonghquanxdaim where yonghdaim='0002' order by " +
                     insertionOrder()),
              QStringList({"0107", "0201", "0205", "0301", "0304", "0108", "0211"}));
    // The other operators' two rows are untouched, and the screen stays open after saving.
    EXPECT_EQ(count("select count(*) from yonghquanxdaim where yonghdaim<>'0002'"), 2);
    EXPECT_TRUE(screen->isVisible());

    // Read back: another operator, then this one again.
    clickRow(ListView1, rowOf("0003"));
    // Each click replaces the ticks with the clicked operator's rights, so nothing carries over
    // from 0002.
    EXPECT_EQ(tickedBoxes(), QStringList({"15"}));
    clickRow(ListView1, rowOf("0002"));
    EXPECT_EQ(tickedBoxes(), QStringList({"7", "11", "13", "15", "16", "18", "22"}));
}

TEST_P(OperatorsTest, AllRightsInTheirOrderAndNoneAtAll) {
    clickRow(ListView1, rowOf("0003"));
    for (int n = 1; n <= 22; ++n) {
        box(n)->setChecked(true);
    }
    Button3->click();
    // With every box ticked the 22 rights come back in the saving order: 0101 to 0107, 0201 to
    // 0207, 0301, 0302, 0304, then 0108 and 0208 to 0211.
    EXPECT_EQ(column("select quanxdaim from yonghquanxdaim where yonghdaim='0003' order by " +
                     insertionOrder()),
              QStringList({"0101", "0102", "0103", "0104", "0105", "0106", "0107", "0201",
                           "0202", "0203", "0204", "0205", "0206", "0207", "0301", "0302",
                           "0304", "0108", "0208", "0209", "0210", "0211"}));
    // Saving with no box ticked deletes all of 0003's rights and still reports completion.
    for (int n = 1; n <= 22; ++n) {
        box(n)->setChecked(false);
    }
    Button3->click();
    EXPECT_EQ(count("select count(*) from yonghquanxdaim where yonghdaim='0003'"), 0);
    EXPECT_EQ(messages.last(), QStringLiteral("0003权限变更完毕"));
}

TEST_P(OperatorsTest, SaveNeedsARowClickedInThisShowing) {
    const QString refusal = QStringLiteral("请先在操作员列表中选择操作员");
    // No row has been clicked since the screen opened, so the save is refused.
    box(3)->setChecked(true);
    Button3->click();
    EXPECT_EQ(messages.last(), refusal);

    // A selection does not survive closing and reopening; the boxes are unticked.
    clickRow(ListView1, rowOf("0002"));
    // Closing and reopening drops the selection the click made and unticks every box.
    screen->close();
    screen->open();
    EXPECT_TRUE(tickedBoxes().isEmpty());
    box(3)->setChecked(true);
    messages.clear();
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList({refusal}));

    // Deleting the selected operator forgets him: his boxes are not saved for a
    // later operator with the same code.
    clickRow(ListView1, rowOf("0002"));
    Button2->click();  // the click put 0002 into the code field
    EXPECT_EQ(listCodes(), QStringList({"0001", "0003"}));
    messages.clear();
    // The deleted operator no longer counts as selected, so the save is refused instead of writing
    // rights for him.
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList({refusal}));

    // Clicking beside the rows changes nothing.
    QTest::mouseClick(ListView1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, ListView1->viewport()->height() - 5));
    EXPECT_TRUE(Edit1->text().isEmpty());
    // 0002 still has no rights rows, and the two remaining rows are as seeded.
    EXPECT_EQ(count("select count(*) from yonghquanxdaim where yonghdaim='0002'"), 0);
    EXPECT_EQ(column(kRightsRows), QStringList({"0001:0301", "0003:0304"}));
}

TEST_P(OperatorsTest, SaveForAnOperatorDeletedElsewhereWritesNothing) {
    clickRow(ListView1, rowOf("0002"));
    // The operator and his rights are removed directly in the database after the click selected
    // him.
    execSql("delete from yonghdaim where yonghdaim='0002'");
    execSql("delete from yonghquanxdaim where yonghdaim='0002'");
    box(5)->setChecked(true);
    Button3->click();
    // Save checks that the operator exists before writing, so it reports him missing and inserts
    // no rights.
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("没有该操作员")}));
    EXPECT_EQ(count("select count(*) from yonghquanxdaim where yonghdaim='0002'"), 0);
}

TEST_P(OperatorsTest, FailuresHalfWayLeaveOperatorsAndRightsAsTheyWere) {
    // Both half-done actions below must leave the tables equal to these snapshots, so each must be
    // undone in full.
    const QStringList operators = column(kOperatorRows);
    const QStringList rights = column(kRightsRows);
    clickRow(ListView1, rowOf("0002"));
    box(6)->setChecked(true);
    {
        // The old rows are deleted, then the first insert fails.
        RenamedColumn broken(dm(), "yonghquanxdaim", "quanxdaim");
        Button3->click();
    }
    // Exactly one message, with the error icon, for the failed save.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    {
        // The operator row is deleted, then deleting his rights fails.
        RenamedColumn broken(dm(), "yonghquanxdaim", "yonghdaim");
        // The code is set directly so the delete targets 0002 whatever the field holds after the
        // failed save.
        Edit1->setText("0002");
        Button2->click();
    }
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Error);
    // The deleted operator row and the deleted rights rows are both back, so each action is all or
    // nothing.
    EXPECT_EQ(column(kOperatorRows), operators);
    EXPECT_EQ(column(kRightsRows), rights);
}

TEST_P(OperatorsTest, CodeFieldTakesFourDigitsOnly) {
    expectFourDigitCodeField(Edit1);
}

class PasswordTest : public ScreenTest<PasswordChangeScreen> {
protected:
    // Operator 0002 is logged in (dlbs true) and the session's code, name and password match his
    // row, so the session and the stored row agree at the start.
    void beforeOpen() override {
        execSql(
            "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) "
            "values ('0002','Li Lei','AbC12',true)");
        session().czydm = "0002";
        session().czyxm = "Li Lei";
        session().czykl = "AbC12";
    }
    void SetUp() override {
        ScreenTest::SetUp();
        if (screen) {
            Edit1 = find<QLineEdit>("Edit1");
            Edit2 = find<QLineEdit>("Edit2");
            Button1 = find<QPushButton>("Button1");
        }
    }
    // Reads 0002's password straight from the table, apart from the session copy.
    QString storedPassword() {
        return scalar("select yonghmim from yonghdaim where yonghdaim='0002'");
    }
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
};
VELSTRA_DB_TEST_SUITE(PasswordTest);

TEST_P(PasswordTest, WrongOldPasswordChangesNothing) {
    // Both fields hide what is typed.
    EXPECT_EQ(Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit2->echoMode(), QLineEdit::Password);
    typeText(Edit1, "abc12");  // letter case counts
    typeText(Edit2, "x");
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("口令不对，请重新输入!")}));
    // A wrong old password clears both fields and puts focus back on the first, leaving the row
    // and the open screen as they were.
    EXPECT_TRUE(Edit1->text().isEmpty());
    EXPECT_TRUE(Edit2->text().isEmpty());
    EXPECT_EQ(screen->focusWidget(), Edit1);
    EXPECT_EQ(storedPassword(), "AbC12");
    EXPECT_TRUE(screen->isVisible());
}

TEST_P(PasswordTest, TwoChangesInOneRun) {
    typeText(Edit1, "AbC12");
    // The quote, semicolon and comment marker must be stored exactly as typed.
    typeText(Edit2, "a'b;--");
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("口令更改完毕!")}));
    // On success the screen closes and the session password follows the row.
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(storedPassword(), "a'b;--");
    EXPECT_EQ(session().czykl, "a'b;--");

    // The second change starts from the first one's password; an empty one is allowed.
    screen->open();
    EXPECT_TRUE(Edit1->text().isEmpty());
    typeText(Edit1, "AbC12");
    // The first password is now the wrong old one. The refusal clears both fields, so the accepted
    // change below has an empty new password and the stored value becomes ''.
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("口令不对，请重新输入!"));
    typeText(Edit1, "a'b;--");
    Button1->click();
    EXPECT_EQ(messages.last(), QStringLiteral("口令更改完毕!"));
    EXPECT_EQ(storedPassword(), "");
}

TEST_P(PasswordTest, NewPasswordNoLongerThanTheLoginFieldTakes) {
    typeText(Edit2, "1234567");
    // The field takes six characters; the seventh typed is dropped.
    EXPECT_EQ(Edit2->text(), "123456");
    // changePassword keeps the same limit itself, returning TooLong for seven characters and
    // leaving the row unchanged.
    EXPECT_EQ(changePassword(dm(), "0002", "1234567"), PasswordChange::TooLong);
    EXPECT_EQ(storedPassword(), "AbC12");
    // Six Chinese characters are accepted, so the limit counts characters, not encoded bytes.
    EXPECT_EQ(changePassword(dm(), "0002", QStringLiteral("口令一二三四")),
              PasswordChange::Changed);
    EXPECT_EQ(storedPassword(), QStringLiteral("口令一二三四"));
}

// What the login field cannot take in is refused: its owner could not log in.
TEST_P(PasswordTest, NewPasswordOnlyOfWhatTheLoginFieldTakes) {
    // A tab, a newline, a character outside the basic plane, a symbol and a zero-width space are
    // each refused.
    const QString refused[] = {QStringLiteral("ab\tcd"), QStringLiteral("ab\ncd"),
                               QStringLiteral("pw😀"), QStringLiteral("☺12"),
                               QStringLiteral("a\u200bb")};
    for (const QString& password : refused) {
        SCOPED_TRACE(password.toStdString());
        messages.clear();
        Edit1->setText("AbC12");
        Edit2->setText(password);  // pasted
        Button1->click();
        // The refusal empties the new-password field, keeps the screen open and leaves the old
        // password stored.
        EXPECT_EQ(messages.texts(),
                  QStringList{QStringLiteral("新口令含有登录时无法输入的字符（如制表符、表情符号），请重新输入")});
        EXPECT_TRUE(Edit2->text().isEmpty());
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(storedPassword(), "AbC12");
    }
    // Spaces, ASCII punctuation and Chinese characters count as typable.
    for (const QString typable : {QStringLiteral("a b!~"), QStringLiteral("口令")}) {
        EXPECT_TRUE(typableInPasswordField(typable)) << typable.toStdString();
    }
}

TEST_P(PasswordTest, OperatorDeletedMeanwhileIsNotReportedAsChanged) {
    // The row goes before the click, so the update finds nothing to change.
    execSql("delete from yonghdaim where yonghdaim='0002'");
    typeText(Edit1, "AbC12");
    typeText(Edit2, "new");
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("没有该操作员")}));
    // The session keeps the old password because nothing was written.
    EXPECT_EQ(session().czykl, "AbC12");
    EXPECT_TRUE(screen->isVisible());
}
