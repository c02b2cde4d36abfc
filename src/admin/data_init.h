#pragma once
// Data initialisation: emptying chosen groups of tables so that the business
// can start afresh. The settings table is never emptied.

#include "core/db_session.h"

namespace velstra {

// The groups in the order they are emptied.
enum class DataGroup {
    Cards,        // 智能卡表
    Deposits,     // 存款信息表
    Consumption,  // 消费信息表: card and cash sales, their lines
    Units,        // 单位信息表
    Operators,    // 操作员表
    Items,        // 消费类别表
    History,      // 操作记录表
    Redemptions,  // 积分兑换表
    Points,       // 积分明细表
    Birthdays,    // 生日提醒表
};
inline constexpr int kDataGroupCount = 10;

// Empties one group in one transaction. The operator group also recreates operator 0001
// with the initial password, keeping the permission rows of 0001:
// the database is never left without an operator who can log in.
void emptyDataGroup(DbSession& dm, DataGroup group, const QString& initialPassword);

}  // namespace velstra
