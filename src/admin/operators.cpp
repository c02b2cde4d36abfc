/*
 * Reads and changes the operator table yonghdaim and the permission table yonghquanxdaim through
 * the session's primary statement, which each function reuses by setting new SQL and binding named
 * parameters before running it. The four changing functions report their outcome as an enum value
 * and show nothing, so the caller chooses the wording. Deleting an operator and saving permissions
 * run inside a Transaction that is committed only after all their statements ran.
 */
#include "admin/operators.h"

#include "core/login.h"

namespace velstra {

QList<OperatorListRow> loadOperators(DbSession& dm) {
    QList<OperatorListRow> rows;
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from yonghdaim"));
    q.open();
    // Columns are read by name from select *, so the column order of the table does not matter; an
    // empty table gives an empty list.
    for (; !q.eof(); q.next()) {
        rows.append({q.text(QStringLiteral("yonghdaim")), q.text(QStringLiteral("yonghmingch"))});
    }
    q.close();
    return rows;
}

OperatorAdd addOperator(DbSession& dm, const QString& code, const QString& name,
                        const QString& initialPassword) {
    Statement& q = dm.primary;
    // One query covers both clashes: a new operator is refused when either his code or his name is
    // already in use, even if the other one is new.
    q.setSql(QStringLiteral("select * from yonghdaim where yonghdaim=:a or yonghmingch=:b"));
    q.bindText(QStringLiteral("a"), code);
    q.bindText(QStringLiteral("b"), name);
    if (q.exists()) {
        return OperatorAdd::Duplicate;
    }
    q.setSql(QStringLiteral(
        "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) values (:a1,:a2,:a3,:a4)"));
    q.bindText(QStringLiteral("a1"), code);
    q.bindText(QStringLiteral("a2"), name);
    q.bindText(QStringLiteral("a3"), initialPassword);
    q.bindBool(QStringLiteral("a4"), false);
    q.exec();
    return OperatorAdd::Added;
}

OperatorDelete deleteOperator(DbSession& dm, const QString& code) {
    // The administrator is refused before any database access, so this answer comes even when no
    // such row exists.
    if (code == kAdministratorCode) {
        return OperatorDelete::Administrator;
    }
    if (!lookupOperator(dm, code).found) {
        return OperatorDelete::Missing;
    }
    // The existence check above runs before the transaction; both deletes run inside it, so the
    // operator row and his permission rows are committed together.
    Transaction tx(dm);
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("delete from yonghdaim where yonghdaim=:a"));
    q.bindText(QStringLiteral("a"), code);
    q.exec();
    q.setSql(QStringLiteral("delete from yonghquanxdaim where yonghdaim=:a"));
    q.bindText(QStringLiteral("a"), code);
    q.exec();
    tx.commit();
    return OperatorDelete::Deleted;
}

const QStringList& permissionSaveOrder() {
    static const QStringList order = {
        QStringLiteral("0101"), QStringLiteral("0102"), QStringLiteral("0103"),
        QStringLiteral("0104"), QStringLiteral("0105"), QStringLiteral("0106"),
        QStringLiteral("0107"), QStringLiteral("0201"), QStringLiteral("0202"),
        QStringLiteral("0203"), QStringLiteral("0204"), QStringLiteral("0205"),
        QStringLiteral("0206"), QStringLiteral("0207"), QStringLiteral("0301"),
        QStringLiteral("0302"), QStringLiteral("0304"), QStringLiteral("0108"),
        QStringLiteral("0208"), QStringLiteral("0209"), QStringLiteral("0210"),
        QStringLiteral("0211"),
    };
    return order;
}

PermissionSave savePermissions(DbSession& dm, const QString& operatorCode,
                               const QSet<QString>& granted) {
    // Opened before the lookup so that the existence check and the delete-and-insert run in one
    // transaction; on OperatorMissing the function returns without committing.
    Transaction tx(dm);
    if (!lookupOperator(dm, operatorCode).found) {
        return PermissionSave::OperatorMissing;
    }
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("delete from yonghquanxdaim where yonghdaim=:a"));
    q.bindText(QStringLiteral("a"), operatorCode);
    q.exec();
    // Rows are written in permissionSaveOrder's order, not the set's, and a granted code missing
    // from that list is never written. Example: granted {0201, 0101} inserts 0101 then 0201; an
    // empty set leaves the operator with no rows.
    for (const QString& code : permissionSaveOrder()) {
        if (!granted.contains(code)) {
            continue;
        }
        q.setSql(QStringLiteral("insert into yonghquanxdaim (yonghdaim,quanxdaim) values (:a,:b)"));
        q.bindText(QStringLiteral("a"), operatorCode);
        q.bindText(QStringLiteral("b"), code);
        q.exec();
    }
    tx.commit();
    return PermissionSave::Saved;
}

PasswordChange changePassword(DbSession& dm, const QString& operatorCode, const QString& password) {
    // Length is checked first, so a password that is both too long and untypable is reported as
    // TooLong.
    if (password.size() > kPasswordMaxLength) {
        return PasswordChange::TooLong;
    }
    if (!typableInPasswordField(password)) {
        return PasswordChange::Untypable;
    }
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("update yonghdaim set yonghmim=:a where yonghdaim=:b"));
    q.bindText(QStringLiteral("a"), password);
    q.bindText(QStringLiteral("b"), operatorCode);
    // No row changed: the operator was deleted meanwhile (another workstation or
    // data initialisation); saying the password was changed would be untrue.
    return q.exec() == 0 ? PasswordChange::OperatorMissing : PasswordChange::Changed;
}

}  // namespace velstra
