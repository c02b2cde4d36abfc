/*
 * Holds the fixed list of 22 permission codes with their menu entry names and captions, and checks
 * them against the operator's rows in the database. A permission is held when a row pairs the
 * operator code with the permission code; grantedPermissions asks once per listed code, so a code
 * stored in the database but absent from the list is never reported.
 */
#include "core/permissions.h"

namespace velstra {

const QList<PermissionEntry>& permissionEntries() {
    // The function-local static is built on the first call only, once even when threads call at
    // the same time, and the returned reference stays valid for the rest of the program.
    static const QList<PermissionEntry> entries = {
        {QStringLiteral("0101"), QStringLiteral("N1_1"), QStringLiteral("发行新卡")},
        {QStringLiteral("0102"), QStringLiteral("N1_2"), QStringLiteral("卡充值")},
        {QStringLiteral("0103"), QStringLiteral("N1_3"), QStringLiteral("卡补办")},
        {QStringLiteral("0104"), QStringLiteral("N1_4"), QStringLiteral("卡挂失")},
        {QStringLiteral("0105"), QStringLiteral("N1_5"), QStringLiteral("卡解挂")},
        {QStringLiteral("0106"), QStringLiteral("N1_6"), QStringLiteral("营业收款")},
        {QStringLiteral("0107"), QStringLiteral("N1_7"), QStringLiteral("卡密码修改")},
        {QStringLiteral("0108"), QStringLiteral("N1_8"), QStringLiteral("自由积分")},
        {QStringLiteral("0201"), QStringLiteral("N2_1"), QStringLiteral("智能卡信息表")},
        {QStringLiteral("0202"), QStringLiteral("N2_2"), QStringLiteral("卡存款明细表")},
        {QStringLiteral("0203"), QStringLiteral("N2_3"), QStringLiteral("卡消费明细表")},
        {QStringLiteral("0204"), QStringLiteral("N2_4"), QStringLiteral("单位信息表")},
        {QStringLiteral("0205"), QStringLiteral("N2_5"), QStringLiteral("消费项目信息表")},
        {QStringLiteral("0206"), QStringLiteral("N2_6"), QStringLiteral("操作信息表")},
        {QStringLiteral("0207"), QStringLiteral("N2_7"), QStringLiteral("卡消费信息流水表")},
        {QStringLiteral("0208"), QStringLiteral("N2_8"), QStringLiteral("积分明细表")},
        {QStringLiteral("0209"), QStringLiteral("N2_9"), QStringLiteral("现金消费明细表")},
        {QStringLiteral("0210"), QStringLiteral("N2_10"), QStringLiteral("现金消费信息流水表")},
        {QStringLiteral("0211"), QStringLiteral("N2_11"), QStringLiteral("营业汇总表")},
        {QStringLiteral("0301"), QStringLiteral("N3_1"), QStringLiteral("操作员管理")},
        {QStringLiteral("0302"), QStringLiteral("N3_2"), QStringLiteral("用户基本信息设置")},
        {QStringLiteral("0304"), QStringLiteral("N3_4"), QStringLiteral("数据初始化")},
    };
    return entries;
}

bool hasPermission(DbSession& dm, const QString& operatorCode, const QString& permissionCode) {
    // The session's primary statement is reused, so this call gives it new SQL and bindings.
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from yonghquanxdaim where yonghdaim=:a and quanxdaim=:b"));
    q.bindText(QStringLiteral("a"), operatorCode);
    q.bindText(QStringLiteral("b"), permissionCode);
    return q.exists();
}

QSet<QString> grantedPermissions(DbSession& dm, const QString& operatorCode) {
    QSet<QString> granted;
    for (const PermissionEntry& e : permissionEntries()) {
        // One lookup and one statement per listed code, in the order of permissionEntries.
        if (hasPermission(dm, operatorCode, e.code)) {
            granted.insert(e.code);
        }
    }
    return granted;
}

}  // namespace velstra
