/*
 * Tests the recharge screen and the rechargeCard and rechargeReceipt functions behind it, on card
 * 0000000056, which starts with balance 35.5, a status text and 12 points. Pressing Enter in Edit1
 * looks the card up: it fills the display fields, disables Edit1 and enables Button1. The
 * MoneyEdits cze and zse hold the recharge and the bonus, and Edit7 shows the balance they would
 * produce. Button1 writes one cunkmingx row for each amount, updates kaye and returns to card
 * entry. Further tests add updates from a second workstation or thread, forced statement failures,
 * a failing printer, real key and mouse input, and card swipes.
 */
#include "ui/widgets_ui.h"
#include "cards/recharge.h"
#include "cards/recharge_screen.h"
#include "card_test_support.h"
#include "devices/print_backend_ui.h"
#include "support/screen_fixture.h"
#include "support/money_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <future>
#include <thread>

using namespace velstra;
using namespace velstra::test;

namespace {
// Ordering by cunkleib puts 充值 before 充值赠送, of which it is a prefix, so the two rows of a recharge
// always compare in the same order.
const QString kLedger = QStringLiteral(
    "select bianh,kae,cunkleib,caozyuandma from cunkmingx order by cunkleib");
const QString kBalance = QStringLiteral("select kaye from huiyjibxinx where bianh='0000000056'");
}  // namespace

class RechargeTest : public ScreenTest<RechargeScreen> {
protected:
    void beforeOpen() override {
        execSql(memberInsert("0000000056", 35.5, QStringLiteral("挂失卡"), 12));
        session().czydm = "0002";
    }
    void SetUp() override {
        ScreenTest::SetUp();
        if (!screen) {
            return;
        }
        Edit1 = find<QLineEdit>("Edit1");
        Edit6 = find<QLineEdit>("Edit6");
        Edit7 = find<QLineEdit>("Edit7");
        cze = find<MoneyEdit>("cze");
        zse = find<MoneyEdit>("zse");
        Button1 = find<QPushButton>("Button1");
        Button2 = find<QPushButton>("Button2");
    }
    void lookUp(const QString& typed) {
        Edit1->setText(typed);
        pressEnter(Edit1);
    }
    // The state after a finished or cancelled operation: Edit1 is enabled and empty, Button1 is
    // disabled, and both balance fields are blank.
    bool inCardEntry() {
        return Edit1->isEnabled() && Edit1->text().isEmpty() && !Button1->isEnabled() &&
               Edit6->text().isEmpty() && Edit7->text().isEmpty();
    }
    // Compared with EXPECT_EQ exactly; values such as 145.5 and 141.25 are exact in binary
    // floating point.
    double balance() { return scalar(kBalance).toDouble(); }

    QLineEdit *Edit1 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr;
    MoneyEdit *cze = nullptr, *zse = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
};
VELSTRA_DB_TEST_SUITE(RechargeTest);

TEST_P(RechargeTest, RechargesWithBonusAndPrintsTheBalancesWritten) {
    EXPECT_TRUE(inCardEntry());
    expectCardNumberField(Edit1);
    lookUp("56");
    EXPECT_EQ(Edit1->text(), "0000000056");
    EXPECT_FALSE(Edit1->isEnabled());
    EXPECT_TRUE(Button1->isEnabled());
    const QList<QPair<const char*, QString>> shown = {
        {"Edit2", QStringLiteral("张三")}, {"Edit3", QStringLiteral("市一中")},
        {"Edit4", QStringLiteral("学府路1号")}, {"Edit5", "13800000000"},
        {"Edit8", QStringLiteral("挂失卡")}, {"Edit9", "12"}, {"Edit10", "03"}, {"Edit11", "15"},
        {"Edit6", "35.5"}, {"Edit7", "35.5"}};
    for (const auto& [name, text] : shown) {
        EXPECT_EQ(find<QLineEdit>(name)->text(), text) << name;
    }
    cze->setAmount(yuan("100"));
    zse->setAmount(yuan("10"));
    // Projected balance: 35.5 + 100 + 10 = 145.5, shown before anything is written.
    EXPECT_EQ(Edit7->text(), "145.5");
    Button1->click();

    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("存款完毕")}));
    EXPECT_EQ(balance(), 145.5);
    // One row for the recharge and one for the bonus, each carrying operator 0002.
    EXPECT_EQ(rows(dm(), kLedger), QStringList({QStringLiteral("0000000056|100|充值|0002"),
                                                QStringLiteral("0000000056|10|充值赠送|0002")}));
    EXPECT_TRUE(inCardEntry());
    // Both amounts are reset after a successful recharge, unlike after a cancel.
    EXPECT_EQ(cze->amount(), yuan("0"));
    EXPECT_EQ(zse->amount(), yuan("0"));

    // The receipt of that recharge.
    const std::optional<CardRecord> card = findCard(dm(), "0000000056");
    ASSERT_TRUE(card);
    // Rebuilds the same recharge, with the balances found (35.5) and written (145.5), so that the
    // receipt's drawing steps can be checked.
    const Recharge recharge{"0000000056", yuan("100"), yuan("10"), "0002", app().clock.now()};
    const QStringList lines =
        rechargeReceipt(rechargeText(*card, recharge, {yuan("35.5"), yuan("145.5")}), {}).describeSteps();
    for (const QString& line :
         {QStringLiteral("text 0,330 卡状态:挂失卡"), QStringLiteral("text 0,360 卡内积分:12"),
          QStringLiteral("text 0,390 生日:03月15日"), QStringLiteral("text 0,450 原卡额:35.5"),
          QStringLiteral("text 0,480 新卡额:145.5"), QStringLiteral("text 0,510 充值额:100"),
          QStringLiteral("text 0,540 赠送额:10")}) {
        // Uses contains rather than equality, so only these receipt lines are pinned and the rest
        // of the layout may change.
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
}

