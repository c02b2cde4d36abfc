/*
 * Empties one group of data tables for each call to emptyDataGroup. Most groups are plain delete
 * statements run one after another through execAll on the session's ADOQuery1 statement. The
 * operator group instead runs in one transaction that removes every operator, keeps only the
 * administrator's permission rows and inserts the administrator again with the given initial
 * password.
 */
#include "app/data_init.h"

#include "app/operators.h"

#include <QStringList>

namespace velstra {

namespace {

// Runs the statements in list order, with no transaction of its own.
void execAll(Tf_dm& dm, const QStringList& statements) {
    Statement& q = dm.ADOQuery1;
    for (const QString& sql : statements) {
        q.setSql(sql);
        q.exec();
    }
}

void emptyOperators(Tf_dm& dm, const QString& initialPassword) {
    Transaction tx(dm);
    Statement& q = dm.ADOQuery1;
    q.setSql(QStringLiteral("delete from yonghdaim"));
    q.exec();
    // The administrator's permission rows are kept, so after the insert below he has the same
    // permissions as before.
    q.setSql(QStringLiteral("delete from yonghquanxdaim where yonghdaim<>:a"));
    q.bindText(QStringLiteral("a"), kAdministratorCode);
    q.exec();
    q.setSql(QStringLiteral(
        "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim) values (:a1,:a2,:a3)"));
    q.bindText(QStringLiteral("a1"), kAdministratorCode);
    q.bindText(QStringLiteral("a2"), kAdministratorName);
    q.bindText(QStringLiteral("a3"), initialPassword);
    q.exec();
    tx.commit();
}

}  // namespace

// initialPassword is used only by the Operators group; every case returns right after its
// statements.
void emptyDataGroup(Tf_dm& dm, DataGroup group, const QString& initialPassword) {
    switch (group) {
        case DataGroup::Cards:
            execAll(dm, {QStringLiteral("delete from huiyjibxinx")});
            return;
        case DataGroup::Deposits:
            execAll(dm, {QStringLiteral("delete from cunkmingx")});
            return;
        case DataGroup::Consumption:
            // This group empties four tables, in the order listed.
            execAll(dm, {QStringLiteral("delete from xiaofmingx"),
                         QStringLiteral("delete from xianjxiaofmingx"),
                         QStringLiteral("delete from xiaofmingxliush"),
                         QStringLiteral("delete from xianjxiaofmingxlius")});
            return;
        case DataGroup::Units:
            execAll(dm, {QStringLiteral("delete from danwbiao")});
            return;
        case DataGroup::Operators:
            emptyOperators(dm, initialPassword);
            return;
        case DataGroup::Items:
            execAll(dm, {QStringLiteral("delete from xiaofxiangm")});
            return;
        case DataGroup::History:
            execAll(dm, {QStringLiteral("delete from history")});
            return;
        case DataGroup::Redemptions:
            execAll(dm, {QStringLiteral("delete from jifduihmingx")});
            return;
        case DataGroup::Points:
            execAll(dm, {QStringLiteral("delete from jifmingx")});
            return;
        case DataGroup::Birthdays:
            execAll(dm, {QStringLiteral("delete from shengrtix")});
            return;
    }
}

}  // namespace velstra
