/*
 * Builds the cash sales report: a list of the period's cash sales, an operator filter, a record
 * count and amount due, and below them a list with the item lines of the clicked sale.
 * Button1Click hands the date range and operator to queryCashSales and shows its totals when the
 * read returns. A click on a row calls mxClick, which fills the lower list from cashSaleLines.
 * FormShow prepares the screen at most once, and footerLines prints the dates and the totals as
 * they stand in their fields.
 */
#include "reports/cash_sales_screen.h"

#include "ui/widgets_ui.h"
#include "reports/cash_sales.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velstra {

CashSalesScreen::CashSalesScreen(ScreenContext& ctx, QWidget* parent)
    : ReportScreen(ctx, parent, QStringLiteral("Tf_xjxfmxb"), QStringLiteral("现金消费明细表"),
                   QStringLiteral("mx"),
                   {{QStringLiteral("流水号"), 120}, {QStringLiteral("应收金额"), 80},
                    {QStringLiteral("收款金额"), 100}, {QStringLiteral("找零金额"), 100},
                    {QStringLiteral("时间"), 150}, {QStringLiteral("操作员"), 120}},
                   QStringLiteral("导出")) {
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::Typing);
    jlsl = addTotal("jlsl", QStringLiteral("记录数量"));
    jehj = addTotal("jehj", QStringLiteral("应收金额合计"));
    auto* group = new QGroupBox(QStringLiteral("交易明细"), this);
    ls = new ReportList(group);
    ls->setObjectName(QStringLiteral("ls"));
    ls->setAccessibleName(QStringLiteral("交易明细"));
    ls->setColumns({QStringLiteral("流水号"), QStringLiteral("项目名"), QStringLiteral("单价"),
                    QStringLiteral("数量"), QStringLiteral("折后单价")},
                   {120, 100, 100, 50, 100});
    ls->setEmptyHint(QStringLiteral("单击上面的一笔现金消费，这里列出它的项目"));
    (new QVBoxLayout(group))->addWidget(ls);
    group->setMaximumHeight(180);
    addBelow(group);
    connect(list(), &QAbstractItemView::clicked, this, [this] { runAction([this] { mxClick(); }); });
}

// Prepared at the first opening (the database is open only after login) and
// never again: lists, totals, filter and dates stay as the last query left them.
void CashSalesScreen::FormShow() {
    if (m_prepared) {
        return;
    }
    jlsl->setText(QStringLiteral("0"));
    jehj->setText(QStringLiteral("0"));
    list()->clearRows();
    ls->clearRows();
    resetDates(false);
    // m_prepared takes what runAction returns, so the early return above happens only after an
    // opening where that call returned true; otherwise the next opening prepares again.
    m_prepared = runAction([this] { fillBox(czy, operatorNames(m_ctx.app.reportDm()), true); });
}

void CashSalesScreen::Button1Click() {
    ls->clearRows();
    const DateRange range = takeDateRange();
    const QString operatorName = filterText(czy);
    // The totals are cleared before the read and set again only by the lambda the read callback
    // returns, with the amount due summed exactly in queryCashSales.
    jehj->clear();
    jlsl->clear();
    readList(m_ctx.app.reportDm(),
             [this, range, operatorName](ReportSessions dm, ReportRows& rows, const Progress& progress) {
                 const CashSalesTotals totals = queryCashSales(dm, range, operatorName, rows, progress);
                 return [this, totals] {
                     jehj->setText(totals.amountDue);
                     jlsl->setText(QString::number(totals.count));
                 };
             });
}

void CashSalesScreen::mxClick() {
    const int row = list()->selectedRow();
    if (row < 0) {
        return;
    }
    ls->clearRows();
    // Column 0 carries the 流水号 here, since this list has no blank leading column.
    for (const QStringList& line : cashSaleLines(m_ctx.app.reportDm(), list()->cell(row, 0))) {
        ls->addRow(line);
    }
}

ReportScreen::ExportSettings CashSalesScreen::exportSettings() const {
    return {QStringLiteral("现金消费记录明细表"), QStringLiteral("现金消费明细表"), true};
}

// Reads the count and amount from their fields, so an export after reopening the screen still
// prints the last query's totals.
QStringList CashSalesScreen::footerLines() const {
    return {QStringLiteral("起始日期：") + startDateText(),
            QStringLiteral("终止日期：") + endDateText(),
            QStringLiteral("记录合计：") + jlsl->text() + QStringLiteral("条"),
            QStringLiteral("金额合计：") + jehj->text() + QStringLiteral("元"),
            QStringLiteral("导出时间：") + nowText()};
}

}  // namespace velstra