TEST_P(RechargeTest, ASaleOnAnotherWorkstationAfterTheLookupIsKept) {
    lookUp("56");
    cze->setAmount(yuan("100"));
    zse->setAmount(yuan("10"));
    {
        // A till sale of 5.5 on the same card after this screen read 35.5.
        SecondWorkstation till(engine());
        // Runs after the lookup read 35.5, so Button1 must add to the current 30: 30 + 100 + 10 =
        // 140.
        till.exec("update huiyjibxinx set kaye=kaye-5.5 where bianh='0000000056'");
    }
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("存款完毕")}));
    EXPECT_EQ(balance(), 140);

    // The balances a recharge reports are the ones it found and wrote.
    const std::optional<RechargeBalances> written =
        rechargeCard(dm(), {"0000000056", yuan("1.25"), yuan("0"), "0002", app().clock.now()});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->previous, yuan("140"));
    EXPECT_EQ(written->next, yuan("141.25"));
    EXPECT_EQ(balance(), 141.25);
}

TEST_P(RechargeTest, ASaleCommittingWhileTheRechargeRunsIsKept) {
    // Another workstation's sale holds the card's row while the recharge starts;
    // the recharge waits for it and adds to the balance that sale left.
    std::promise<void> holding;
    // The thread's own session runs the update inside an open transaction, so the row stays held
    // until it commits. The promise tells the main thread that the update has run, and the 500 ms
    // sleep keeps the row held while rechargeCard starts.
    std::thread till([&, connection = testConnection(engine())] {
        DbSession other(QStringLiteral("velstra-racing-till"));
        other.open(connection);
        other.beginTransaction();
        other.execDirect("update huiyjibxinx set kaye=kaye-5.5 where bianh='0000000056'");
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other.commit();
        other.close();
    });
    holding.get_future().wait();
    std::optional<RechargeBalances> written;
    // The recharge must wait for the lock rather than throw; it then finds 35.5 - 5.5 = 30 and
    // writes 30 + 110 = 140.
    EXPECT_NO_THROW(written = rechargeCard(dm(), {"0000000056", yuan("100"), yuan("10"), "0002", app().clock.now()}));
    // Joined before ASSERT_TRUE can return early, because destroying a joinable std::thread calls
    // std::terminate.
    till.join();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->previous, yuan("30"));
    EXPECT_EQ(balance(), 140);
}

