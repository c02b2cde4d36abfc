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
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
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
    if (!QDir().mkpath(userDataFolder()) ||
        !writeFile(configPath, firstConfigContent(databasePath, QSysInfo::machineHostName()))) {
        ctx.say(nullptr, QStringLiteral("配置文件无法写入：") + configPath, QStringLiteral("提示"),
                MessageIcon::Error);
        return false;
    }
    ConnectionScreen screen(ctx);
    if (!runScreen(screen)) {
        QFile::remove(configPath);
        return false;
    }
    if (!createEmbeddedDatabase(ctx)) {
        QFile::remove(configPath);
        return false;
    }
    return true;
}

}  // namespace velstra
