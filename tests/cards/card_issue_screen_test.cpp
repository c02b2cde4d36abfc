/*
 * Screen tests for issuing a new card, run once per database engine through VELSTRA_DB_TEST_SUITE.
 * Before the screen opens, the fixture adds two units and sets operator 0002; afterwards it finds
 * the child widgets by objectName. The screen has two modes: card entry, where only GroupBox2 is
 * enabled, and member entry, where GroupBox1 and Button1 are. lookUp moves from the first to the
 * second, and Button1 issues the card and returns to card entry. Results are read back from the
 * database with rows, scalar and count, and from the recorded messages.
 */
#include "ui/widgets_ui.h"
#include "cards/card_issue.h"
#include "cards/card_issue_screen.h"
#include "card_test_support.h"
#include "devices/print_backend_ui.h"
#include "support/screen_fixture.h"
#include "support/money_support.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velstra;
using namespace velstra::test;

namespace {
// Member columns in fixed order; the expected rows join them with '|' in this order, ending with
// jfye and hysr.
const QString kMember = QStringLiteral(
    "select bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,beizh,kazhtaidaim,jfye,hysr "
    "from huiyjibxinx order by bianh");
// Ordering by cunkleib gives the two ledger rows of one issue a stable order, 发卡 before 发卡赠送.
const QString kLedger =
    QStringLiteral("select bianh,kae,cunkleib,caozyuandma from cunkmingx order by cunkleib");
}  // namespace

class CardIssueTest : public ScreenTest<CardIssueScreen> {
protected:
    // The units must be in the table when the screen loads its unit list, which later holds
    // exactly two. The second unit has empty address and phone, which the phone-refusal case
    // relies on.
    void beforeOpen() override {
        execSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) "
                "values ('市一中','学府路1号','0571-1')");
        execSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) values ('无电话单位','','')");
        session().czydm = "0002";
        session().czyxm = QStringLiteral("李四");
    }
    // When the base SetUp leaves screen null, the widget pointers stay null and no lookups are
    // made.
    void SetUp() override {
        ScreenTest::SetUp();
        if (!screen) {
            return;
        }
        Edit1 = find<QLineEdit>("Edit1");
        Edit2 = find<QLineEdit>("Edit2");
        Edit3 = find<QLineEdit>("Edit3");
        Edit4 = find<QLineEdit>("Edit4");
        Edit5 = find<QLineEdit>("Edit5");
        Edit6 = find<QLineEdit>("Edit6");
        dw = find<QComboBox>("dw");
        fkje = find<MoneyEdit>("fkje");
        fkzs = find<MoneyEdit>("fkzs");
        Button1 = find<QPushButton>("Button1");
        GroupBox1 = find<QGroupBox>("GroupBox1");
        GroupBox2 = find<QGroupBox>("GroupBox2");
    }
    // Types a card number and Enter.
    void lookUp(const QString& typed) {
        Edit1->setText(typed);
        pressEnter(Edit1);
    }
    void fillMember(const QString& unit, const QString& month, const QString& day) {
        Edit2->setText(QStringLiteral("张三"));
        dw->setCurrentIndex(dw->findText(unit));
        Edit5->setText(month);
        Edit6->setText(day);
        fkje->setAmount(yuan("100"));
        fkzs->setAmount(yuan("20"));
    }
    // The two modes are told apart only by which of the two group boxes and Button1 are enabled.
    bool inCardEntry() {
        return GroupBox2->isEnabled() && !GroupBox1->isEnabled() && !Button1->isEnabled();
    }
    bool inMemberEntry() {
        return !GroupBox2->isEnabled() && GroupBox1->isEnabled() && Button1->isEnabled();
    }

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr;
    QComboBox* dw = nullptr;
    MoneyEdit *fkje = nullptr, *fkzs = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr;
};
VELSTRA_DB_TEST_SUITE(CardIssueTest);

