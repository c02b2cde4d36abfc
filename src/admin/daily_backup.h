#pragma once
// The embedded database's daily copy. A shop on the embedded database has its
// whole business in one file; the program copies it once a day, at its first
// start of that day, on a thread of its own, and keeps the newest copies.
//
// The program rather than a system timer takes it: a till is often switched
// off at night, when a timer would find nothing to do, and only the program
// knows which file its confg.ini names. The copy is SQLite's online backup of
// one committed moment; a till writing meanwhile waits at most as long as
// reading the file takes, and never longer than its usual lock wait.

#include <QDate>
#include <QString>
#include <QStringList>

namespace velstra {

constexpr int kDailyBackupsKept = 14;

// Where the copies of a database file go: the folder confg.ini names in
// [DataBaseConfig] BackupFolder (a relative one beside the database), or the
// folder "backup" beside the database.
QString dailyBackupFolder(const QString& databaseFile, const QString& configuredFolder);

// The copy of a day: <folder>/<database file's name without suffix>-yyyyMMdd.db.
QString dailyBackupPath(const QString& folder, const QString& databaseFile, const QDate& day);

// Takes the day's copy unless it is there already, then removes the copies of
// this database beyond the newest `keep`. Returns the copy written, or an empty
// text when the day's copy was there. Throws DbError; a failed copy leaves no
// file that looks like one.
QString takeDailyBackup(const QString& databaseFile, const QString& folder, const QDate& today,
                        int keep = kDailyBackupsKept);

// The copies of this database in the folder, oldest first.
QStringList dailyBackups(const QString& folder, const QString& databaseFile);

}  // namespace velstra
