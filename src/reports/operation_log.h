#pragma once
// The log of logins, whole or for one operator name.

#include "lists/report_query.h"

namespace velstra {

// 操作信息表: "", 操作员代码, 操作员名称, 操作时间, 操作内容. operatorName empty = all.
qint64 queryOperationLog(DbSession& dm, const QString& operatorName, ReportRows& rows,
                         const Progress& progress);

}  // namespace velstra
