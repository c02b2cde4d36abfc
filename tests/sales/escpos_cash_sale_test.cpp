// The cash drawer on an ESC/POS receipt printer opens once a cash sale is
// recorded, and a failing printer leaves the sale recorded once.

#include "ui/widgets_ui.h"
#include "devices/print_backend_ui.h"
#include "sales/cash_sale_screen.h"
#include "support/db_fixture.h"
#include "support/fake_escpos_printer.h"
#include "support/widget_driver.h"

using namespace velstra;
using namespace velstra::test;

namespace {

const QList<BasketLineText> kBasket = {
    BasketLineText{"0001", QStringLiteral("洗车"), "20", "2", "0.95", "19"},
};

class EscPosCashSaleTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        session().czydm = "0002";
        session().xfdy = "1";
        app().config.write("sys", "CashDrawer", "1");
        dialog = std::make_unique<CashTenderDialog>(ctx());
    }
    void TearDown() override {
        dialog.reset();
        DbTest::TearDown();
    }
    // The till's sale of 38, 50 tendered, Enter.
    void sell(const QString& serial, const QString& tendered = QStringLiteral("50")) {
        dialog->setSale(serial, kBasket, "38");
        dialog->open();
        auto* skje = control<MoneyEdit>(dialog.get(), "skje");
        skje->selectAll();
        typeText(skje, tendered);
        pressEnter(skje);
    }

    std::unique_ptr<CashTenderDialog> dialog;
};
VELSTRA_DB_TEST_SUITE(EscPosCashSaleTest);

}  // namespace

TEST_P(EscPosCashSaleTest, TheDrawerOpensOnceTheSaleIsRecorded) {
    FakeEscPosPrinter printer;
    session().dyj = printer.address();

    sell("260314092653", "30");  // too little: refused, nothing recorded, drawer shut
    dialog->reject();
    ASSERT_TRUE(printer.waitUntilIdle());
    EXPECT_TRUE(printer.connections().isEmpty());

    messages.clear();
    sell("260314092654");
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    ASSERT_TRUE(printer.waitUntilIdle());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
    EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), 1);
    const QList<QByteArray> jobs = printer.connections();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(decodeEscPos(jobs[0]).drawerKicks, 1);
    EXPECT_EQ(decodeEscPos(jobs[1]).lines.value(0).text, QStringLiteral("现金消费单"));
    EXPECT_EQ(decodeEscPos(printer.received()).drawerKicks, 1);
}

TEST_P(EscPosCashSaleTest, AFailingPrinterLeavesTheSaleRecordedOnce) {
    const struct {
        FakeEscPosPrinter::Mode mode;
        const char* told;
        bool drawerShut;  // a printer that closes during the receipt took the kick before it
    } cases[] = {
        {FakeEscPosPrinter::Mode::Refuse, "无法连接", true},
        {FakeEscPosPrinter::Mode::NeverAnswer, "无响应", true},
        {FakeEscPosPrinter::Mode::CloseMidway, "中途断开", false},
    };
    int sold = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        FakeEscPosPrinter printer(c.mode);
        session().dyj = printer.address();
        messages.clear();
        sell(QStringLiteral("26031409265%1").arg(sold));
        ++sold;
        // The sale is told at once and the dialog is closed while the printer
        // is still waited for; its fault comes in one message when known.
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("收款成功")});
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_GT(printWorker().pending(), 0);
        ASSERT_TRUE(printWorker().waitUntilIdle(30000));
        ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
        for (const QString part : {QStringLiteral("现金消费单"), QString::fromUtf8(c.told)}) {
            EXPECT_TRUE(messages.shown[1].text.contains(part)) << messages.shown[1].text.toStdString();
        }
        EXPECT_EQ(messages.shown[1].text.contains(QStringLiteral("钱箱未打开")), c.drawerShut)
            << messages.shown[1].text.toStdString();
        // A printer that did not answer the drawer is not waited for again for the receipt.
        if (c.mode == FakeEscPosPrinter::Mode::NeverAnswer) {
            printer.waitUntilIdle();
            EXPECT_EQ(printer.connections().size(), 1);
        }
        EXPECT_EQ(count("select count(*) from xianjxiaofmingx"), sold);
    }
}