// "56" is padded to 0000000056. kaye is 120, that is 100 deposit plus 20 bonus, and zhifmim gets
// the default 580247. The birthday typed as "3" and "5x" is stored as 0305, the x being dropped.
// The name with quotes, a semicolon and an emoji is stored verbatim. Two ledger rows carry
// operator 0002.
TEST_P(CardIssueTest, IssuesTheMemberWithDepositAndBonus) {
    EXPECT_TRUE(inCardEntry());
    expectCardNumberField(Edit1);
    EXPECT_EQ(find<QLabel>("Label1")->text(),
              QStringLiteral("新卡初始支付密码为580247,请尽快修改！"));
    typeText(Edit1, "56");
    pressEnter(Edit1);
    EXPECT_EQ(Edit1->text(), "0000000056");
    ASSERT_TRUE(inMemberEntry());
    EXPECT_EQ(Edit2->accessibleName(), QStringLiteral("姓    名"));

    // The unit fills address and phone, which stay editable.
    dw->setCurrentIndex(dw->findText(QStringLiteral("市一中")));
    EXPECT_EQ(Edit3->text(), QStringLiteral("学府路1号"));
    EXPECT_EQ(Edit4->text(), "0571-1");
    const QString tricky = QStringLiteral("O'Neil \"张\"; drop table huiyjibxinx; --😀");
    Edit2->setText(tricky);
    Edit4->setText("13800000000");
    typeText(Edit5, "3");
    typeText(Edit6, "5x");
    fkje->setAmount(yuan("100"));
    fkzs->setAmount(yuan("20"));
    Button1->click();

    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("发卡完毕")}));
    EXPECT_EQ(rows(dm(), kMember),
              QStringList({"0000000056|" + tricky +
                           QStringLiteral("|13800000000|学府路1号|市一中|120|580247||正常卡|0|0305")}));
    EXPECT_EQ(rows(dm(), kLedger), QStringList({QStringLiteral("0000000056|100|发卡|0002"),
                                            QStringLiteral("0000000056|20|发卡赠送|0002")}));
    // Every ledger row written by the issue has rq set.
    EXPECT_EQ(count("select count(*) from cunkmingx where rq is null"), 0);
    std::optional<CardRecord> card = findCard(dm(), "0000000056");
    ASSERT_TRUE(card);
    // openedOn holds a date at 00:00, not the moment of issue.
    EXPECT_EQ(card->openedOn, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));

    // Back in card entry with everything empty, the unit list still there.
    EXPECT_TRUE(inCardEntry());
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6}) {
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    }
    EXPECT_EQ(fkje->amount(), yuan("0"));
    EXPECT_EQ(dw->currentText(), "");
    EXPECT_EQ(dw->count(), 2);
}

// The screen is closed and reopened for each number, so each lookup starts in card entry. "7"
// becomes 0000000007, empty becomes ten zeros, and an 11-digit number is kept as typed.
TEST_P(CardIssueTest, NumbersArePaddedToTenDigits) {
    for (const auto& [typed, looked] : QList<QPair<QString, QString>>{
             {"7", "0000000007"}, {"", "0000000000"}, {"12345678901", "12345678901"}}) {
        screen->close();
        screen->open();
        lookUp(typed);
        EXPECT_EQ(Edit1->text(), looked);
        EXPECT_TRUE(inMemberEntry());
    }
}

// Each part is padded to two digits and stored without calendar checks: 2/31 gives 0231, and a day
// alone gives 05 with no month part. Numbers 1 to 5 make a new card each round, which works only
// because each issue returns to card entry.
TEST_P(CardIssueTest, BirthdayPartsAreStoredAsGiven) {
    struct Case {
        QString month, day, stored;
    };
    const QList<Case> cases = {{"3", "5", "0305"}, {"", "", ""}, {"", "5", "05"}, {"12", "31", "1231"},
                               {"2", "31", "0231"}};
    int n = 0;
    for (const Case& c : cases) {
        const QString number = QString::number(++n);
        lookUp(number);
        fillMember(QStringLiteral("市一中"), c.month, c.day);
        Button1->click();
        EXPECT_EQ(scalar("select hysr from huiyjibxinx where bianh='" + padCardNumber(number) + "'"),
                  c.stored)
            << c.month.toStdString() << "/" << c.day.toStdString();
    }
    EXPECT_EQ(messages.texts().count(QStringLiteral("发卡完毕")), cases.size());

    // The opening receipt pads them as well and prints the amounts as numbers.
    NewCard card;
    card.number = "0000000056";
    card.birthMonth = birthdayPart("3");
    card.birthDay = birthdayPart("5");
    card.deposit = yuan("100");
    card.bonus = yuan("20");
    // The receipt steps place text at x 0 and y 330, 360 and 390. The amounts print as whole
    // numbers, 100元, not 100.00元.
    const QStringList lines = cardIssueReceipt(cardIssueText(card), {}).describeSteps();
    EXPECT_TRUE(lines.contains(QStringLiteral("text 0,330 生日:03月05日")));
    EXPECT_TRUE(lines.contains(QStringLiteral("text 0,360 发卡金额:100元")));
    EXPECT_TRUE(lines.contains(QStringLiteral("text 0,390 赠送金额:20元")));
}

