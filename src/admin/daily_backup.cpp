/*
 * Names, lists and takes the once-a-day copies of one embedded database file. All three share one
 * naming rule, the database's stem, a dash, eight date digits and ".db", so the newest copies can
 * be told apart by name alone. takeDailyBackup writes today's copy through backupSqliteFile only
 * when its path is absent, then trims the oldest matching copies down to `keep`, whether or not it
 * wrote one.
 */
#include "admin/daily_backup.h"

#include "admin/db_backup.h"
#include "core/db_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velstra {

namespace {

// completeBaseName drops only the last suffix: "shop.v2.db" gives "shop.v2", so its copies are
// named "shop.v2-yyyyMMdd.db".
QString stemOf(const QString& databaseFile) { return QFileInfo(databaseFile).completeBaseName(); }

}  // namespace

QString dailyBackupFolder(const QString& databaseFile, const QString& configuredFolder) {
    // A relative or blank folder is taken against the database's own directory; an absolute one is
    // used as it is. With /data/shop.db, a blank setting gives /data/backup and " ../bk " gives
    // /bk once cleanPath folds the "..".
    const QDir beside = QFileInfo(databaseFile).absoluteDir();
    const QString folder = configuredFolder.trimmed();
    return QDir::cleanPath(beside.absoluteFilePath(folder.isEmpty() ? QStringLiteral("backup") : folder));
}

QString dailyBackupPath(const QString& folder, const QString& databaseFile, const QDate& day) {
    return QDir(folder).filePath(QStringLiteral("%1-%2.db")
                                     .arg(stemOf(databaseFile), day.toString(QStringLiteral("yyyyMMdd"))));
}

QStringList dailyBackups(const QString& folder, const QString& databaseFile) {
    // The stem is escaped so dots in it match only dots, and exactly eight digits must follow the
    // dash, so other databases' copies and the hidden ".partial" files are not listed.
    const QRegularExpression name(QStringLiteral("^%1-\\d{8}\\.db$")
                                      .arg(QRegularExpression::escape(stemOf(databaseFile))));
    QStringList copies;
    // Sorting by name is sorting by date, since matching names differ only in the yyyyMMdd part.
    for (const QString& file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (name.match(file).hasMatch()) {
            copies << QDir(folder).filePath(file);
        }
    }
    return copies;  // the date in the name sorts them oldest first
}

QString takeDailyBackup(const QString& databaseFile, const QString& folder, const QDate& today,
                        int keep) {
    const QString path = dailyBackupPath(folder, databaseFile, today);
    QString written;
    // A second start on the same day finds the file and writes nothing, but the trimming below
    // still runs.
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(folder)) {
            throw DbError(QStringLiteral("无法建立备份文件夹：%1").arg(folder));
        }
        // Another workstation on the same file may take the day's copy at the
        // same moment: each writes its own partial file and renames it whole.
        backupSqliteFile(databaseFile, path, /*replace=*/true);
        written = path;
    }
    QStringList copies = dailyBackups(folder, databaseFile);
    // With 15 copies and keep 14, only the first, oldest entry is removed; takeFirst shrinks the
    // list even when the remove fails, so the loop ends.
    while (copies.size() > keep) {
        QFile::remove(copies.takeFirst());
    }
    return written;
}

}  // namespace velstra
