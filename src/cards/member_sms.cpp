/*
 * Builds the gateway's SendMessages request from a member text, and separately writes a text to
 * the shengrtix log. The two are independent calls, so a text is logged only when the caller
 * chooses to log it.
 */
#include "cards/member_sms.h"

namespace velstra {

SoapRequest memberSmsRequest(const MemberSms& sms, const QString& uid, const QString& pwd) {
    return Service1Soap::SendMessages(uid, pwd, sms.phone, sms.text, QString());
}

void logMemberSms(DbSession& dm, const MemberSms& sms, const QDateTime& when) {
    // Uses the session's primary statement, so any SQL and bindings left on it are replaced here.
    Statement& q = dm.primary;
    q.setSql(QStringLiteral(
        "insert into shengrtix (bianh,beiz,caozyuandma,sj) values (:a1,:a2,:a3,:a4)"));
    q.bindText(QStringLiteral("a1"), sms.number);
    q.bindText(QStringLiteral("a2"), sms.text);
    q.bindText(QStringLiteral("a3"), sms.operatorCode);
    q.bindDateTime(QStringLiteral("a4"), when);
    q.exec();
}

}  // namespace velstra
