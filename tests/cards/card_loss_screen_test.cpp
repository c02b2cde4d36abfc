/*
 * Tests the card-loss screen together with a card-unlock screen built on the same context. Member
 * 0000000056, with balance 80, is inserted before the screens open. Each screen is driven by
 * typing a number into its Edit1 and pressing Enter. The first test checks that blocking and
 * unblocking are each accepted twice in a row, that each one sets kazhtaidaim and reports
 * completion, and that kaye is left alone. The second test checks that both screens refuse a
 * number that was never issued.
 */
#include "cards/card_loss_screen.h"
#include "card_test_support.h"
#include "support/screen_fixture.h"

using namespace velstra;
using namespace velstra::test;

namespace {
// Reads the state of the only member card the fixture inserts.
const QString kState = QStringLiteral("select kazhtaidaim from huiyjibxinx where bianh='0000000056'");
}

class CardLossTest : public ScreenTest<CardLossScreen> {
protected:
    void beforeOpen() override { execSql(memberInsert("0000000056", 80)); }
    void SetUp() override {
        ScreenTest::SetUp();
        // The unlock screen is built only when the base fixture managed to open the loss screen,
        // so both screens share one ctx().
        if (screen) {
            unlock = std::make_unique<CardUnlockScreen>(ctx());
            unlock->open();
        }
    }
    void TearDown() override {
        unlock.reset();
        ScreenTest::TearDown();
    }
    // Types a number and Enter on the screen.
    QString enter(ScreenDialog* on, const QString& typed) {
        auto* edit = control<QLineEdit>(on, "Edit1");
        edit->setText(typed);
        pressEnter(edit);
        return edit->text();
    }
    std::unique_ptr<CardUnlockScreen> unlock;
};
VELSTRA_DB_TEST_SUITE(CardLossTest);

TEST_P(CardLossTest, BlocksAndUnblocksWhateverTheStateWas) {
    expectCardNumberField(control<QLineEdit>(screen.get(), "Edit1"));
    EXPECT_EQ(unlock->windowTitle(), QStringLiteral("卡解挂"));
    struct Step {
        ScreenDialog* screen;
        QString state;
        QString message;
    };
    // Each action runs twice, so blocking a card that is already blocked, or unblocking one that
    // is already normal, must still report done and leave the same state.
    const QList<Step> steps = {
        {screen.get(), QStringLiteral("挂失卡"), QStringLiteral("0000000056号卡挂失完毕")},
        {screen.get(), QStringLiteral("挂失卡"), QStringLiteral("0000000056号卡挂失完毕")},
        {unlock.get(), QStringLiteral("正常卡"), QStringLiteral("0000000056号卡解挂完毕")},
        {unlock.get(), QStringLiteral("正常卡"), QStringLiteral("0000000056号卡解挂完毕")},
    };
    for (const Step& step : steps) {
        // Cleared on each pass so that every step expects exactly its own one message.
        messages.clear();
        EXPECT_EQ(enter(step.screen, "56"), "0000000056");  // the number stays
        EXPECT_EQ(messages.texts(), QStringList({step.message}));
        EXPECT_EQ(scalar(kState), step.state);
    }
    // Four state changes later the balance still reads 80.
    EXPECT_EQ(scalar("select kaye from huiyjibxinx"), "80");
}

TEST_P(CardLossTest, AnUnknownNumberIsRefused) {
    for (ScreenDialog* on : {static_cast<ScreenDialog*>(screen.get()),
                             static_cast<ScreenDialog*>(unlock.get())}) {
        messages.clear();
        EXPECT_EQ(enter(on, "57"), "");
        EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("此卡未发行")}));
    }
    // Refusals on both screens leave card 56 in its normal state.
    EXPECT_EQ(scalar(kState), QStringLiteral("正常卡"));
}
