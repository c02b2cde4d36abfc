/*
 * Tests points redemption and member SMS sending on the register screen provided by RegisterTest.
 * In RedemptionTest, redeem selects member 0000000099, enters the points in Edit7 and a remark in
 * Memo1, then clicks Button3; the checks read jfye and the jifduihmingx rows, including under
 * concurrent changes and forced failures. MemberSmsTest wires a FakeSmsGateway into the app
 * configuration and sets the session's account values. Its send fills Memo2, clicks Button4 and
 * waits while smsCall reports a call in progress; logged reads shengrtix.
 */
#include "ui/work_progress_ui.h"
#include "cards/redemption.h"
#include "member_register_fixture.h"
#include "support/fake_sms_gateway.h"

#include <future>
#include <thread>

using namespace velstra;
using namespace velstra::test;

namespace {
const QString kRedemptions =
    QStringLiteral("select bianh,dhjf,sj,beiz,caozyuandma,jfye from jifduihmingx order by sj,dhjf");
}  // namespace

class RedemptionTest : public RegisterTest {
protected:
    void SetUp() override {
        RegisterTest::SetUp();
        if (!screen) {
            return;
        }
        Edit6 = find<QLineEdit>("Edit6");
        Edit7 = find<QLineEdit>("Edit7");
        Memo1 = find<QPlainTextEdit>("Memo1");
        Button3 = find<QPushButton>("Button3");
    }
    // Selects the member (balance 120) and redeems points with a remark.
    void redeem(const QString& points, const QString& remark = QStringLiteral("换水杯")) {
        select("0000000099");
        Edit7->setText(points);
        Memo1->setPlainText(remark);
        Button3->click();
    }
    // The member's current points balance, as stored in the database.
    qint64 points() { return scalar("select jfye from huiyjibxinx where bianh='0000000099'").toLongLong(); }

    QLineEdit *Edit6 = nullptr, *Edit7 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button3 = nullptr;
};
VELSTRA_DB_TEST_SUITE(RedemptionTest);

TEST_P(RedemptionTest, RedeemsUpToTheBalance) {
    struct Case {
        QString points;
        QString message;
        qint64 balance;
    };
    const QList<Case> cases = {
        {"121", QStringLiteral("积分余额不足"), 120},
        {"0", QStringLiteral("兑换完毕"), 120},
        {"120", QStringLiteral("兑换完毕"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points.toStdString());
        messages.clear();
        redeem(c.points, QStringLiteral("换水杯\n一个"));
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(points(), c.balance);
        EXPECT_TRUE(Button3->isEnabled());
    }
    // The refused 121 wrote no row, and jfye in each row records the balance left after that
    // redemption.
    EXPECT_EQ(rows(dm(), "select bianh,dhjf,beiz,caozyuandma,jfye from jifduihmingx order by dhjf"),
              QStringList({QStringLiteral("0000000099|0|换水杯\n一个|0002|120"),
                           QStringLiteral("0000000099|120|换水杯\n一个|0002|0")}));
    // Cut to 19 characters with 'T' replaced, so that the timestamp compares the same whichever
    // separator the database returns.
    EXPECT_EQ(scalar("select sj from jifduihmingx where dhjf=120").left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
              "2026-03-14 09:26:53");
    // After a redemption the balance field is empty and the remark stays:
    // a second one needs the member selected again.
    EXPECT_EQ(Edit6->text(), "");
    EXPECT_EQ(Edit7->text(), "");
    EXPECT_EQ(Memo1->toPlainText(), QStringLiteral("换水杯\n一个"));
    messages.clear();
    // With Edit6 emptied by the last redemption, points alone are rejected and no third row
    // appears.
    Edit7->setText("1");
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("输入有误")});
    EXPECT_EQ(count("select count(*) from jifduihmingx"), 2);
    // The money balance is not touched.
    EXPECT_EQ(scalar("select kaye from huiyjibxinx where bianh='0000000099'").toDouble(), 1);
}

TEST_P(RedemptionTest, ChecksInOrderAndWritesNothing) {
    // The member check comes first: typed points without a selection give the select-member
    // message.
    Edit7->setText("1");
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择会员")});
    messages.clear();
    select("0000000099");
    Button3->click();  // no points typed
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("输入有误")});
    // Edit7 drops the non-digit, leaving "12".
    typeText(Edit7, "1x2");
    EXPECT_EQ(Edit7->text(), "12");
    EXPECT_EQ(count("select count(*) from jifduihmingx"), 0);
}

