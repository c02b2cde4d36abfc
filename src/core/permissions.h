#pragma once
// The 22 permission codes and the menu entries they open.

#include "core/db_session.h"

#include <QList>
#include <QSet>
#include <QString>

namespace velstra {

struct PermissionEntry {
    QString code;     // "0101"
    QString entry;    // menu entry component, "N1_1"
    QString caption;  // menu caption
};

// In the order the main window checks them: 0101-0108, 0201-0211, 0301, 0302, 0304.
const QList<PermissionEntry>& permissionEntries();

// True when the operator holds a row for the code.
bool hasPermission(DbSession& dm, const QString& operatorCode, const QString& permissionCode);

// The codes the operator holds, checked one statement per code in the order above.
QSet<QString> grantedPermissions(DbSession& dm, const QString& operatorCode);

}  // namespace velstra
