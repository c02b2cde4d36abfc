/*
 * Reads and writes the connection, workstation and password keys of confg.ini through IniFile, and
 * opens a separate session for reports when one is first asked for. Every value is read from the
 * file again at each call, so a change on disk is seen at the next call. reportDm tries the report
 * server only once per AppContext. After a declined or failed try, it returns the till session dm
 * for the rest of the run. The password getters use the built-in defaults whenever the configured
 * text is empty or cannot be typed.
 */
#include "core/app_context.h"

#include "core/config_location.h"
#include "core/login.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velstra {

// An empty value or one longer than kPasswordMaxLength is refused before any character is looked
// at; only then is each character checked.
bool isTypablePassword(const QString& password) {
    if (password.isEmpty() || password.size() > kPasswordMaxLength) {
        return false;
    }
    return typableInPasswordField(password);
}

namespace {

// Pairs a [sys] key with the default that replaces it when the configured value is unusable.
struct PasswordSetting {
    const char* key;
    const QString* fallback;
};

const PasswordSetting kInitialPassword{"InitialPassword", &kDefaultInitialPassword};
const PasswordSetting kCardPassword{"CardPassword", &kDefaultCardPassword};

QString configuredPassword(const IniFile& config, const PasswordSetting& setting) {
    return config.read(QStringLiteral("sys"), QString::fromLatin1(setting.key));
}

QString usablePassword(const IniFile& config, const PasswordSetting& setting) {
    const QString v = configuredPassword(config, setting);
    // An unset key reads as empty, which isTypablePassword refuses, so a missing key and an
    // untypable one both give the default.
    return isTypablePassword(v) ? v : *setting.fallback;
}

}  // namespace

AppContext::~AppContext() = default;

// A report session that is open is reused. m_reportsTried makes the configuration read and the
// connection attempt happen once, so every later call after a failure just returns dm.
DbSession& AppContext::reportDm() {
    if (m_reports && m_reports->isOpen()) {
        return *m_reports;
    }
    if (m_reportsTried) {
        return dm;
    }
    m_reportsTried = true;
    const QString section = QStringLiteral("DataBaseConfig");
    const QString servers = config.read(section, QStringLiteral("ReportDataSource")).trimmed();
    ConnectionSettings settings;
    // No ReportDataSource, a Driver naming no engine, or an engine other than PostgreSQL keeps the
    // reports on dm, and the one try is still spent.
    if (servers.isEmpty() || !readConnectionSettings(config, &settings) ||
        settings.engine != Engine::PostgreSQL) {
        return dm;
    }
    // Database, user, password and TLS files stay those of the till's connection; only the server
    // list and, when it is set, the port are replaced.
    settings.dataSource = servers;
    const QString port = config.read(section, QStringLiteral("ReportPort")).trimmed();
    if (!port.isEmpty()) {
        settings.port = port;
    }
    // Of several servers the standby; one server is taken as it is.
    settings.targetSessionAttrs = QStringLiteral("prefer-standby");
    // The session is built in a local owner, so m_reports is set only after open succeeds; on
    // DbError the unique_ptr frees the unopened session.
    auto reports = std::make_unique<DbSession>(QStringLiteral("velstra-reports"));
    try {
        reports->open(settings);
    } catch (const DbError&) {
        return dm;  // the reports read from the tills' server as before
    }
    m_reports = std::move(reports);
    return *m_reports;
}

QString AppContext::initialOperatorPassword() const {
    return usablePassword(config, kInitialPassword);
}

QString AppContext::initialCardPassword() const { return usablePassword(config, kCardPassword); }

