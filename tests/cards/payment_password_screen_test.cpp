/*
 * Tests the payment-password screen against card 0000000056, whose stored password starts as
 * 580247. PaymentPasswordTest opens the screen as operator "0002". Each test looks a card up by
 * typing into Edit1 and pressing Enter. It then types the old and new passwords into Edit2 and
 * Edit3 and clicks Button1. The checks cover the messages shown, which group boxes are enabled,
 * whether the screen is still visible, and the zhifmim value that kPassword reads back. Button2
 * reveals the password, but only after the screen is reopened as operator "0001".
 */
#include "cards/payment_password_screen.h"
#include "card_test_support.h"
#include "support/screen_fixture.h"

#include <QGroupBox>
#include <QPushButton>

using namespace velstra;
using namespace velstra::test;

namespace {
// Reads the stored zhifmim of card 0000000056, so that each test can check exactly what the screen
// wrote, down to case and quotes.
const QString kPassword = QStringLiteral("select zhifmim from huiyjibxinx where bianh='0000000056'");
}

class PaymentPasswordTest : public ScreenTest<PaymentPasswordScreen> {
protected:
    // Seeds the card and the operator code before the screen opens; reopenAs shows that the
    // operator code matters at open time.
    void beforeOpen() override {
        execSql(memberInsert("0000000056", 80));
        session().czydm = "0002";
    }
    void SetUp() override {
        ScreenTest::SetUp();
        // When the base fixture made no screen, the widget lookups are skipped and every pointer
        // stays null.
        if (!screen) {
            return;
        }
        Edit1 = find<QLineEdit>("Edit1");
        Edit2 = find<QLineEdit>("Edit2");
        Edit3 = find<QLineEdit>("Edit3");
        Button1 = find<QPushButton>("Button1");
        Button2 = find<QPushButton>("Button2");
    }
    // The close and reopen are needed because Button2's visibility follows the operator code only
    // when the screen opens.
    void reopenAs(const QString& operatorCode) {
        screen->close();
        session().czydm = operatorCode;
        screen->open();
    }
    // Enter in Edit1 starts the lookup; the screen pads a short number such as "56" to
    // "0000000056".
    void lookUp(const QString& typed) {
        Edit1->setText(typed);
        pressEnter(Edit1);
    }
    void change(const QString& oldPassword, const QString& newPassword) {
        Edit2->setText(oldPassword);
        Edit3->setText(newPassword);
        Button1->click();
    }
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
};
VELSTRA_DB_TEST_SUITE(PaymentPasswordTest);

TEST_P(PaymentPasswordTest, ChangesAfterTheOldPasswordAndCloses) {
    expectCardNumberField(Edit1);
    EXPECT_EQ(Edit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit3->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit3->maxLength(), 6);
    EXPECT_FALSE(find<QGroupBox>("GroupBox2")->isEnabled());
    lookUp("56");
    EXPECT_EQ(Edit1->text(), "0000000056");
    EXPECT_FALSE(find<QGroupBox>("GroupBox1")->isEnabled());
    EXPECT_TRUE(find<QGroupBox>("GroupBox2")->isEnabled());

    // Compared exactly: another case or a blank is another password.
    for (const QString& wrong : {QStringLiteral("58024"), QStringLiteral(" 580247"), QStringLiteral("")}) {
        // Cleared on each pass, so that the expectation sees only this attempt's message; each
        // wrong attempt must also empty Edit2 and leave the screen open.
        messages.clear();
        change(wrong, "x");
        EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("原密码不正确")}));
        EXPECT_EQ(Edit2->text(), "");
        EXPECT_TRUE(screen->isVisible());
    }
    messages.clear();
    // The quote in "Ab'1" must reach the database verbatim, and a successful change closes the
    // screen.
    change("580247", "Ab'1");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("0000000056号卡支付密码更改完毕")}));
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(scalar(kPassword), "Ab'1");

    // The new one is case-sensitive, and an empty password is a password.
    screen->open();
    // The screen was closed by the change, so it is reopened and the card looked up again.
    lookUp("56");
    messages.clear();
    change("ab'1", "");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("原密码不正确")}));
    change("Ab'1", "");
    EXPECT_EQ(messages.last(), QStringLiteral("0000000056号卡支付密码更改完毕"));
    EXPECT_EQ(scalar(kPassword), "");
    // The empty password is stored as an empty string, and no row holds NULL.
    EXPECT_EQ(count("select count(*) from huiyjibxinx where zhifmim is null"), 0);
}

TEST_P(PaymentPasswordTest, UnknownCardIsRefused) {
    lookUp("57");
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("库中无此卡")}));
    EXPECT_EQ(Edit1->text(), "");
    EXPECT_FALSE(find<QGroupBox>("GroupBox2")->isEnabled());
    // With no card on the screen, neither button adds a message: the count stays at the lookup's
    // single refusal, and the password is unchanged.
    Button1->click();
    Button2->click();
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(scalar(kPassword), "580247");
}

TEST_P(PaymentPasswordTest, OnlyTheAdministratorSeesThePassword) {
    EXPECT_FALSE(Button2->isVisible());
    Button2->click();  // hidden and without a card: nothing
    EXPECT_TRUE(messages.shown.isEmpty());

    // As operator 0001, Button2 shows the password in a message and closes the screen.
    reopenAs("0001");
    EXPECT_TRUE(Button2->isVisible());
    lookUp("56");
    Button2->click();
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("0000000056的密码是580247")}));
    EXPECT_FALSE(screen->isVisible());
}
