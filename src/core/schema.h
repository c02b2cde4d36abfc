#pragma once
// Creating a new database: the fifteen tables, their indexes, the sys rows and
// operator 0001. Used by velstra-admin, by the tests, and by the program only on
// its first start, for the embedded database in the user's data folder.

#include "core/db_session.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace velstra {

const QStringList& tableNames();

// The default values of the sys rows of a new database, in login order.
const QList<QPair<QString, QString>>& defaultSettings();

// The statements of the schema for one engine, in order.
QStringList schemaStatements(Engine engine);

// Names of the system's tables that the connected database already has.
QStringList existingTables(DbSession& dm);

// The tables of the schema with their columns, as the engine's schema creates them.
QList<QPair<QString, QStringList>> schemaColumns(Engine engine);

// What keeps the program from working with the connected database, in the
// operator's words: the tables or columns it needs that are missing, or a
// database it may read but not write (with the engine's own text in brackets).
// Empty when it can work. Nothing in the database is changed.
QString databaseUnusableText(DbSession& dm);

struct InitOptions {
    bool replaceExisting = false;             // drop the tables that exist first
    QString adminName = QStringLiteral("系统管理员");
    QString adminPassword = QStringLiteral("7391");
    bool grantAdminEveryPermission = true;    // operator 0001 starts with all 22 codes
};

// Creates the schema and its first rows. Throws DbError, also when tables exist
// and replaceExisting is false.
void initDatabase(DbSession& dm, const InitOptions& options);

// Empties every table and writes the first rows again (tests use it between cases).
void resetDatabase(DbSession& dm, const InitOptions& options);

}  // namespace velstra
