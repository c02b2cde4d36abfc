#pragma once
// Member register: the member list, filtered by card number, name, unit, state
// and phone or by a birthday range, with its count and totals; and what
// selecting a member shows: the points balance and the redemption and SMS
// histories. Reads only.

#include "core/db_session.h"
#include "core/progress.h"
#include "lists/report_table.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velstra {

// The register's columns, in order. Other screens read the selected row by
// these positions.
enum RegisterColumn {
    RegisterBlank,
    RegisterNumber,    // 卡号
    RegisterName,      // 姓名
    RegisterUnit,      // 单位
    RegisterAddress,   // 地址
    RegisterPhone,     // 电话
    RegisterBalance,   // 卡额
    RegisterState,     // 卡状态
    RegisterOpened,    // 开卡日期
    RegisterPoints,    // 积分
    RegisterBirthday,  // 会员生日
    RegisterColumnCount
};
QList<ReportColumn> registerColumns();

// "03月15日" for 0315; the parts as stored, so an empty birthday reads 月日.
QString birthdayText(const QString& hysr);

struct RegisterFilter {
    QString number;  // with its leading zeros
    QString name;
    QString unit;
    QString state;
    QString phone;
    bool isEmpty() const;
};

// The statement of the filter query, as lines, and its values in binding order.
struct RegisterStatement {
    QString sql;
    QList<QPair<QString, QString>> texts;
};
RegisterStatement registerStatement(const RegisterFilter& filter);

struct RegisterTotals {
    qint64 count = 0;
    Money balance;  // sum of kaye
    qint64 points = 0;   // sum of jfye
};

// Fill rows (made with RegisterColumnCount columns) from the filter query or
// the birthday query (month-day texts such as "0301" .. "0331") and give their
// totals. A failing statement throws; the rows read until then stay in rows.
// progress is called after the first screenful and every few thousand rows;
// false stops the read.
RegisterTotals queryRegister(DbSession& dm, const RegisterFilter& filter, ReportRows& rows,
                             const Progress& progress = {});
RegisterTotals queryBirthdays(DbSession& dm, const QString& from, const QString& to,
                              ReportRows& rows, const Progress& progress = {});

// What selecting a member shows, one statement each.
QString memberPoints(DbSession& dm, const QString& number);
// Rows: blank, 兑换积分, 本次剩余积分, 时间, 备注, 操作员.
QList<QStringList> redemptionHistory(DbSession& dm, const QString& number);
// Rows: blank, 内容, 时间, 操作员.
QList<QStringList> smsHistory(DbSession& dm, const QString& number);

}  // namespace velstra