TEST_P(RedemptionTest, PointsChangedOnAnotherWorkstationAreNotLost) {
    select("0000000099");
    EXPECT_EQ(Edit6->text(), "120");
    {
        // A sale earns 30 points after the member was selected here.
        SecondWorkstation till(engine());
        // Adds 30 after this screen showed 120, so redeeming 100 leaves 150 - 100 = 50, which is
        // also recorded in the row.
        till.exec("update huiyjibxinx set jfye=jfye+30 where bianh='0000000099'");
    }
    Edit7->setText("100");
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("兑换完毕")});
    EXPECT_EQ(points(), 50);
    EXPECT_EQ(scalar("select jfye from jifduihmingx"), "50");

    // Points spent elsewhere meanwhile: the balance in the database decides.
    messages.clear();
    select("0000000099");
    {
        SecondWorkstation till(engine());
        // Leaves 10 in the database, so 20 is refused even though the screen read more.
        till.exec("update huiyjibxinx set jfye=jfye-40 where bianh='0000000099'");
    }
    Edit7->setText("20");
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("积分余额不足")});
    EXPECT_EQ(points(), 10);
    EXPECT_EQ(count("select count(*) from jifduihmingx"), 1);
}

TEST_P(RedemptionTest, AGrantCommittingWhileTheRedemptionRunsIsKept) {
    std::promise<void> holding;
    // The other session holds the member's row with an uncommitted +7 while redeemPoints runs. The
    // redemption waits and then computes 120 + 7 - 100 = 27.
    std::thread other([&, connection = testConnection(engine())] {
        DbSession second(QStringLiteral("velstra-racing-points"));
        second.open(connection);
        second.beginTransaction();
        second.execDirect("update huiyjibxinx set jfye=jfye+7 where bianh='0000000099'");
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        second.commit();
        second.close();
    });
    holding.get_future().wait();
    RedemptionResult result;
    EXPECT_NO_THROW(result = redeemPoints(dm(), {"0000000099", 100, "", "0002", app().clock.now()}));
    other.join();
    EXPECT_EQ(result.outcome, RedemptionOutcome::Redeemed);
    EXPECT_EQ(result.balance, 27);
    EXPECT_EQ(points(), 27);
}

TEST_P(RedemptionTest, AFailedRecordLeavesTheBalance) {
    select("0000000099");
    Edit7->setText("20");
    {
        // Every insert into jifduihmingx fails, and points still at 120 shows that the balance was
        // left as it was.
        FailingStatement fail(dm(), "insert", "jifduihmingx", "1=1");
        Button3->click();
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(points(), 120);
    EXPECT_EQ(count("select count(*) from jifduihmingx"), 0);
    EXPECT_TRUE(Button3->isEnabled());
    // The card moved to another number since it was selected.
    messages.clear();
    // Renumbering the card after selection makes Button3 report the card as not issued and write
    // nothing.
    execSql("update huiyjibxinx set bianh='0000000098' where bianh='0000000099'");
    Button3->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("此卡未发行")});
    EXPECT_EQ(count("select count(*) from jifduihmingx"), 0);
}

class MemberSmsTest : public RegisterTest {
protected:
    void SetUp() override {
        RegisterTest::SetUp();
        if (!screen) {
            return;
        }
        gateway.configure(app().config);
        // A reply longer than three characters counts as success, as the next tests show.
        gateway.results["SendMessages"] = QStringLiteral("1234567");
        // These become the uid and pwd parameters of the request.
        session().dxzh = "acct";
        session().dxmm = "secret";
        Memo2 = find<QPlainTextEdit>("Memo2");
        Button4 = find<QPushButton>("Button4");
    }
    // Sends text to the selected member and waits for the gateway's answer.
    void send(const QString& text) {
        Memo2->setPlainText(text);
        Button4->click();
        // smsCall is set only while a request is in flight; Button4 stays disabled meanwhile, and
        // the wait allows up to 10 s.
        if (screen->smsCall()) {
            EXPECT_FALSE(Button4->isEnabled());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->smsCall(); }, 10000));
        }
    }
    QStringList logged() {
        return rows(dm(), "select bianh,beiz,caozyuandma,sj from shengrtix");
    }

    FakeSmsGateway gateway;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button4 = nullptr;
};
VELSTRA_DB_TEST_SUITE(MemberSmsTest);