// Empty values are skipped: an unset key silently takes its default and is not a problem. Each
// message names the key, the length limit and the default used instead.
QStringList AppContext::passwordSettingProblems() const {
    QStringList problems;
    for (const PasswordSetting& setting : {kInitialPassword, kCardPassword}) {
        const QString v = configuredPassword(config, setting);
        if (!v.isEmpty() && !isTypablePassword(v)) {
            problems << QStringLiteral("配置文件 [sys] %1 的口令无法在口令框中输入（须为1至%2个字符），已改用默认口令%3。")
                            .arg(QString::fromLatin1(setting.key))
                            .arg(kPasswordMaxLength)
                            .arg(*setting.fallback);
        }
    }
    return problems;
}

// Returns false having set nothing but possibly engine. Relative certificate paths, and the
// database name only for SQLite, are resolved against the folder of confg.ini; empty ones stay
// empty.
bool readConnectionSettings(const IniFile& ini, ConnectionSettings* settings) {
    const QString section = QStringLiteral("DataBaseConfig");
    if (!engineFromDriverKey(ini.read(section, QStringLiteral("Driver")), &settings->engine)) {
        return false;
    }
    settings->userId = ini.read(section, QStringLiteral("UserID"));
    settings->password = ini.read(section, QStringLiteral("PassWord"));
    settings->dataSource = ini.read(section, QStringLiteral("DataSource"));
    settings->databaseName = ini.read(section, QStringLiteral("DatabaseName"));
    settings->port = ini.read(section, QStringLiteral("port"));
    settings->sslMode = ini.read(section, QStringLiteral("SSLMode"));
    // Certificate files named relative to confg.ini's folder, like the SQLite file.
    settings->sslRootCert = resolveDatabasePath(ini, ini.read(section, QStringLiteral("SSLRootCert")));
    settings->sslCert = resolveDatabasePath(ini, ini.read(section, QStringLiteral("SSLCert")));
    settings->sslKey = resolveDatabasePath(ini, ini.read(section, QStringLiteral("SSLKey")));
    if (settings->engine == Engine::SQLite) {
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
    session->DatabaseName = ini.read(QStringLiteral("DataBaseConfig"), QStringLiteral("DatabaseName"));
    Q_UNUSED(settings);
}

QString defaultConfigPath() {
    return locateConfigFile(QCoreApplication::applicationDirPath(), userConfigFolder());
}

// With confg.ini at /opt/v/confg.ini, "data/m.db" becomes /opt/v/data/m.db, while "/srv/m.db" and
// the empty text come back unchanged.
QString resolveDatabasePath(const IniFile& ini, const QString& databaseName) {
    if (databaseName.isEmpty() || QFileInfo(databaseName).isAbsolute()) {
        return databaseName;
    }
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
    f.driver = ini.read(s, QStringLiteral("Driver"));
    return f;
}

// Driver is written only when non-empty, so the file keeps its own value otherwise. All entries go
// through one IniFile::write, which refuses the whole set if any value is outside GBK.
bool writeConnectionFields(IniFile& ini, const ConnectionFields& f) {
    const QString s = QStringLiteral("DataBaseConfig");
    QList<IniEntry> entries;
    if (!f.driver.isEmpty()) {
        entries.append({s, QStringLiteral("Driver"), f.driver});
    }
    entries.append({{s, QStringLiteral("DataSource"), f.server},
                    {s, QStringLiteral("DataBaseName"), f.database},
                    {s, QStringLiteral("UserID"), f.user},
                    {s, QStringLiteral("password"), f.password},
                    {s, QStringLiteral("port"), f.port}});
    return ini.write(entries);
}

// Fields are checked in screen order and the first failing caption is returned; the driver field
// is not checked.
QString unsavableConnectionField(const ConnectionFields& f) {
    const std::pair<const QString*, const char*> fields[] = {
        {&f.server, "服务器名"}, {&f.database, "数据库名"}, {&f.user, "用户名"},
        {&f.password, "密码"},   {&f.port, "端口"},
    };
    for (const auto& [value, caption] : fields) {
        if (!fitsGbk(*value)) {
            return QString::fromUtf8(caption);
        }
    }
    return QString();
}

}  // namespace velstra
