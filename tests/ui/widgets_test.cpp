#include "ui/widgets_ui.h"
#include "support/widget_driver.h"
#include "support/money_support.h"

#include <QApplication>
#include <QLabel>
#include <functional>
#include <gtest/gtest.h>

using namespace velstra;
using namespace velstra::test;

TEST(MoneyEdit, ReadsWhatIsTypedOrSaysWhyNot) {
    MoneyEdit edit;
    edit.setAccessibleName(QStringLiteral("充值金额"));
    EXPECT_EQ(edit.text(), QStringLiteral("￥0.00"));
    edit.setAmount(yuan("12.5"));
    EXPECT_EQ(edit.text(), QStringLiteral("￥12.50"));
    // An amount set with ten-thousandths shows the fen and reads back whole.
    edit.setAmount(yuan("9.4905"));
    EXPECT_EQ(edit.text(), QStringLiteral("￥9.49"));
    EXPECT_EQ(edit.amount(), yuan("9.4905"));

    const struct {
        QString typed;
        const char* amount;  // nullptr: refused with the message
        QString message;
    } cases[] = {
        {"100", "100", {}},
        {QStringLiteral("１０００"), "1000", {}},  // a Chinese input method in full-width mode
        {QStringLiteral("１２．５"), "12.5", {}},
        {"12,5", "12.5", {}},  // a comma is a decimal point, never a thousands separator
        {"12,50", "12.5", {}},
        {"-20", "-20", {}},
        {"20-", "-20", {}},    // the minus makes it negative wherever it is typed
        {"2-0", "-20", {}},
        {"-2-0", "-20", {}},   // and a second one changes nothing
        {"abc", "57", {}},     // letters are not typed at all
        {"1e15", "115", {}},
        {"0.009", nullptr, QStringLiteral("充值金额最多两位小数，请重新输入")},
        {"1000000000000000", nullptr,
         QStringLiteral("充值金额超出范围（最大999999999.99），请重新输入")},
        {"1.2.3", nullptr, QStringLiteral("充值金额不是有效的金额，请重新输入")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        edit.setAmount(yuan("57"));
        edit.selectAll();
        typeText(&edit, c.typed);
        QStringList said;
        const std::optional<Money> got = edit.amountOrSay([&](const QString& t) { said << t; });
        if (c.amount) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, yuan(c.amount));
            EXPECT_TRUE(said.isEmpty());
        } else {
            EXPECT_FALSE(got.has_value());
            EXPECT_EQ(said, QStringList({c.message}));
            EXPECT_EQ(edit.text(), c.typed);  // left as typed, never cut
        }
    }

    // The minus key on an amount about to be replaced starts a negative one.
    edit.setAmount(yuan("12.5"));
    edit.selectAll();
    pressKey(&edit, Qt::Key_Minus);
    typeText(&edit, "20");
    EXPECT_EQ(edit.amount(), yuan("-20"));
    // A paste holding a letter is refused whole.
    edit.selectAll();
    edit.insert("1e15");
    EXPECT_EQ(edit.amount(), yuan("-20"));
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

// Whatever brings the focus into a money field (a click anywhere in it, Tab, the
// program) selects the whole amount, so what the operator types replaces it.
TEST(MoneyEdit, WhatIsTypedAfterTheFocusArrivesReplacesTheAmount) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* edit = new MoneyEdit(&window);
    before->setGeometry(0, 0, 120, 24);
    edit->setGeometry(0, 40, 120, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    MoneyEdit* text = edit;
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
        before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(before->hasFocus());
        edit->setAmount(yuan("0"));
        c.focus();
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "12.5");
        before->setFocus(Qt::OtherFocusReason);  // leaving the field takes the amount
        EXPECT_EQ(edit->amount(), yuan("12.5"));
        EXPECT_EQ(edit->text(), QStringLiteral("￥12.50"));
    }

    // A click into the field that already has the focus, its amount selected or
    // not, selects it again: what is typed next replaces it.
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        edit->setAmount(yuan("12.5"));
        edit->setFocus(Qt::OtherFocusReason);
        if (!selected) {
            edit->deselect();
            edit->end(false);
        }
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 2, text->height() / 2));
        EXPECT_EQ(edit->selectedText(), edit->text());
        QTest::keyClicks(edit, "100");
        EXPECT_EQ(edit->amount(), yuan("100"));
    }
}

// A detail list that fills on a click says so while it is empty, and only then.
TEST(ReportList, AnEmptyListShowsItsHint) {
    ReportList plain;
    ReportList hinted;
    for (ReportList* list : {&plain, &hinted}) {
        list->setColumns({QStringLiteral("流水号"), QStringLiteral("项目名")}, {120, 100});
        list->resize(300, 120);
    }
    hinted.setEmptyHint(QStringLiteral("单击上面的一笔消费，这里列出它的项目"));
    EXPECT_NE(plain.grab().toImage(), hinted.grab().toImage());
    plain.addRow({"260314000011", QStringLiteral("洗车")});
    hinted.addRow({"260314000011", QStringLiteral("洗车")});
    EXPECT_EQ(plain.grab().toImage(), hinted.grab().toImage());
}
