/*
 * Starts the day's copy of the embedded database when the program starts. The file, the backup
 * folder and the date are worked out on the calling thread, and the copy itself is posted to a
 * named SerialWorker. The second callback shows a DbError's text to the operator as a warning;
 * without one it says nothing.
 */
#include "admin/daily_backup_ui.h"

#include "admin/daily_backup.h"
#include "core/serial_worker.h"
#include "ui/screen_context_ui.h"

#include <QFileInfo>
#include <memory>

namespace velstra {

void startDailyBackup(ScreenContext& ctx) {
    DbSession& dm = ctx.app.dm;
    // A closed session also ends here, since there is no file name to copy.
    if (dm.engine() != Engine::SQLite || !dm.isOpen()) {
        return;  // a server database is backed up by its server's own tools
    }
    // Constructed on the first call and reused by every later one.
    static SerialWorker worker(QStringLiteral("daily-backup"));
    const QString file = QFileInfo(dm.database().databaseName()).absoluteFilePath();
    const QString folder =
        dailyBackupFolder(file, ctx.app.config.read(QStringLiteral("DataBaseConfig"),
                                                     QStringLiteral("BackupFolder")));
    // The date is fixed now from the program's clock, so the copy is named for the day the program
    // started, however late the worker runs it.
    const QDate today = ctx.app.clock.now().date();
    // Shared by both callbacks: the work writes the text of a caught DbError, the reply reads it.
    // Other exceptions are not caught here.
    auto failure = std::make_shared<QString>();
    worker.post(
        [file, folder, today, failure] {
            try {
                takeDailyBackup(file, folder, today);
            } catch (const DbError& e) {
                *failure = e.text();
            }
        },
        [&ctx, failure] {
            if (!failure->isEmpty()) {
                ctx.say(nullptr,
                        QStringLiteral("今天的数据库自动备份没有成功，营业不受影响，请告诉管理员：%1")
                            .arg(*failure),
                        QStringLiteral("提示"), MessageIcon::Warning);
            }
        });
}

}  // namespace velstra
