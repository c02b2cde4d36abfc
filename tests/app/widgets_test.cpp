/*
 * Checks the money field and the digits-only helper through real key, mouse and focus events sent
 * by the widget_driver and QTest helpers. MoneyEdit shows the amount with ￥ and two decimals,
 * keeps a separate numeric amount(), and selects its whole text whenever focus arrives by any
 * route. makeDigitsOnly limits a line edit to ASCII digits and a length, and setCaption ties a
 * label to its field.
 */
#include "app/widgets_ui.h"
#include "support/widget_driver.h"

#include <QApplication>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

// The minus key toggles the sign rather than typing a character. After interpretText, typed
// "88.456" reads as 88.45, so extra decimals are cut, not rounded (rounding would give 88.46).
TEST(MoneyEdit, ShowsYuanWithTwoDecimalsAndMinusFlipsTheSign) {
    MoneyEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("￥0.00"));
    edit.setAmount(12.5);
    EXPECT_EQ(edit.text(), QStringLiteral("￥12.50"));
    pressKey(&edit, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(edit.amount(), -12.5);
    pressKey(&edit, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(edit.amount(), 12.5);

    // Letters are dropped; an emptied field reads as 0.
    typeText(&edit, "abc");
    EXPECT_DOUBLE_EQ(edit.amount(), 12.5);
    edit.selectAll();
    pressKey(&edit, Qt::Key_Backspace);
    EXPECT_DOUBLE_EQ(edit.amount(), 0.0);
    edit.selectAll();
    typeText(&edit, "88.456");
    edit.interpretText();
    EXPECT_DOUBLE_EQ(edit.amount(), 88.45);
}

// With a limit of 4, the full-width ２ and the x are dropped from "1x２3", leaving 13. Inserting
// "4a" is refused whole rather than keeping the 4, and "456" is cut to fit, giving 1345.
// setCaption takes the label text without its trailing colon as the field's accessible name and
// makes the field the label's buddy.
TEST(DigitsOnly, KeysAndPastesAndCaption) {
    QLineEdit edit;
    QLabel label(QStringLiteral("代码："));
    makeDigitsOnly(&edit, 4);
    setCaption(&label, &edit);
    EXPECT_EQ(edit.accessibleName(), QStringLiteral("代码"));
    EXPECT_EQ(label.buddy(), &edit);
    typeText(&edit, QStringLiteral("1x２3"));
    EXPECT_EQ(edit.text(), "13");
    edit.insert("4a");
    EXPECT_EQ(edit.text(), "13");
    edit.insert("456");
    EXPECT_EQ(edit.text(), "1345");  // cut at four characters
}

// Whatever brings the focus into a money field (a click anywhere in it, Tab, the
// program) selects the whole amount, so what the operator types replaces it.
TEST(MoneyEdit, WhatIsTypedAfterTheFocusArrivesReplacesTheAmount) {
    QWidget window;
    // A plain line edit placed before the money field, so that Tab from it lands in the money
    // field.
    auto* before = new QLineEdit(&window);
    auto* edit = new MoneyEdit(&window);
    before->setGeometry(0, 0, 120, 24);
    edit->setGeometry(0, 40, 120, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Clicks and keys go to the inner line edit of MoneyEdit; the test cannot continue without it.
    QLineEdit* text = edit->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    const int middle = text->width() / 2;
    const struct {
        const char* how;
        std::function<void()> focus;
    } cases[] = {
        {"click in the middle",
         [&] { QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(middle, text->height() / 2)); }},
        {"click at the left edge",
         [&] { QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(1, text->height() / 2)); }},
        {"click at the right edge",
         [&] {
             QTest::mouseClick(text, Qt::LeftButton, {},
                               QPoint(text->width() - 2, text->height() / 2));
         }},
        {"Tab", [&] { QTest::keyClick(before, Qt::Key_Tab); }},
        {"the program", [&] { edit->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts with focus outside the field and the amount reset to zero, so the
        // case's focus route alone must select the 0.00 for replacement.
        before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(before->hasFocus());
        edit->setAmount(0);
        c.focus();
        ASSERT_TRUE(edit->hasFocus());
        // Keys go to whatever widget has focus, that is the inner line edit, not to MoneyEdit
        // itself.
        QTest::keyClicks(QApplication::focusWidget(), "12.5");
        before->setFocus(Qt::OtherFocusReason);  // leaving the field takes the amount
        EXPECT_DOUBLE_EQ(edit->amount(), 12.5);
        EXPECT_EQ(edit->text(), QStringLiteral("￥12.50"));
    }

    // Once in the field, a click places the cursor as in any field.
    edit->setAmount(12.5);
    edit->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 2, text->height() / 2));
    EXPECT_FALSE(text->hasSelectedText());
}