TEST_P(MemberSmsTest, SendsTheTextAsTypedAndLogsIt) {
    select("0000000056");
    const QString text = QStringLiteral("张三您好：积分可兑换礼品 <&>");
    send(text);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信发送成功")});
    ASSERT_EQ(gateway.requests.size(), 1);
    const QList<std::pair<QString, QString>> expected = {
        {"uid", "acct"}, {"pwd", "secret"}, {"tos", "13800000001"}, {"msg", text}, {"otime", ""}};
    EXPECT_EQ(gateway.requests[0].parameters, expected);
    ASSERT_EQ(logged().size(), 1);
    // startsWith, because the time part of sj varies.
    EXPECT_TRUE(logged()[0].startsWith(QStringLiteral("0000000056|") + text + "|0002|2026-03-14"));
    EXPECT_EQ(Memo2->toPlainText(), "");
    EXPECT_TRUE(Button4->isEnabled());
    // Selecting the member again shows the message.
    clickRow(ListView1, numbers().indexOf("0000000056"));
    EXPECT_EQ(find<ReportList>("ListView3")->cell(0, 1), text);
}

TEST_P(MemberSmsTest, ARepliesOfThreeCharactersOrFewerIsARejection) {
    select("0000000056");
    for (const auto& [reply, message] : QList<QPair<QString, QString>>{
             {"", QStringLiteral("短信发送失败")},
             {"-12", QStringLiteral("短信发送失败")},
             {"1000", QStringLiteral("短信发送成功")}}) {
        SCOPED_TRACE(reply.toStdString());
        messages.clear();
        gateway.results["SendMessages"] = reply;
        send(QStringLiteral("你好"));
        EXPECT_EQ(messages.texts(), QStringList{message});
        EXPECT_EQ(Memo2->toPlainText(), "");  // cleared either way
        EXPECT_TRUE(Button4->isEnabled());
    }
    EXPECT_EQ(logged().size(), 1);
}

TEST_P(MemberSmsTest, ATransportErrorKeepsTheTextForAnotherTry) {
    select("0000000056");
    // Fault makes the gateway fail at transport level, which keeps the text in Memo2 for a retry.
    gateway.answer = FakeSmsGateway::Answer::Fault;
    send(QStringLiteral("你好"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_FALSE(messages.last().isEmpty());
    EXPECT_EQ(Memo2->toPlainText(), QStringLiteral("你好"));
    EXPECT_TRUE(Button4->isEnabled());
    EXPECT_TRUE(logged().isEmpty());
    // The retry goes through.
    messages.clear();
    gateway.answer = FakeSmsGateway::Answer::Result;
    // The retry clicks Button4 directly, reusing the kept text.
    Button4->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->smsCall(); }, 10000));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信发送成功")});
    EXPECT_EQ(logged().size(), 1);
}

// A report reading behind its progress window holds the one connection: an answer
// arriving then is logged, and shown, only once the report is done.
TEST_P(MemberSmsTest, AnAnswerDuringLongWorkWaitsForIt) {
    select("0000000056");
    // An open WorkProgress holds the connection. The answer has already arrived, but it is neither
    // logged nor shown, and Button4 stays disabled, until the window goes.
    auto longWork = std::make_unique<WorkProgress>(nullptr, QStringLiteral("正在查询…"), 0);
    send(QStringLiteral("你好"));  // returns once the gateway has answered
    QTest::qWait(300);
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(Button4->isEnabled());
    longWork.reset();
    // Once the progress window is gone, the deferred answer is handled within 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.shown.isEmpty(); }, 5000));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("短信发送成功")});
    EXPECT_EQ(logged().size(), 1);
    EXPECT_TRUE(Button4->isEnabled());
}

TEST_P(MemberSmsTest, ChecksInOrderBeforeAnyCall) {
    send(QStringLiteral("你好"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择会员")});
    messages.clear();
    // Member 0000000099 has no phone, yet empty text is reported before the missing phone; the
    // phone refusal keeps the text, and no request is sent.
    select("0000000099");  // no phone
    send("");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("没有短信内容")});
    messages.clear();
    send(QStringLiteral("你好"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("电话号码不能为空")});
    EXPECT_EQ(Memo2->toPlainText(), QStringLiteral("你好"));
    EXPECT_TRUE(gateway.requests.isEmpty());
    EXPECT_TRUE(logged().isEmpty());
}