// All refusals run after a single lookup, so each refusal must leave member entry and the padded
// number in place for the next case. Month 13 and 00 and day 32 and 0 are refused, and neither
// table gets a row.
TEST_P(CardIssueTest, RefusalsWriteNothingAndKeepMemberEntry) {
    struct Case {
        QString unit, phone, month, day, message;
    };
    const QList<Case> cases = {
        {"", "1", "3", "5", QStringLiteral("单位不能为空")},
        {QStringLiteral("无电话单位"), "", "3", "5", QStringLiteral("电话号码不能为空")},
        {QStringLiteral("市一中"), "1", "13", "5", QStringLiteral("生日月份输入非法")},
        {QStringLiteral("市一中"), "1", "00", "5", QStringLiteral("生日月份输入非法")},
        {QStringLiteral("市一中"), "1", "3", "32", QStringLiteral("生日日期输入非法")},
        {QStringLiteral("市一中"), "1", "3", "0", QStringLiteral("生日日期输入非法")},
    };
    lookUp("56");
    for (const Case& c : cases) {
        messages.clear();
        fillMember(c.unit, c.month, c.day);
        if (c.unit.isEmpty()) {
            // The case with no unit is forced to no selection, so the 单位不能为空 check is reached.
            dw->setCurrentIndex(-1);
        }
        Edit4->setText(c.phone);
        Button1->click();
        EXPECT_EQ(messages.texts(), QStringList({c.message}));
        EXPECT_TRUE(inMemberEntry());
        EXPECT_EQ(Edit1->text(), "0000000056");
    }
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 0);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);
}

// An existing card with kaye 5 is refused at lookup, which clears the number and stays in card
// entry. A card inserted by another workstation after this lookup, with kaye 9, is refused at
// issue. The typed name is kept, the other row's kaye stays 9, and no ledger row is written.
TEST_P(CardIssueTest, AnIssuedNumberIsRefusedAtLookupAndAtIssue) {
    execSql(memberInsert("0000000056", 5));
    lookUp("56");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("此卡已发行")}));
    EXPECT_EQ(Edit1->text(), "");
    EXPECT_TRUE(inCardEntry());

    // Another workstation issues the number after this one looked it up.
    messages.clear();
    lookUp("57");
    fillMember(QStringLiteral("市一中"), "", "");
    {
        // The scope ends the second workstation's connection before Button1 is clicked.
        SecondWorkstation other(engine());
        other.exec(memberInsert("0000000057", 9));
    }
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("此卡已发行")}));
    EXPECT_TRUE(inCardEntry());
    EXPECT_EQ(Edit2->text(), QStringLiteral("张三"));  // kept for another number
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh='0000000057'"), "9");
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);

    // Issuing an issued number is refused by the test, and by the key behind it.
    NewCard card;
    card.number = "0000000056";
    card.operatorCode = "0001";
    card.now = app().clock.now();
    EXPECT_EQ(issueCard(dm(), card), CardIssue::AlreadyIssued);
    // Below the screen, issueCard reports AlreadyIssued itself, and a raw insert of the same
    // number throws DbError from the table's key.
    EXPECT_THROW(dm().execDirect(memberInsert("0000000056", 1)), DbError);
}

TEST_P(CardIssueTest, AFailureHalfWayWritesNothingAndCanBeRetried) {
    lookUp("56");
    fillMember(QStringLiteral("市一中"), "3", "5");
    {
        // Makes only the insert of the 发卡赠送 ledger row fail, after the member row and the 发卡 row
        // were written. The failure must leave both tables empty, as one undone unit. The scope
        // removes the injected failure before the retry.
        FailingStatement fail(dm(), "insert", "cunkmingx", QStringLiteral("new.cunkleib='发卡赠送'"));
        Button1->click();
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(messages.last().contains("injected failure")) << messages.last().toStdString();
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 0);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);
    EXPECT_TRUE(inMemberEntry());

    messages.clear();
    // The member fields are still filled, so a second click issues the card: one member row and
    // two ledger rows.
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("发卡完毕")}));
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 1);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 2);
}

