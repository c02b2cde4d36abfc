/*
 * Drives the cash tender dialog through the widget driver against a test database and checks what
 * it shows, which messages it raises and which header and line rows it writes. Each test first
 * calls open() to hand the dialog a serial, a basket and a total, then types a tender into the
 * skje field and presses Enter or Esc. A successful tender is expected to write one header row to
 * xianjxiaofmingx and one row per basket line to xianjxiaofmingxlius. A refused or failed tender
 * is expected to keep the dialog open and write nothing.
 */
#include "sales/cash_sale_screen.h"

#include "ui/widgets_ui.h"
#include "sale_fixture.h"
#include "sample_sale.h"
#include "support/widget_driver.h"

#include <QApplication>
#include <QTest>

using namespace velstra;
using namespace velstra::test;

namespace {

// Fields follow the line columns checked below: category code, name, amount, quantity, discount
// and line total, for example 20 × 2 × 0.95 = 19. The second line has a negative amount.
const QList<BasketLineText> kBasket = {
    BasketLineText{"0001", QStringLiteral("洗车"), "20", "2", "0.95", "19"},
    BasketLineText{"9999", QStringLiteral("自助消费"), "-0.5", "1", "1", "-0.5"},
};

}  // namespace

class CashSaleTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // If the base setup failed fatally, no dialog is built.
        if (HasFatalFailure()) {
            return;
        }
        // Sets the operator code that the successful sale stores in caozhyuandaim.
        session().czydm = "0002";
        dialog = std::make_unique<CashTenderDialog>(ctx());
    }
    void TearDown() override {
        // Destroys the dialog, which was built on ctx(), before the base fixture tears down.
        dialog.reset();
        DbTest::TearDown();
    }
    // Opens the dialog on a sale, as the till does.
    void open(const QString& total, const QList<BasketLineText>& basket = kBasket) {
        dialog->setSale("260314092653", basket, total);
        dialog->open();
        // The edits are looked up only after open(), so each test must call open() before
        // tender().
        skje = control<MoneyEdit>(dialog.get(), "skje");
        zlje = control<MoneyEdit>(dialog.get(), "zlje");
    }
    void tender(const QString& amount) {
        // Selects the field's content first, so the typed amount replaces it instead of appending
        // to it.
        skje->selectAll();
        typeText(skje, amount);
    }

    std::unique_ptr<CashTenderDialog> dialog;
    MoneyEdit* skje = nullptr;
    MoneyEdit* zlje = nullptr;
};
VELSTRA_DB_TEST_SUITE(CashSaleTest);

TEST_P(CashSaleTest, RecordsHeaderAndLinesWithTheChange) {
    open("37.5");
    EXPECT_EQ(control<MoneyEdit>(dialog.get(), "ysje")->text(), QStringLiteral("￥37.50"));
    tender("50");
    // The change is the tender minus the due: 50 − 37.5 = 12.5.
    EXPECT_EQ(zlje->text(), QStringLiteral("￥12.50"));
    pressEnter(skje);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->settlement().serialNumber, "260314092653");
    EXPECT_EQ(rowsOf(dm(), "select liushh,ysje,skje,zlje,"
                     "caozhyuandaim from xianjxiaofmingx"),
              QStringList{"260314092653|37.5|50|12.5|0002"});
    // Orders by insertion so the lines are compared in basket order.
    EXPECT_EQ(rowsOf(dm(), "select liushh,xiaofleibhao,je,shuol,"
                     "zk,zhje from xianjxiaofmingxlius order by " + insertionOrder()),
              (QStringList{"260314092653|0001|20|2|0.95|19", "260314092653|9999|-0.5|1|1|-0.5"}));
}

TEST_P(CashSaleTest, RefusalsKeepTheDialogOpenAndWriteNothing) {
    struct Case {
        const char* what;
        QString total;
        QString tendered;  // nothing typed when empty
        QString message;
    };
    const QList<Case> cases = {
        {"Enter without typing", "37.5", "", QStringLiteral("找零金额不能小于零")},
        {"too little tendered", "37.5", "30", QStringLiteral("找零金额不能小于零")},
        {"an empty basket", "0.00", "10", QStringLiteral("应收金额不能小于等于零")},
        {"an emptied basket whose total drifted", "-3.5527136788005E-15", "10",
         QStringLiteral("应收金额不能小于等于零")},
        {"a negative total", "-3", "0", QStringLiteral("应收金额不能小于等于零")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        open(c.total);
        if (!c.tendered.isEmpty()) {
            tender(c.tendered);
        }
        // With nothing typed, the tender counts as zero, so 0 − 37.5 gives negative change.
        pressEnter(skje);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_TRUE(dialog->isVisible());
        // An empty serial number shows that no settlement was produced.
        EXPECT_TRUE(dialog->settlement().serialNumber.isEmpty());
        // Closes the dialog so the next case reopens it from scratch.
        dialog->reject();
    }
    EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 0);
    EXPECT_EQ(count("select count(*) from xianjxiaofmingxlius"), 0);
}

