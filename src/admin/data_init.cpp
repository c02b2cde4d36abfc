/*
 * Empties the tables of one DataGroup inside one transaction, using the session's primary
 * statement for every delete. groupStatements holds each group's delete statements at the position
 * of its enum value. The operator group has no statements there and goes to emptyOperators
 * instead, which deletes every operator and re-inserts the administrator code with the given
 * password.
 */
#include "admin/data_init.h"

#include "admin/operators.h"

#include <QStringList>

namespace velstra {

namespace {

void emptyOperators(DbSession& dm, const QString& initialPassword) {
    Transaction tx(dm);
    Statement& q = dm.primary;
    // Every operator row goes, the administrator's too; it is inserted again below in the same
    // transaction.
    q.setSql(QStringLiteral("delete from yonghdaim"));
    q.exec();
    // Permission rows whose code is the administrator's survive, so the recreated administrator
    // keeps its rights.
    q.setSql(QStringLiteral("delete from yonghquanxdaim where yonghdaim<>:a"));
    q.bindText(QStringLiteral("a"), kAdministratorCode);
    q.exec();
    q.setSql(QStringLiteral(
        "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim) values (:a1,:a2,:a3)"));
    q.bindText(QStringLiteral("a1"), kAdministratorCode);
    q.bindText(QStringLiteral("a2"), kAdministratorName);
    q.bindText(QStringLiteral("a3"), initialPassword);
    q.exec();
    // Nothing is kept if a statement throws before here, so the administrator row is never missing
    // after a commit.
    tx.commit();
}

// The statements of every other group, in the order of the groups.
const QList<QStringList>& groupStatements() {
    // The position must match DataGroup: Consumption, the third, runs four deletes, and the empty
    // fifth list is the Operators slot. A new group needs its list at the same position, or the
    // at() below goes out of range.
    static const QList<QStringList> statements = {
        {QStringLiteral("delete from huiyjibxinx")},
        {QStringLiteral("delete from cunkmingx")},
        {QStringLiteral("delete from xiaofmingx"), QStringLiteral("delete from xianjxiaofmingx"),
         QStringLiteral("delete from xiaofmingxliush"),
         QStringLiteral("delete from xianjxiaofmingxlius")},
        {QStringLiteral("delete from danwbiao")},
        {},  // the operator group
        {QStringLiteral("delete from xiaofxiangm")},
        {QStringLiteral("delete from history")},
        {QStringLiteral("delete from jifduihmingx")},
        {QStringLiteral("delete from jifmingx")},
        {QStringLiteral("delete from shengrtix")},
    };
    return statements;
}

}  // namespace

void emptyDataGroup(DbSession& dm, DataGroup group, const QString& initialPassword) {
    if (group == DataGroup::Operators) {
        emptyOperators(dm, initialPassword);
        return;
    }
    // A group is emptied whole or not at all: sale headers never lose their lines
    // half-way.
    Transaction tx(dm);
    Statement& q = dm.primary;
    // The cast value indexes the list directly; the Operators slot is never read here because that
    // group returned above.
    for (const QString& sql : groupStatements().at(static_cast<int>(group))) {
        q.setSql(sql);
        q.exec();
    }
    tx.commit();
}

}  // namespace velstra
