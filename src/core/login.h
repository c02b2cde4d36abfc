#pragma once
// Operator login: the server time, the operator lookup and the login record.

#include "core/db_session.h"
#include "core/session_values.h"

#include <QDateTime>

namespace velstra {

// The login password field takes at most this many characters; a password
// longer than that could never be typed in again.
inline constexpr int kPasswordMaxLength = 6;

// False when the password holds a character the login field cannot take in:
// a Tab or another control character (Tab moves on, Enter logs in), or an
// emoji or other picture symbol, which a password field gives no way to type.
bool typableInPasswordField(const QString& password);

// The database server's current date-time ("select getdate() as dt").
QDateTime serverTime(DbSession& dm);

// What login reads before the operator types: the server's date-time, and the
// shared settings into the session values, together in one round trip where
// the engine can.
QDateTime serverTimeAndSettings(DbSession& dm, SessionValues& session);

struct OperatorRow {
    bool found = false;
    QString name;
    QString password;
};

// Looks up an operator by code (blanks around the code removed).
OperatorRow lookupOperator(DbSession& dm, const QString& code);

// A successful login: one history row and the logged-in flag, in one transaction.
void recordLogin(DbSession& dm, const QDateTime& when, const QString& code, const QString& name);

// Leaving the main window clears the logged-in flag.
void recordLogout(DbSession& dm, const QString& code);

}  // namespace velstra
