// A recorded action whose receipt goes to an ESC/POS printer that fails: the
// card issue stays recorded once, the operator gets the print-outcome message
// and then the screen's own, and the screen is ready for the next card.

#include "ui/widgets_ui.h"
#include "cards/card_issue_screen.h"
#include "devices/print_backend_ui.h"
#include "support/fake_escpos_printer.h"
#include "support/money_support.h"
#include "support/screen_fixture.h"

#include <QComboBox>
#include <QPushButton>

using namespace velstra;
using namespace velstra::test;

namespace {

class EscPosCardIssueTest : public ScreenTest<CardIssueScreen> {
protected:
    void beforeOpen() override {
        execSql("insert into danwbiao (danwmingch,danwdizh,dianhhaom) "
                "values ('市一中','学府路1号','0571-1')");
        session().czydm = "0002";
        session().czyxm = QStringLiteral("李四");
        session().fkdy = "1";
    }

    void issue(const QString& cardNumber) {
        auto* number = find<QLineEdit>("Edit1");
        number->setText(cardNumber);
        pressEnter(number);
        find<QLineEdit>("Edit2")->setText(QStringLiteral("张三"));
        auto* unit = find<QComboBox>("dw");
        unit->setCurrentIndex(unit->findText(QStringLiteral("市一中")));
        find<MoneyEdit>("fkje")->setAmount(yuan("100"));
        find<QPushButton>("Button1")->click();
    }
};
VELSTRA_DB_TEST_SUITE(EscPosCardIssueTest);

}  // namespace

TEST_P(EscPosCardIssueTest, APrinterFaultLeavesTheCardIssuedOnce) {
    const struct {
        FakeEscPosPrinter::Mode mode;
        const char* told;
    } cases[] = {
        {FakeEscPosPrinter::Mode::Refuse, "无法连接"},
        {FakeEscPosPrinter::Mode::NeverAnswer, "无响应"},
        {FakeEscPosPrinter::Mode::CloseMidway, "中途断开"},
    };
    int issued = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        FakeEscPosPrinter printer(c.mode);
        session().dyj = printer.address();
        messages.clear();
        issue(QString::number(56 + issued));
        ++issued;
        // The card is told issued at once; the printer's fault when it is known.
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("发卡完毕")});
        ASSERT_TRUE(printWorker().waitUntilIdle(30000));
        ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join("\n").toStdString();
        EXPECT_EQ(messages.shown[1].icon, MessageIcon::Warning);
        EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("储值卡开户单")));
        EXPECT_TRUE(messages.shown[1].text.contains(QString::fromUtf8(c.told)));
        EXPECT_EQ(count("select count(*) from huiyjibxinx"), issued);
        printer.waitUntilIdle();
        EXPECT_EQ(decodeEscPos(printer.received()).cuts, 0);
    }
    // A printer that works prints the receipt, told by nothing but the screen.
    FakeEscPosPrinter printer;
    session().dyj = printer.address();
    messages.clear();
    issue(QStringLiteral("99"));
    ASSERT_TRUE(printWorker().waitUntilIdle(30000));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("发卡完毕")});
    ASSERT_TRUE(printer.waitUntilIdle());
    const DecodedEscPos decoded = decodeEscPos(printer.received());
    EXPECT_EQ(decoded.cuts, 1);
    EXPECT_EQ(decoded.lines.value(0).text, QStringLiteral("储值卡开户单"));
}
