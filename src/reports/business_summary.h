#pragma once
// Business summary: deposits per kind, card sales and cash sales of a date range,
// for every operator or one, and the two kinds of sale together.

#include "lists/report_query.h"

namespace velstra {

struct SummaryRow {
    QString category;  // 类别
    qint64 count = 0;  // 人次
    Money amount;      // 金额
};

// The seven rows: 发卡, 发卡赠送, 充值, 充值赠送, 储值卡消费, 现金消费, 合计消费.
// operatorName empty means every operator.
QList<SummaryRow> queryBusinessSummary(DbSession& dm, const DateRange& range,
                                       const QString& operatorName);

// The takings of one day, by kind.
struct DailyTakings {
    QDate day;
    Money cardSales;  // 储值卡消费
    Money cashSales;  // 现金消费
    Money deposits;   // 发卡 and 充值: money paid in (bonuses are none)
};

// Every day of the range, from the summary's own row statements and filters, so
// that the days add up to the summary's 储值卡消费, 现金消费, 发卡 and 充值.
QList<DailyTakings> queryDailyTakings(DbSession& dm, const DateRange& range,
                                      const QString& operatorName);

}  // namespace velstra