// A due of 9.4905 (9.99 at 5% off) is asked as 9.49: the cashier can take
// exactly the amount shown, and the change shown, stored and printed is one
// figure. The due itself is recorded whole.
TEST_P(CashSaleTest, ChangeIsTenderedMinusTheDueAsShown) {
    const QList<BasketLineText> basket = {
        BasketLineText{"0001", QStringLiteral("洗车"), "9.99", "1", "0.95", "9.4905"}};
    const struct {
        const char* tendered;
        const char* changeShown;
        const char* changeStored;
    } cases[] = {{"9.49", "￥0.00", "0"}, {"10", "￥0.51", "0.51"}, {"12,5", "￥3.01", "3.01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tendered);
        // Lines are cleared before headers so each case sees exactly one header row.
        execSql("delete from xianjxiaofmingxlius");
        execSql("delete from xianjxiaofmingx");
        messages.clear();
        open("9.4905", basket);
        EXPECT_EQ(control<MoneyEdit>(dialog.get(), "ysje")->text(), QStringLiteral("￥9.49"));
        // Before anything is typed, the change is 0 − 9.49.
        EXPECT_EQ(zlje->text(), QStringLiteral("￥-9.49"));
        tender(QString::fromUtf8(c.tendered));
        EXPECT_EQ(zlje->text(), QString::fromUtf8(c.changeShown));
        pressEnter(skje);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
        // The stored tender is checked against moneyFromText of the typed text, so 12,5 is stored
        // as that parse returns it.
        EXPECT_EQ(rowsOf(dm(), "select ysje,skje,zlje from xianjxiaofmingx"),
                  QStringList{QStringLiteral("9.4905|%1|%2")
                                  .arg(moneyFromText(QString::fromUtf8(c.tendered)).text(),
                                       QString::fromUtf8(c.changeStored))});
    }
    // A tender the field cannot hold is refused with its name and writes nothing.
    execSql("delete from xianjxiaofmingxlius");
    execSql("delete from xianjxiaofmingx");
    messages.clear();
    open("9.4905", basket);
    // Three decimals are more than the two the field allows.
    tender("12,505");
    pressEnter(skje);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款金额最多两位小数，请重新输入")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 0);
}

TEST_P(CashSaleTest, ASerialTakenByAnotherSaleMovesOnAndAFailureLeavesNoTrace) {
    // A second connection takes serial 260314092653 in xiaofmingx, so the dialog must move past
    // it.
    auto other = secondWorkstation(engine(), "velstra-test-other");
    other->execDirect("insert into xiaofmingx (liushh,bianh,xiaofe,beiz,caozhyuandaim,ye) values "
                      "('260314092653','0000000001',1,'','0001',0)");
    {
        // Makes inserting the 9999 line fail, so the header written earlier in the same save must
        // be rolled back.
        FailingWrite fail(dm(), "xianjxiaofmingxlius", "insert", "new.xiaofleibhao = '9999'");
        open("37.5");
        tender("50");
        pressEnter(skje);
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Error);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 0);
        EXPECT_EQ(count("select count(*) from xianjxiaofmingxlius"), 0);
    }
    messages.clear();
    // Once the failing write is out of scope, a second Enter on the same open dialog is expected
    // to succeed.
    pressEnter(skje);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
    // The serial taken by the other workstation was skipped.
    EXPECT_EQ(dialog->settlement().serialNumber, "260314092654");
    EXPECT_EQ(count("select count(*) from xianjxiaofmingxlius where liushh='260314092654'"), 2);
}

// The cashier clicks into 收款金额, its amount selected or not, and types.
TEST_P(CashSaleTest, TheTenderTypedAfterAClickIsTheTender) {
    for (const bool deselect : {false, true}) {
        SCOPED_TRACE(deselect ? "deselected" : "selected");
        messages.clear();
        execSql("delete from xianjxiaofmingxlius");
        execSql("delete from xianjxiaofmingx");
        open("37.5");
        dialog->activateWindow();
        // The window must be active for the click to give skje the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        if (deselect) {
            skje->deselect();
        }
        QTest::mouseClick(skje, Qt::LeftButton, {}, QPoint(skje->width() / 2, skje->height() / 2));
        // Keys go to whatever widget took focus from the click, as a real cashier's typing would.
        QTest::keyClicks(QApplication::focusWidget(), "50");
        EXPECT_EQ(zlje->text(), QStringLiteral("￥12.50"));
        pressEnter(skje);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
        EXPECT_EQ(rowsOf(dm(), "select ysje,skje,zlje from xianjxiaofmingx"),
                  QStringList{"37.5|50|12.5"});
    }
}

// Esc leaves the cash dialog without a sale, from the tender as from anywhere.
TEST_P(CashSaleTest, EscapeCancelsWithoutASale) {
    open("37.5");
    tender("50");
    pressKey(skje, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Esc must not raise any message.
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 0);
}
