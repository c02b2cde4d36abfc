#pragma once
// The ledgers listed with their members: deposits, card sales and points rows
// joined with huiyjibxinx (rows of a card without a member row are not listed),
// narrowed by card, unit, kind and operator.

#include "lists/report_query.h"

namespace velstra {

struct MemberLedgerFilter {
    DateRange range;
    QString card;          // already zero-padded; empty = every card
    QString unit;          // empty = every unit
    QString kind;          // deposit or points kind; empty = every kind
    QString operatorName;  // empty = every operator
};

struct LedgerTotals {
    qint64 count = 0;
    Money amount;       // the money ledgers: sum of kae or xiaofe
    qint64 points = 0;  // the points ledger: sum of jf
};

// 存款明细表: "", 卡号, 姓名, 单位, 金额, 类别, 操作员, 时间; amount = sum of kae.
LedgerTotals queryDepositDetails(ReportSessions dm, const MemberLedgerFilter& f, ReportRows& rows,
                                 const Progress& progress);
// 积分明细表: "", 卡号, 姓名, 单位, 分值, 类别, 操作员, 时间; amount = sum of jf.
LedgerTotals queryPointsDetails(ReportSessions dm, const MemberLedgerFilter& f, ReportRows& rows,
                                const Progress& progress);
// 消费明细表: "", 流水号, 卡号, 姓名, 单位, 消费额, 余额, 操作员, 日期; amount = sum
// of xiaofe. The kind is not a filter here.
LedgerTotals queryCardSales(ReportSessions dm, const MemberLedgerFilter& f, ReportRows& rows,
                            const Progress& progress);

// The item lines and the points rows of one card sale, for the detail lists.
// Lines: "", 流水号, 项目名, 单价, 数量, 折扣, 折后单价. Points: "", 流水号, 本次积分, 积分类别.
QList<QStringList> cardSaleLines(DbSession& dm, const QString& liushh);
QList<QStringList> cardSalePoints(DbSession& dm, const QString& liushh);

}  // namespace velstra
