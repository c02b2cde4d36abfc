/*
 * Drives the item catalogue screen through its widgets. ListView1 lists the xiaofxiangm rows,
 * Edit1, Edit2, dj and Memo1 hold code, name, price and remark, Button1 adds an item and Button2
 * deletes one. The tests check that codes are padded to four digits, the rules the MoneyEdit price
 * field keeps as text is typed and when it is read, how a row click or Enter fills the fields,
 * that refusals write nothing, and that a price typed after a mouse click is the one stored.
 */
#include "sales/item_catalog_screen.h"
#include "ui/widgets_ui.h"
#include "support/money_support.h"
#include "support/screen_fixture.h"

#include <QPlainTextEdit>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

using namespace velstra;
using namespace velstra::test;

namespace {
// Joins code, name and remark with '|' in code order, so a single comparison covers the whole
// table.
const QString kItemRows = QStringLiteral(
    "select kembianh || '|' || kemmingch || '|' || beizh from xiaofxiangm order by kembianh");
}

class ItemCatalogTest : public ScreenTest<ItemCatalogScreen> {
protected:
    void beforeOpen() override {
        // One item, 0001 at 30 with an empty remark, is present before the screen opens, so
        // ListView1 starts with one row.
        execSql(
            "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) "
            "values ('0001','洗车',30,'')");
    }
    void SetUp() override {
        ScreenTest::SetUp();
        if (screen) {
            ListView1 = find<QTableWidget>("ListView1");
            Edit1 = find<QLineEdit>("Edit1");
            Edit2 = find<QLineEdit>("Edit2");
            dj = find<MoneyEdit>("dj");
            Memo1 = find<QPlainTextEdit>("Memo1");
            Button1 = find<QPushButton>("Button1");
            Button2 = find<QPushButton>("Button2");
        }
    }
    // Selecting all and deleting first empties the field, so the typed text is the whole price.
    // Typing "" leaves the field empty.
    void typePrice(const QString& text) {
        dj->selectAll();
        pressKey(dj, Qt::Key_Delete);
        typeText(dj, text);
    }
    QTableWidget* ListView1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    MoneyEdit* dj = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
};
VELSTRA_DB_TEST_SUITE(ItemCatalogTest);

TEST_P(ItemCatalogTest, AddPadsTheCodeAndListsThePriceInShortForm) {
    // The columns are an empty first column, code, name, the price in short form ("30", not
    // "30.00") and the remark.
    EXPECT_EQ(rowTexts(ListView1, 0), QStringList({"", "0001", QStringLiteral("洗车"), "30", ""}));
    EXPECT_EQ(dj->text(), QStringLiteral("￥0.00"));
    EXPECT_EQ(dj->accessibleName(), QStringLiteral("单价"));

    typeText(Edit1, "5");
    // The quotes and semicolon are stored verbatim as part of the name, as the kItemRows check
    // below shows.
    Edit2->setText(QStringLiteral("打蜡 'A'; drop table xiaofxiangm"));
    typePrice("12.5");
    Memo1->setPlainText(QStringLiteral("第一行\n第二行"));
    Button1->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(scalar("select danj from xiaofxiangm where kembianh='0005'").toDouble(), 12.5);
    EXPECT_EQ(
        column(kItemRows),
        QStringList({QStringLiteral("0001|洗车|"),
                     QStringLiteral("0005|打蜡 'A'; drop table xiaofxiangm|第一行\n第二行")}));
    EXPECT_TRUE(Edit1->text().isEmpty());
    EXPECT_TRUE(Memo1->toPlainText().isEmpty());
    EXPECT_EQ(dj->amount(), Money());
    ASSERT_EQ(ListView1->rowCount(), 2);
    // The test does not assume the list's row order; it finds the row holding 0005 before reading
    // its price.
    const int row = ListView1->item(0, 1)->text() == "0005" ? 0 : 1;
    EXPECT_EQ(ListView1->item(row, 3)->text(), "12.5");

    // An emptied price field reads as 0; the name and remark may be empty too.
    typeText(Edit1, "123");
    // An empty price field is stored as a price of 0, and the empty name and remark make the
    // concatenation empty.
    typePrice("");
    Button1->click();
    EXPECT_EQ(scalar("select danj from xiaofxiangm where kembianh='0123'").toDouble(), 0.0);
    EXPECT_EQ(scalar("select kemmingch || beizh from xiaofxiangm where kembianh='0123'"), "");
}

