/*
 * The business summary screen. Its operator box and date range feed queryBusinessSummary for the
 * three-column table and queryDailyTakings for the chart below it. FormShow empties both and
 * refills the operator box, and Button1Click rebuilds both from one range and one operator filter.
 * An export adds the dates and the export time as footer lines.
 */
#include "reports/business_summary_screen.h"

#include "core/helpers.h"
#include "reports/business_chart_ui.h"
#include "reports/business_summary.h"

#include <QComboBox>
#include <QLabel>

namespace velstra {

BusinessSummaryScreen::BusinessSummaryScreen(ScreenContext& ctx, QWidget* parent)
    : ReportScreen(ctx, parent, QStringLiteral("Tf_yyhzb"), QStringLiteral("营业汇总表"),
                   QStringLiteral("mx"),
                   {{QStringLiteral("类别"), 150}, {QStringLiteral("人次"), 100},
                    {QStringLiteral("金额"), 150}},
                   QStringLiteral("导出")) {
    czy = addBox("czy", QStringLiteral("操作员"), BoxKeys::Keyless);
    // The box stands without a caption on this screen.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == czy) {
            label->hide();
        }
    }
    // The takings of each day under the table, from the same query.
    chart = new TakingsChart(this);
    addBelow(chart, 1);
}

void BusinessSummaryScreen::FormShow() {
    list()->clearRows();
    chart->clear();
    resetDates(false);
    runAction([this] { fillBox(czy, operatorNames(m_ctx.app.reportDm()), true); });
}

void BusinessSummaryScreen::Button1Click() {
    list()->clearRows();
    chart->clear();
    // The range is taken once and passed to both queries, so the table and the chart cover the
    // same days.
    const DateRange range = takeDateRange();
    const QList<SummaryRow> summary = queryBusinessSummary(m_ctx.app.reportDm(), range, filterText(czy));
    chart->setTakings(queryDailyTakings(m_ctx.app.reportDm(), range, filterText(czy)));
    // Three cells per row (category, count and amount text), matching the three captions given to
    // the constructor.
    ReportRows rows(3);
    for (const SummaryRow& r : summary) {
        rows.append({r.category, QString::number(r.count), r.amount.text()});
    }
    list()->setRows(std::move(rows));
}

ReportScreen::ExportSettings BusinessSummaryScreen::exportSettings() const {
    return {QStringLiteral("营业汇总表"), QStringLiteral("营业汇总表"), true};
}

QStringList BusinessSummaryScreen::footerLines() const {
    return {QStringLiteral("起始日期：") + startDateText(), QStringLiteral("终止日期：") + endDateText(),
            QStringLiteral("导出时间：") + nowText()};
}

}  // namespace velstra