TEST_P(RechargeTest, TheLedgerAlwaysAddsUpToTheBalanceChange) {
    // Each case's steps run before Button1, and change is the balance difference it must produce.
    struct Case {
        QString what;
        std::function<void()> steps;
        double change;
    };
    const QList<Case> cases = {
        {"amounts typed before the lookup", [&] {
             cze->setAmount(yuan("3"));
             zse->setAmount(yuan("7"));
             lookUp("56");
         }, 10},
        {"bonus kept by cancel", [&] {
             lookUp("56");
             zse->setAmount(yuan("4"));
             Button2->click();
             EXPECT_TRUE(inCardEntry());
             EXPECT_EQ(zse->amount(), yuan("4"));
             lookUp("56");
         }, 4},
        {"zero amounts", [&] { lookUp("56"); }, 0},
        {"a negative recharge", [&] {
             lookUp("56");
             cze->setAmount(yuan("20"));
             // A minus typed after the amount turns 20 into -20.
             pressKey(cze, Qt::Key_Minus);
         }, -20},
    };
    for (const Case& c : cases) {
        messages.clear();
        const double before = balance();
        const int rowsBefore = count("select count(*) from cunkmingx");
        c.steps();
        EXPECT_EQ(Edit7->text(), floatToText(before + c.change)) << c.what.toStdString();
        Button1->click();
        EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("存款完毕")}));
        EXPECT_EQ(balance(), before + c.change) << c.what.toStdString();
        // Every case writes exactly two ledger rows, even when both amounts are zero.
        EXPECT_EQ(count("select count(*) from cunkmingx"), rowsBefore + 2);
    }
    // The ledger sums to the total change from the starting 35.5: 10 + 4 + 0 - 20 = -6, leaving
    // 29.5.
    EXPECT_EQ(scalar("select sum(kae) from cunkmingx").toDouble(), balance() - 35.5);
    EXPECT_EQ(count("select count(*) from cunkmingx where kae=-20 and cunkleib='充值'"), 1);
}

TEST_P(RechargeTest, RefusalsAndFailuresWriteNothing) {
    // Without a card an amount changes nothing and says nothing.
    cze->setAmount(yuan("5"));
    EXPECT_TRUE(messages.shown.isEmpty());
    lookUp("57");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("此卡未发行")}));
    EXPECT_TRUE(inCardEntry());

    // The balance update fails after the two ledger rows.
    messages.clear();
    lookUp("56");
    {
        // Makes any update of huiyjibxinx that changes kaye fail. The ledger rows are inserted
        // first, so finding zero rows proves they were rolled back with it.
        FailingStatement fail(dm(), "update", "huiyjibxinx", "new.kaye <> old.kaye");
        Button1->click();
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(balance(), 35.5);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);
    EXPECT_TRUE(Button1->isEnabled());  // still on the card, to try again

    // The card moved to another number since the lookup.
    messages.clear();
    // Renumbering the card after the lookup makes Button1 refuse the card and return to card entry
    // without writing.
    execSql("update huiyjibxinx set bianh='0000000099' where bianh='0000000056'");
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("此卡未发行")}));
    EXPECT_TRUE(inCardEntry());
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);
    // No where clause is needed because this is the table's only row.
    EXPECT_EQ(scalar("select kaye from huiyjibxinx").toDouble(), 35.5);
}

TEST_P(RechargeTest, AReceiptThatCannotPrintLeavesOneRecharge) {
    // With these printing settings the receipt cannot print, and the failure reaches the operator
    // as a warning.
    session().czdy = "1";
    session().dyj = "99";
    lookUp("56");
    cze->setAmount(yuan("100"));
    Button1->click();
    // Told done at once; the printer's fault follows when printing has ended.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("存款完毕")});
    // Printing runs in the print worker, so the warning arrives only after it is idle; the wait
    // allows up to 30 s.
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join("\n").toStdString();
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
    EXPECT_TRUE(inCardEntry());
    // Back in card entry, Button1 does nothing: the balance stays 35.5 + 100 = 135.5 with two
    // rows.
    Button1->click();
    EXPECT_EQ(balance(), 135.5);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 2);
}