TEST_P(ItemCatalogTest, FieldsTakeOnlyWhatTheyCanHold) {
    // Letters are refused as typed: 1e15 is typed as 115, never read as 1e15.
    typePrice("abc;'");
    EXPECT_EQ(dj->text(), "");
    // The field drops "e" as it is typed, so "1e15" becomes "115" rather than an exponent.
    typePrice("1e15");
    EXPECT_EQ(dj->text(), "115");
    // Full-width digits and a comma are a price as typed.
    typeText(Edit1, "7");
    // Full-width digits and a full-width comma are accepted as typed and read as 12.5.
    typePrice(QStringLiteral("１２，５"));
    Button1->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(scalar("select danj from xiaofxiangm where kembianh='0007'").toDouble(), 12.5);

    // A price the field cannot hold is refused with the field's name, never cut.
    const struct {
        const char* typed;
        QString message;
    } refused[] = {
        {"7.126", QStringLiteral("单价最多两位小数，请重新输入")},
        {"0.009", QStringLiteral("单价最多两位小数，请重新输入")},
        {"99999999999999", QStringLiteral("单价超出范围（最大999999999.99），请重新输入")},
        {"1.2.3", QStringLiteral("单价不是有效的金额，请重新输入")},
    };
    // Each refused price leaves the field text exactly as typed and puts focus back on dj. No row
    // is written for 0008, and Edit1 is cleared before the next case.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        messages.shown.clear();
        typeText(Edit1, "8");
        typePrice(QString::fromLatin1(c.typed));
        Button1->click();
        EXPECT_EQ(messages.texts(), QStringList({c.message}));
        EXPECT_EQ(dj->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(screen->focusWidget(), dj);
        EXPECT_EQ(count("select count(*) from xiaofxiangm where kembianh='0008'"), 0);
        Edit1->clear();
    }

    expectFourDigitCodeField(Edit1);
}

TEST_P(ItemCatalogTest, ClickFillsTheFieldsAndDeleteRemovesAtOnce) {
    // A click on the price column still fills every field from that row.
    clickRow(ListView1, 0, 3);
    EXPECT_EQ(Edit1->text(), "0001");
    EXPECT_EQ(Edit2->text(), QStringLiteral("洗车"));
    EXPECT_EQ(dj->amount(), yuan("30"));
    // Enter on the selected row does what a click does.
    Edit2->clear();
    // Edit2 is cleared first, so its refill proves that Enter did the same as the click.
    pressEnter(ListView1);
    EXPECT_EQ(Edit2->text(), QStringLiteral("洗车"));
    // Delete acts on the code 0001 left in Edit1 by the row. It shows no message and afterwards
    // leaves the table and list empty, with the price reset.
    Button2->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(count("select count(*) from xiaofxiangm"), 0);
    EXPECT_EQ(ListView1->rowCount(), 0);
    EXPECT_EQ(dj->amount(), Money());
    EXPECT_TRUE(Edit2->text().isEmpty());
}

TEST_P(ItemCatalogTest, RefusalsWriteNothing) {
    struct Case {
        QPushButton* button;
        QString code;
        QString name;
        QString message;
        bool emptied;  // code and name fields cleared
    };
    // "1" is padded to 0001 and so is a duplicate. "0002" with the name 洗车 is refused as a
    // duplicate too, although its code is new. Code 9999 is reserved for adding and is not found
    // for deleting.
    const QList<Case> cases = {
        {Button1, "", QStringLiteral("新项目"), QStringLiteral("编号不能为空"), false},
        {Button1, "9999", QStringLiteral("新项目"), QStringLiteral("9999为自助消费专用编号!"),
         false},
        {Button1, "1", QStringLiteral("新项目"), QStringLiteral("有重复的消费项目"), true},
        {Button1, "0002", QStringLiteral("洗车"), QStringLiteral("有重复的消费项目"), true},
        {Button2, "", QStringLiteral("x"), QStringLiteral("没有该消费项目"), true},
        {Button2, "9999", QStringLiteral("x"), QStringLiteral("没有该消费项目"), true},
    };
    const QStringList before = column(kItemRows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.code.toStdString());
        messages.clear();
        Edit1->setText(c.code);
        Edit2->setText(c.name);
        Memo1->setPlainText("memo");
        c.button->click();
        EXPECT_EQ(messages.texts(), QStringList({c.message}));
        // Refusals carry no icon, and Memo1 keeps "memo" in every case.
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::None);
        EXPECT_EQ(Edit2->text().isEmpty(), c.emptied);
        EXPECT_EQ(Memo1->toPlainText(), "memo");
    }
    EXPECT_EQ(column(kItemRows), before);
}

// The operator clicks into the price and types it: the typed amount replaces
// "￥0.00" wherever the click landed, and is stored.
TEST_P(ItemCatalogTest, APriceTypedAfterAClickIsThePriceStored) {
    // The window has to be active so that the mouse click really gives dj focus. The keys then go
    // to whatever widget has focus, as an operator's would.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    typeText(Edit1, "6");
    typeText(Edit2, QStringLiteral("抛光"));
    QLineEdit* priceText = dj;
    QTest::mouseClick(priceText, Qt::LeftButton, {}, QPoint(priceText->width() / 2, priceText->height() / 2));
    ASSERT_TRUE(dj->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "12.5");
    Button1->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(scalar("select danj from xiaofxiangm where kembianh='0006'").toDouble(), 12.5);
}
