#pragma once
// Cash sales of a period with the operator's name, and the lines of one sale.

#include "lists/report_query.h"

namespace velstra {

struct CashSalesTotals {
    qint64 count = 0;
    QString amountDue;  // the sum of ysje over the rows, exactly ("0" when empty)
};

// 现金消费明细表: 流水号, 应收金额, 收款金额, 找零金额, 时间, 操作员 (name).
CashSalesTotals queryCashSales(ReportSessions dm, const DateRange& range, const QString& operatorName,
                               ReportRows& rows, const Progress& progress);
// Lines of one cash sale: 流水号, 项目名, 单价, 数量, 折后单价.
QList<QStringList> cashSaleLines(DbSession& dm, const QString& liushh);

}  // namespace velstra