// What the operator types into 充值金额 after the lookup, with real key and
// mouse events: the lookup leaves the focus there with the amount selected;
// a click into it, selected or not, selects it again; a comma is the decimal
// point and a minus typed first or last makes the amount negative.
TEST_P(RechargeTest, TheAmountIsWhatTheOperatorTyped) {
    // The window must be active, or the real key and mouse events do not reach the focus widget.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    const struct {
        const char* how;
        const char* typed;
        double change;
    } cases[] = {
        {"typed at once", "100", 100},   {"a click first", "100", 100},
        {"a click after deselecting", "100", 100},
        {"a comma", "12,5", 12.5},       {"a minus first", "-20", -20},
        {"a minus last", "20-", -20},    {"full-width digits", "１０００", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        messages.clear();
        const double before = balance();
        lookUp("56");
        ASSERT_EQ(screen->focusWidget(), cze);
        // The "a click" cases click the middle of cze; the deselecting one clears the selection
        // first, to show that the click reselects it.
        if (QByteArray(c.how).startsWith("a click")) {
            if (QByteArray(c.how).contains("deselecting")) {
                cze->deselect();
            }
            QTest::mouseClick(cze, Qt::LeftButton, {}, QPoint(cze->width() / 2, cze->height() / 2));
        }
        // Each character goes to whatever has the focus. Only the minus carries Key_Minus; the
        // others, full-width digits included, arrive as text alone with Key_unknown.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            QTest::sendKeyEvent(QTest::KeyAction::Click, QApplication::focusWidget(),
                                ch == QLatin1Char('-') ? Qt::Key_Minus : Qt::Key_unknown,
                                QString(ch), Qt::NoModifier);
        }
        EXPECT_EQ(Edit7->text(), Money::fromStored(before + c.change).text());
        Button1->click();
        EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("存款完毕")}));
        EXPECT_EQ(balance(), before + c.change);
    }

    // 赠送金额 the same way: a click into it, then the bonus typed.
    {
        messages.clear();
        const double before = balance();
        lookUp("56");
        QTest::mouseClick(zse, Qt::LeftButton, {}, QPoint(zse->width() / 2, zse->height() / 2));
        ASSERT_EQ(screen->focusWidget(), zse);
        // The comma is taken as the decimal point: "7,5" is a bonus of 7.5.
        QTest::keyClicks(zse, "7,5");
        Button1->click();
        EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("存款完毕")}));
        EXPECT_EQ(balance(), before + 7.5);
        EXPECT_EQ(count("select count(*) from cunkmingx where cunkleib='充值赠送' and kae=7.5"), 1);
    }

    // An amount the field cannot hold is refused with its name; nothing is written.
    lookUp("56");
    const double before = balance();
    const int rows = count("select count(*) from cunkmingx");
    // Selecting all first makes the typed text replace the amount; 0.009 has three decimals and
    // must be refused without writing, leaving the card on the screen.
    cze->selectAll();
    typeText(cze, "0.009");
    messages.clear();
    Button1->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("充值金额最多两位小数，请重新输入")}));
    EXPECT_EQ(balance(), before);
    EXPECT_EQ(count("select count(*) from cunkmingx"), rows);
    EXPECT_TRUE(Button1->isEnabled());
}

// Enter moves through the amounts to 充值 without recharging; Enter on 充值 recharges.
TEST_P(RechargeTest, EnterMovesThroughTheAmountsToTheButton) {
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    lookUp("56");
    ASSERT_EQ(screen->focusWidget(), cze);
    typeText(cze, "100");
    // Enter in cze moves the focus to zse without writing anything, and the count of zero below
    // confirms it.
    pressEnter(cze);
    EXPECT_EQ(screen->focusWidget(), zse);
    EXPECT_EQ(cze->amount(), yuan("100"));
    pressEnter(zse);
    EXPECT_EQ(screen->focusWidget(), Button1);
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);
    pressEnter(Button1);
    EXPECT_EQ(messages.last(), QStringLiteral("存款完毕"));
    // 35.5 + 100 = 135.5; the bonus field was left at zero.
    EXPECT_EQ(balance(), 135.5);
}

// A card swiped before a lookup is the lookup, wherever the focus is; one
// swiped while a card is on the screen sets no amount: it is refused with a
// message and the amount stays as it was.
TEST_P(RechargeTest, ACardSwipeNeverSetsAnAmount) {
    // Imitates a card reader: the digits typed, then Return.
    const auto swipe = [](QWidget* where, const QString& digits) {
        QTest::keyClicks(where, digits);
        QTest::keyClick(where, Qt::Key_Return);
    };
    // Before a lookup, a swipe into any field, even Edit6, acts as the lookup.
    swipe(Edit6, "0000000056");
    EXPECT_EQ(Edit1->text(), "0000000056") << messages.texts().join("|").toStdString();
    EXPECT_FALSE(Edit1->isEnabled());  // looked up: the card is on the screen

    cze->setAmount(yuan("100"));
    // While a card is on the screen, a swipe into cze is refused: the amount stays 100, the card
    // stays, and nothing is written.
    swipe(cze, "0000000057");
    EXPECT_EQ(cze->amount(), yuan("100"));
    EXPECT_EQ(Edit1->text(), "0000000056");
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请先完成或取消当前这张卡的操作，再刷卡")});
    EXPECT_EQ(count("select count(*) from cunkmingx"), 0);
}
