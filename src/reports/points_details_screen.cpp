/*
 * Points details report screen built on MemberLedgerScreen. The constructor lays out eight list
 * columns and the filters for card, unit, kind and operator, plus two total fields. The query
 * button runs queryPointsDetails through showLedger. It supplies a formatter that turns the
 * ledger's points total into text.
 */
#include "reports/points_details_screen.h"

#include "reports/member_ledgers.h"

#include <QComboBox>
#include <QLineEdit>

namespace velstra {

PointsDetailsScreen::PointsDetailsScreen(ScreenContext& ctx, QWidget* parent)
    : MemberLedgerScreen(ctx, parent, QStringLiteral("TForm_jfmx"), QStringLiteral("积分明细表"),
                         QStringLiteral("ListView1"),
                         {{QString(), 10},
                          {QStringLiteral("卡号"), 100},
                          {QStringLiteral("姓名"), 80},
                          {QStringLiteral("单位"), 100},
                          {QStringLiteral("分值"), 80},
                          {QStringLiteral("类别"), 80},
                          {QStringLiteral("操作员"), 80},
                          {QStringLiteral("时间"), 120}},
                         QStringLiteral("数据导出")) {
    Edit1 = addCardField("Edit1", QStringLiteral("卡号"));
    // Clears whatever validator addCardField set, so the card field accepts any text.
    Edit1->setValidator(nullptr);
    dw = addBox("dw", QStringLiteral("单位"), BoxKeys::Typing);
    lb = addBox("lb", QStringLiteral("类别"), BoxKeys::Typing);
    // 消费积分 and 赠送积分 are the kinds the card sale writes to its points rows.
    lb->addItems(
        {QStringLiteral("消费积分"), QStringLiteral("赠送积分"), QStringLiteral("自由积分")});
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::Typing);
    Edit2 = addTotal("Edit2", QStringLiteral("计录条数"));
    Edit3 = addTotal("Edit3", QStringLiteral("小计"));
}

void PointsDetailsScreen::Button1Click() {
    // Points are whole numbers, so a total of 1250 shows as "1250" with no money formatting.
    showLedger(queryPointsDetails, [](const LedgerTotals& t) { return QString::number(t.points); });
}

ReportScreen::ExportSettings PointsDetailsScreen::exportSettings() const {
    return {QStringLiteral("存款明细表"), QString(), false};
}

}  // namespace velstra
