/*
 * Reads the workstation's settings from confg.ini through IniFile: the initial passwords for new
 * operators and cards, the database connection in two forms, and the values kept in the sys and
 * sms sections. All connection keys come from the DataBaseConfig section. readConnectionSettings
 * also turns the Driver key into an engine and makes a SQLite file name absolute, while
 * readConnectionFields and writeConnectionFields move the raw texts that the connection screen
 * edits.
 */
#include "app/app_context.h"

#include "app/config_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velstra {

QString AppContext::initialOperatorPassword() const {
    const QString v = config.read(QStringLiteral("sys"), QStringLiteral("InitialPassword"));
    // An empty or missing InitialPassword key falls back to kDefaultInitialPassword; the card
    // password below falls back the same way.
    return v.isEmpty() ? kDefaultInitialPassword : v;
}

QString AppContext::initialCardPassword() const {
    const QString v = config.read(QStringLiteral("sys"), QStringLiteral("CardPassword"));
    return v.isEmpty() ? kDefaultCardPassword : v;
}

bool readConnectionSettings(const IniFile& ini, ConnectionSettings* settings) {
    const QString section = QStringLiteral("DataBaseConfig");
    // When engineFromDriverKey does not accept the Driver value, the function returns false at
    // once and no other field of settings is filled.
    if (!engineFromDriverKey(ini.read(section, QStringLiteral("Driver")), &settings->engine)) {
        return false;
    }
    settings->userId = ini.read(section, QStringLiteral("UserID"));
    settings->password = ini.read(section, QStringLiteral("PassWord"));
    settings->dataSource = ini.read(section, QStringLiteral("DataSource"));
    settings->databaseName = ini.read(section, QStringLiteral("DatabaseName"));
    settings->port = ini.read(section, QStringLiteral("port"));
    if (settings->engine == Engine::SQLite) {
        // Only the SQLite file name is resolved; server engines keep DatabaseName as written.
        settings->databaseName = resolveDatabasePath(ini, settings->databaseName);
    }
    return true;
}

void readWorkstationValues(const IniFile& ini, const ConnectionSettings& settings,
                           SessionValues* session) {
    session->dm = ini.read(QStringLiteral("sys"), QStringLiteral("dm"));
    session->dyj = ini.read(QStringLiteral("sys"), QStringLiteral("dyj"));
    session->bqdyj = ini.read(QStringLiteral("sys"), QStringLiteral("bqdyj"));
    session->dxzh = ini.read(QStringLiteral("sms"), QStringLiteral("dxzh"));
    session->dxmm = ini.read(QStringLiteral("sms"), QStringLiteral("dxmm"));
    // Kept as the file holds it, without the SQLite path resolution that readConnectionSettings
    // applies.
    session->DatabaseName = ini.read(QStringLiteral("DataBaseConfig"), QStringLiteral("DatabaseName"));
    Q_UNUSED(settings);
}

QString defaultConfigPath() {
    return locateConfigFile(QCoreApplication::applicationDirPath(), userConfigFolder());
}

QString resolveDatabasePath(const IniFile& ini, const QString& databaseName) {
    if (databaseName.isEmpty() || QFileInfo(databaseName).isAbsolute()) {
        return databaseName;
    }
    // A relative name is taken from the folder holding confg.ini, not from the working folder:
    // with the file at dir/confg.ini, data.db becomes dir/data.db.
    return QFileInfo(ini.path()).absoluteDir().filePath(databaseName);
}

}  // namespace velstra

namespace velstra {

ConnectionFields readConnectionFields(const IniFile& ini) {
    const QString s = QStringLiteral("DataBaseConfig");
    ConnectionFields f;
    f.user = ini.read(s, QStringLiteral("UserID"));
    f.password = ini.read(s, QStringLiteral("PassWord"));
    f.server = ini.read(s, QStringLiteral("DataSource"));
    f.database = ini.read(s, QStringLiteral("DatabaseName"));
    f.port = ini.read(s, QStringLiteral("port"));
    return f;
}

bool writeConnectionFields(IniFile& ini, const ConnectionFields& f) {
    const QString s = QStringLiteral("DataBaseConfig");
    // The && chain stops at the first failing write: keys before it keep their new values, keys
    // after it their old ones.
    return ini.write(s, QStringLiteral("DataSource"), f.server) &&
           ini.write(s, QStringLiteral("DataBaseName"), f.database) &&
           ini.write(s, QStringLiteral("UserID"), f.user) &&
           ini.write(s, QStringLiteral("password"), f.password) &&
           ini.write(s, QStringLiteral("port"), f.port);
}

}  // namespace velstra
