#pragma once
// Card and cash sales line by line, with the list-price and discounted totals.

#include "lists/report_query.h"

namespace velstra {

struct JournalFilter {
    DateRange range;
    QString itemName;      // empty (全部) = every item; 自助消费 = code 9999
    QString operatorName;  // empty (全部) = every operator
};

struct JournalTotals {
    qint64 count = 0;
    Money amount;      // sum of je × shuol
    Money discounted;  // sum of zhje × shuol
};

// 消费信息流水表: "", 流水号, 卡号, 姓名, 单位, 消费项目, 单价, 数量, 小计, 时间,
// 操作员, 折扣, 折后单价, 折后小计.
// The filter boxes' names are made codes on dm.lookups, the lines read on
// dm.read; progress follows the first screenful and then every few thousand.
JournalTotals queryCardJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress);
// 现金消费信息流水表: 流水号, 项目, 单价, 数量, 折扣, 折后单价, 折后小计, 时间.
JournalTotals queryCashJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress);

}  // namespace velstra
