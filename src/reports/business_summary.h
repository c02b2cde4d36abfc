#pragma once
// Business summary: deposits per kind, card sales and cash sales of a date range,
// for every operator or one, and the two kinds of sale together.

#include "reports/report_query.h"

namespace velstra {

struct SummaryRow {
    QString category;  // 类别
    qint64 count = 0;  // 人次
    double amount = 0; // 金额
};

// The seven rows: 发卡, 发卡赠送, 充值, 充值赠送, 储值卡消费, 现金消费, 合计消费.
// operatorName empty means every operator.
QList<SummaryRow> queryBusinessSummary(Tf_dm& dm, const DateRange& range,
                                       const QString& operatorName);

}  // namespace velstra
