#include "app/widgets_ui.h"
#include "support/widget_driver.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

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
