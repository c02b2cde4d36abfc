#include "app/first_start_ui.h"

#include "core/config_location.h"
#include "app/connection_screen.h"
#include "core/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

namespace velstra {

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        return false;
    }
    // It will hold the database password once the operator names a server.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The folders of path (a folder) and above it that do not exist yet, deepest first.
QStringList missingFolders(const QString& path) {
    QStringList missing;
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(folder)) {
        missing << folder;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return missing;
}

// Removes the folders the offer made, where they are still empty.
void removeFolders(const QStringList& made) {
    for (const QString& folder : made) {
        QDir().rmdir(folder);
    }
}

// Creates the embedded database named by confg.ini when its file does not exist
// (or is empty). False, with the reason told, when it cannot be made.
bool createEmbeddedDatabase(ScreenContext& ctx) {
    ConnectionSettings settings;
    if (!readConnectionSettings(ctx.app.config, &settings) || settings.engine != Engine::SQLite ||
        settings.databaseName.isEmpty()) {
        return true;  // another engine: its database is the server's business
    }
    const QFileInfo file(settings.databaseName);
    if (file.exists() && file.size() > 0) {
        return true;
    }
    const QString path = file.absoluteFilePath();
    QFile empty(path);
    if (!QDir().mkpath(file.absolutePath()) || !empty.open(QIODevice::WriteOnly)) {
        ctx.say(nullptr, QStringLiteral("数据库文件无法创建：") + QDir::toNativeSeparators(path),
                QStringLiteral("提示"), MessageIcon::Error);
        return false;
    }
    empty.close();
    DbSession creator(QStringLiteral("first-start"));
    InitOptions options;
    options.adminPassword = ctx.app.initialOperatorPassword();
    bool created = false;
    ctx.runAction(nullptr, [&] {
        creator.open(settings);
        initDatabase(creator, options);
        created = true;
    });
    creator.close();
    if (!created) {
        QFile::remove(path);
        return false;
    }
    ctx.say(nullptr,
            QStringLiteral("已新建本机数据库：%1\n请以操作员0001和初始口令登录，"
                           "登录后在“系统设置 → 口令修改”中修改口令。")
                .arg(QDir::toNativeSeparators(path)),
            QStringLiteral("提示"), MessageIcon::Information);
    return true;
}

}  // namespace

bool isFirstStart(const ScreenContext& ctx) {
    return !ctx.app.config.exists() && isUserConfigFile(ctx.app.config.path());
}

bool offerFirstConfiguration(ScreenContext& ctx,
                             const std::function<bool(ConnectionScreen&)>& runScreen) {
    const QString configPath = ctx.app.config.path();
    const QString databasePath = QDir(userDataFolder()).filePath(QStringLiteral("velstra.db"));
    // What the offer makes it takes away again when the operator cancels.
    const QStringList made =
        missingFolders(userDataFolder()) + missingFolders(QFileInfo(configPath).absolutePath());
    const auto undo = [&] {
        QFile::remove(configPath);
        removeFolders(made);
    };
    if (!QDir().mkpath(userDataFolder()) ||
        !writeFile(configPath, firstConfigContent(databasePath, QSysInfo::machineHostName()))) {
        undo();
        ctx.say(nullptr, QStringLiteral("配置文件无法写入：") + configPath, QStringLiteral("提示"),
                MessageIcon::Error);
        return false;
    }
    ConnectionScreen screen(ctx);
    if (!runScreen(screen)) {
        undo();
        return false;
    }
    if (!createEmbeddedDatabase(ctx)) {
        undo();
        return false;
    }
    return true;
}

}  // namespace velstra
