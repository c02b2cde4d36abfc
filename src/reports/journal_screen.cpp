/*
 * Builds two journal reports that list every item line of the period's sales, one for card sales
 * and one for cash sales. Each screen fills an item box and an operator box with the all entry
 * first, reads its journal through queryCardJournal or queryCashJournal with the range and the two
 * filter texts, and writes four totals: lines, amount, amount after discount and the saving. The
 * screens differ in how they blank their totals (empty on the card screen, "0" on the cash one)
 * and in the flag given to resetDates, and only the cash screen adds an export footer.
 */
#include "reports/journal_screen.h"

#include "core/helpers.h"
#include "reports/sale_journals.h"

#include <QComboBox>
#include <QLineEdit>

namespace velstra {

namespace {
// Fills the journal's two boxes: items (全部, 自助消费, the catalog) and operators.
void fillJournalBoxes(DbSession& dm, QComboBox* items, QComboBox* operators) {
    // Both boxes are cleared before filling, since each FormShow calls this again and would
    // otherwise append the entries a second time.
    items->clear();
    items->addItem(kAllEntries);
    items->addItem(kSelfServiceName);
    items->addItems(itemNames(dm));
    // Index 0 is the all entry, so each opening starts on it rather than on the last choice.
    items->setCurrentIndex(0);
    operators->clear();
    operators->addItem(kAllEntries);
    operators->addItems(operatorNames(dm));
    operators->setCurrentIndex(0);
}

// A journal's footer once the list is read: lines, amount, after discount,
// and what the discounts gave.
void showJournalTotals(const JournalTotals& totals, QLineEdit* count, QLineEdit* amount,
                       QLineEdit* discounted, QLineEdit* saving) {
    count->setText(QString::number(totals.count));
    amount->setText(totals.amount.text());
    discounted->setText(totals.discounted.text());
    // The saving is derived rather than read: an amount of 100 with 85 after discount shows 15.
    saving->setText((totals.amount - totals.discounted).text());
}
}  // namespace

CardJournalScreen::CardJournalScreen(ScreenContext& ctx, QWidget* parent)
    : ReportScreen(ctx, parent, QStringLiteral("TForm_xfxxls"), QStringLiteral("消费信息流水表"),
                   QStringLiteral("ListView1"),
                   {{QString(), 5}, {QStringLiteral("流水号"), 100}, {QStringLiteral("卡号"), 100},
                    {QStringLiteral("姓名"), 50}, {QStringLiteral("单位"), 80},
                    {QStringLiteral("消费项目"), 80}, {QStringLiteral("单价"), 50},
                    {QStringLiteral("数量"), 50}, {QStringLiteral("小计"), 80},
                    {QStringLiteral("时间"), 150}, {QStringLiteral("操作员"), 50},
                    {QStringLiteral("折扣"), 50}, {QStringLiteral("折后单价"), 70},
                    {QStringLiteral("折后小计"), 70}},
                   QStringLiteral("数据导出")) {
    xfxm = addBox("xfxm", QStringLiteral("消费项目"), BoxKeys::Typing);
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::Keyless);
    Edit1 = addTotal("Edit1", QStringLiteral("记录条数"));
    Edit2 = addTotal("Edit2", QStringLiteral("金额小计"));
    Edit3 = addTotal("Edit3", QStringLiteral("折后小计"));
    Edit4 = addTotal("Edit4", QStringLiteral("优惠小计"));
}

void CardJournalScreen::FormShow() {
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4}) {
        e->clear();
    }
    list()->clearRows();
    resetDates(true);
    runAction([this] { fillJournalBoxes(m_ctx.app.reportDm(), xfxm, czy); });
}

void CardJournalScreen::Button1Click() {
    // The filter is taken before the totals are cleared and captured by value, so the read works
    // from the values shown when the button was pressed.
    const JournalFilter f{takeDateRange(), filterText(xfxm), filterText(czy)};
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4}) {
        e->clear();
    }
    readList(m_ctx.app.reportDm(), [this, f](ReportSessions dm, ReportRows& rows, const Progress& progress) {
        const JournalTotals totals = queryCardJournal(dm, f, rows, progress);
        return [this, totals] { showJournalTotals(totals, Edit1, Edit2, Edit3, Edit4); };
    });
}

ReportScreen::ExportSettings CardJournalScreen::exportSettings() const {
    return {QStringLiteral("消费信息流水表"), QString(), false};
}

CashJournalScreen::CashJournalScreen(ScreenContext& ctx, QWidget* parent)
    : ReportScreen(ctx, parent, QStringLiteral("Tf_xjxfxxlsb"), QStringLiteral("现金消费信息流水表"),
                   QStringLiteral("mx"),
                   {{QStringLiteral("流水号"), 120}, {QStringLiteral("项目"), 120},
                    {QStringLiteral("单价"), 80}, {QStringLiteral("数量"), 50},
                    {QStringLiteral("折扣"), 50}, {QStringLiteral("折后单价"), 80},
                    {QStringLiteral("折后小计"), 80}, {QStringLiteral("时间"), 120}},
                   QStringLiteral("导出")) {
    xflb = addBox("xflb", QStringLiteral("消费类别"), BoxKeys::Keyless);
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::Keyless);
    jlxj = addTotal("jlxj", QStringLiteral("记录小计"));
    jexj = addTotal("jexj", QStringLiteral("金额小计"));
    zhxj = addTotal("zhxj", QStringLiteral("折后小计"));
    yhxj = addTotal("yhxj", QStringLiteral("优惠小计"));
}

void CashJournalScreen::FormShow() {
    list()->clearRows();
    for (QLineEdit* e : {jlxj, jexj, zhxj, yhxj}) {
        // Cash totals start at "0" so the footer prints a number even before any query.
        e->setText(QStringLiteral("0"));
    }
    resetDates(false);
    runAction([this] { fillJournalBoxes(m_ctx.app.reportDm(), xflb, czy); });
}

void CashJournalScreen::Button1Click() {
    const JournalFilter f{takeDateRange(), filterText(xflb), filterText(czy)};
    for (QLineEdit* e : {jlxj, jexj, zhxj, yhxj}) {
        e->setText(QStringLiteral("0"));
    }
    readList(m_ctx.app.reportDm(), [this, f](ReportSessions dm, ReportRows& rows, const Progress& progress) {
        const JournalTotals totals = queryCashJournal(dm, f, rows, progress);
        return [this, totals] { showJournalTotals(totals, jlxj, jexj, zhxj, yhxj); };
    });
}

ReportScreen::ExportSettings CashJournalScreen::exportSettings() const {
    return {QStringLiteral("现金消费信息流水表"), QStringLiteral("现金消费信息流水表"), true};
}

// The footer reads the four totals from their fields, so it shows the last query's totals or the
// zeros set by FormShow and Button1Click.
QStringList CashJournalScreen::footerLines() const {
    return {QStringLiteral("起始日期：") + startDateText(),
            QStringLiteral("终止日期：") + endDateText(),
            QStringLiteral("记录小计：") + jlxj->text() + QStringLiteral("条"),
            QStringLiteral("金额小计：") + jexj->text() + QStringLiteral("元"),
            QStringLiteral("折后小计：") + zhxj->text() + QStringLiteral("元"),
            QStringLiteral("优惠小计：") + yhxj->text() + QStringLiteral("元"),
            QStringLiteral("导出时间：") + nowText()};
}

}  // namespace velstra
