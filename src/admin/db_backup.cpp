/*
 * Copies a SQLite database into a file with SQLite's online backup. Both public entry points
 * obtain a source handle, either the session's own or a fresh read-only connection, and then go
 * through backupInto. That writes a hidden, uniquely named partial file beside the target and
 * removes it on any failure. Only after writeBackup has copied every page and SQLite's quick check
 * has passed is the partial file renamed over the target.
 */
#include "admin/db_backup.h"

#include "core/db_engines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QUuid>
#include <cstdio>
#include <sqlite3.h>

namespace velstra {

namespace {

// Closes the file's connection however the backup ends.
struct Destination {
    sqlite3* db = nullptr;
    // sqlite3_close accepts a null handle, and a failed open still yields one that must be closed,
    // so every path out closes it.
    ~Destination() { sqlite3_close(db); }
};

QString sqliteText(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

void writeBackup(sqlite3* source, const QString& path) {
    Destination dest;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &dest.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The message is read from the handle before the destructor closes it.
        throw DbError(QStringLiteral("无法创建备份文件 %1：%2").arg(path, sqliteText(dest.db)));
    }
    sqlite3_backup* backup = sqlite3_backup_init(dest.db, "main", source, "main");
    if (!backup) {
        throw DbError(sqliteText(dest.db));
    }
    // All pages in one step: the copy is read under one read lock, so it is one
    // moment of the database. A writer holding the lock just then makes it wait.
    int rc = SQLITE_OK;
    // Up to 200 tries 50 ms apart, about 10 seconds of retrying on top of any busy timeout set on
    // the source; a step of -1 asks for every remaining page at once.
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            break;
        }
        sqlite3_sleep(50);
    }
    // Called on every outcome to release the backup object; success is judged by the last step's
    // code, and only SQLITE_DONE counts.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        throw DbError(QStringLiteral("备份失败：") + QString::fromUtf8(sqlite3_errstr(rc)));
    }
    sqlite3_stmt* check = nullptr;
    QString verdict;
    // A sound file gives one row reading "ok". A prepare or step failure leaves the verdict empty,
    // so it too is refused.
    if (sqlite3_prepare_v2(dest.db, "pragma quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    }
    sqlite3_finalize(check);
    if (verdict != QLatin1String("ok")) {
        throw DbError(QStringLiteral("备份文件检查未通过：") + verdict);
    }
}

void backupInto(sqlite3* source, const QString& path, bool replace) {
    const QFileInfo target(path);
    // An existing target refused here is the only check made; with replace, the rename below
    // overwrites it.
    if (target.exists() && !replace) {
        throw DbError(QStringLiteral("备份文件已存在：%1").arg(target.absoluteFilePath()));
    }
    // The leading dot and the 128-bit id keep two writers of the same target apart, e.g.
    // ".shop-yyyyMMdd.db.<32 hex digits>.partial". It lies in the target's own folder, so the
    // rename stays within one file system.
    const QString partial = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.partial")
            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    // Any exception, not only DbError, removes the partial file before it is passed on.
    try {
        writeBackup(source, partial);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    // rename() replaces an older backup in one step: there is always a whole file.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(partial);
        throw DbError(QStringLiteral("无法写入备份文件：%1").arg(target.absoluteFilePath()));
    }
}

}  // namespace

void backupSqliteDatabase(DbSession& dm, const QString& path, bool replace) {
    // A session on another engine is treated like a missing handle and gets the same refusal.
    sqlite3* source = dm.engine() == Engine::SQLite ? sqliteHandle(dm) : nullptr;
    if (!source) {
        throw DbError(QStringLiteral("联机备份只用于嵌入式数据库（SQLite）"));
    }
    backupInto(source, path, replace);
}

void backupSqliteFile(const QString& databaseFile, const QString& path, bool replace,
                      int busyTimeoutMs) {
    Destination source;  // closed however the copy ends
    // A missing path or a directory fails before opening, and the read-only flag keeps
    // sqlite3_open_v2 from creating a file.
    if (!QFileInfo(databaseFile).isFile() ||
        sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &source.db,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        throw DbError(QStringLiteral("无法打开数据库文件 %1").arg(databaseFile));
    }
    // Each backup step on this connection waits up to this long for a writer's lock before
    // reporting busy.
    sqlite3_busy_timeout(source.db, busyTimeoutMs);
    backupInto(source.db, path, replace);
}

}  // namespace velstra