// fkdy "1" asks for a receipt, and printer 99 does not exist. 发卡完毕 appears before printing ends.
// Printing runs on the print worker, given up to 30000 ms to go idle, after which a warning comes
// second. Button1 is disabled back in card entry, so the second click adds no rows.
TEST_P(CardIssueTest, AReceiptThatCannotPrintLeavesTheCardIssuedOnce) {
    session().fkdy = "1";
    session().dyj = "99";  // no such printer; with no printer at all it becomes a PDF
    lookUp("56");
    fillMember(QStringLiteral("市一中"), "", "");
    Button1->click();
    // Told done at once; the printer's fault follows when printing has ended.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("发卡完毕")});
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join("\n").toStdString();
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
    EXPECT_TRUE(inCardEntry());
    Button1->click();  // disabled: nothing happens
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 1);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 2);
}

TEST_P(CardIssueTest, TheDefaultPaymentPasswordComesFromTheSetting) {
    // The setting is read when the screen opens, hence the close and open. Both the label and the
    // stored zhifmim must show 123abc.
    app().config.write("sys", "CardPassword", "123abc");
    screen->close();
    screen->open();
    EXPECT_EQ(find<QLabel>("Label1")->text(),
              QStringLiteral("新卡初始支付密码为123abc,请尽快修改！"));
    lookUp("56");
    fillMember(QStringLiteral("市一中"), "", "");
    Button1->click();
    EXPECT_EQ(scalar("select zhifmim from huiyjibxinx"), "123abc");
}

// The deposit and bonus as the operator types them, with real key and mouse
// events: full-width digits (a Chinese input method in full-width mode) and a
// comma are read as typed; an amount the field cannot hold is refused by name.
TEST_P(CardIssueTest, DepositAndBonusAreWhatTheOperatorTyped) {
    // The window must be active for real clicks and keys to reach the fields.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    // A click in the middle of the field selects the whole amount, as the widgets test requires.
    // Each character is then sent as its own key event with Key_unknown, so only the event text
    // carries it, as an input method would send it.
    auto typeInto = [](MoneyEdit* field, const QString& typed) {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
        for (const QChar ch : typed) {
            QTest::sendKeyEvent(QTest::KeyAction::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                QString(ch), Qt::NoModifier);
        }
    };
    lookUp("57");
    fillMember(QStringLiteral("市一中"), "", "");
    // Full-width １０００ is read as 1000. The three decimals of 0.009 are refused with a message
    // naming 赠送金额, and nothing is written.
    typeInto(fkje, QStringLiteral("１０００"));
    typeInto(fkzs, QStringLiteral("0.009"));
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("赠送金额最多两位小数，请重新输入")}));
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 0);
    EXPECT_TRUE(inMemberEntry());

    messages.clear();
    // The comma in "12,5" is read as a decimal point, so kaye is 1000 plus 12.5, that is 1012.5.
    typeInto(fkzs, QStringLiteral("12,5"));
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("发卡完毕")}));
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh='0000000057'").toDouble(), 1012.5);
    EXPECT_EQ(rows(dm(), kLedger), QStringList({QStringLiteral("0000000057|1000|发卡|0002"),
                                                QStringLiteral("0000000057|12.5|发卡赠送|0002")}));
}

// Enter moves from each member field and amount to the next, from the last to
// 发卡, and issues nothing until 发卡 itself takes it.
TEST_P(CardIssueTest, EnterMovesThroughEveryFieldToTheButton) {
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    lookUp("56");
    ASSERT_TRUE(inMemberEntry());
    QStringList visited;
    QWidget* at = screen->focusWidget();
    // Capped at 12 presses, so a focus chain that never reaches Button1 still ends. Enter is never
    // pressed on Button1 itself, so no member row may appear.
    for (int i = 0; i < 12 && at != Button1; ++i) {
        visited << at->objectName();
        pressEnter(at);
        at = screen->focusWidget();
    }
    // On failure the objectNames visited in order are printed.
    EXPECT_EQ(at, Button1) << visited.join(' ').toStdString();
    for (const char* field : {"Edit2", "dw", "Edit3", "Edit4", "Edit5", "Edit6", "fkje", "fkzs"}) {
        EXPECT_TRUE(visited.contains(QString::fromLatin1(field))) << field;
    }
    EXPECT_EQ(count("select count(*) from huiyjibxinx"), 0);
}
