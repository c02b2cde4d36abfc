#pragma once
// Operator administration: the operator list, adding and deleting operators,
// saving an operator's permission codes and changing one's own password.

#include "core/db_session.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velstra {

// The system administrator: never deleted, recreated by data initialisation.
inline const QString kAdministratorCode = QStringLiteral("0001");
inline const QString kAdministratorName = QStringLiteral("系统管理员");

struct OperatorListRow {
    QString code;
    QString name;
};

// Every operator, in the order the database returns them.
QList<OperatorListRow> loadOperators(DbSession& dm);

enum class OperatorAdd { Added, Duplicate };

// Adds an operator with the initial password and the logged-in flag off. Refused
// when the code or the name is already taken.
OperatorAdd addOperator(DbSession& dm, const QString& code, const QString& name,
                        const QString& initialPassword);

enum class OperatorDelete { Deleted, Administrator, Missing };

// Deletes an operator and his permission rows together.
OperatorDelete deleteOperator(DbSession& dm, const QString& code);

// The permission codes in the order their rows are written on saving.
const QStringList& permissionSaveOrder();

enum class PermissionSave { Saved, OperatorMissing };

// Replaces the operator's permission rows by one row per granted code, all or
// nothing. Refused when the operator no longer exists, so that no rows are left
// behind for a later operator who gets the same code.
PermissionSave savePermissions(DbSession& dm, const QString& operatorCode,
                               const QSet<QString>& granted);

enum class PasswordChange { Changed, TooLong, Untypable, OperatorMissing };

// Sets the operator's login password. A password longer than the login field
// takes, or holding what cannot be typed there (typableInPasswordField), is
// refused: its owner could never log in again.
PasswordChange changePassword(DbSession& dm, const QString& operatorCode, const QString& password);

}  // namespace velstra
