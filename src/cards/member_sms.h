#pragma once
// Member SMS: a text the operator typed, sent to the member's phone through
// the SMS gateway, and the log of the texts the gateway accepted.

#include "core/db_session.h"
#include "devices/sms_gateway.h"

#include <QDateTime>
#include <QString>

namespace velstra {

struct MemberSms {
    QString number;  // card
    QString phone;
    QString text;    // sent exactly as typed
    QString operatorCode;
};

// The SendMessages call for it, with the account uid / pwd.
SoapRequest memberSmsRequest(const MemberSms& sms, const QString& uid, const QString& pwd);

// The gateway took the message: its reply has four characters or more.
inline bool memberSmsAccepted(const QString& reply) { return reply.size() >= 4; }

// Adds the sent message to the log (shengrtix).
void logMemberSms(DbSession& dm, const MemberSms& sms, const QDateTime& when);

}  // namespace velstra
