/*
 * Sets up the deposit details report on top of MemberLedgerScreen: the card, unit, kind and
 * operator filters and the two total fields are created here, and Button1Click runs
 * queryDepositDetails through showLedger, showing the money total of the rows.
 */
#include "reports/deposit_details_screen.h"

#include "core/helpers.h"
#include "reports/member_ledgers.h"

#include <QComboBox>
#include <QLineEdit>

namespace velstra {

DepositDetailsScreen::DepositDetailsScreen(ScreenContext& ctx, QWidget* parent)
    : MemberLedgerScreen(ctx, parent, QStringLiteral("TForm_ckmxb"), QStringLiteral("存款明细表"),
                         QStringLiteral("ListView1"),
                         {{QString(), 10},
                          {QStringLiteral("卡号"), 100},
                          {QStringLiteral("姓名"), 80},
                          {QStringLiteral("单位"), 100},
                          {QStringLiteral("金额"), 80},
                          {QStringLiteral("类别"), 80},
                          {QStringLiteral("操作员"), 80},
                          {QStringLiteral("时间"), 120}},
                         QStringLiteral("数据导出")) {
    Edit1 = addCardField("Edit1", QStringLiteral("卡号"));
    dw = addBox("dw", QStringLiteral("单位"), BoxKeys::ChooseOnly);
    lb = addBox("lb", QStringLiteral("类别"), BoxKeys::ChooseOnly);
    // The kind box offers a fixed list; the chosen text is compared as it stands with the deposit
    // kind column, and an empty text lists every kind.
    lb->addItems({QStringLiteral("发卡"), QStringLiteral("充值"), QStringLiteral("发卡赠送"),
                  QStringLiteral("充值赠送")});
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::ChooseOnly);
    Edit2 = addTotal("Edit2", QStringLiteral("计录个数"));
    Edit3 = addTotal("Edit3", QStringLiteral("金额小计"));
}

void DepositDetailsScreen::Button1Click() {
    // The money total is picked here because this ledger fills amount and leaves points at zero.
    showLedger(queryDepositDetails, [](const LedgerTotals& t) { return t.amount.text(); });
}

ReportScreen::ExportSettings DepositDetailsScreen::exportSettings() const {
    return {QStringLiteral("存款明细表"), QString(), false};
}

}  // namespace velstra
