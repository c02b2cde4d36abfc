#pragma once
// What one run of the program shares: the database session, the session values,
// the clock and this workstation's confg.ini.

#include "core/clock.h"
#include "core/config_file.h"
#include "core/db_session.h"
#include "core/session_values.h"

#include <memory>

namespace velstra {

inline const QString kApplicationTitle = QStringLiteral("Velstra会员营销管理系统");
inline const QString kProgramVersion = QStringLiteral("6.0.0.6");

// Defaults of the built-in passwords, kept in confg.ini section sys.
inline const QString kDefaultInitialPassword = QStringLiteral("7391");
inline const QString kDefaultCardPassword = QStringLiteral("580247");

struct AppContext {
    AppContext(DbSession& dmRef, QString configPath) : dm(dmRef), config(std::move(configPath)) {}
    ~AppContext();

    DbSession& dm;
    IniFile config;
    SessionValues session;
    Clock clock;

    // The session the reports and lists read through. On PostgreSQL, when
    // confg.ini names [DataBaseConfig] ReportDataSource (and ReportPort), a
    // session of its own that prefers a standby, so that a long report never
    // weighs on the server the tills write to; it is opened at the first report.
    // Otherwise, or when that server cannot be reached, the till's own session.
    DbSession& reportDm();

    // Password of a new operator and of operator 0001 after data initialisation:
    // InitialPassword of confg.ini when an operator can type it, else the default.
    QString initialOperatorPassword() const;
    // Payment password of a newly issued card: CardPassword of confg.ini when it
    // fits the card's password field, else the default.
    QString initialCardPassword() const;
    // One line for each of InitialPassword and CardPassword that is set but cannot
    // be typed into its password field (the default is used instead); empty when
    // both fit.
    QStringList passwordSettingProblems() const;

private:
    std::unique_ptr<DbSession> m_reports;
    bool m_reportsTried = false;
};

// Whether an operator can type this password into the system's password fields
// (login, password change, card password): 1 to 6 characters, all of them
// typable there (typableInPasswordField).
bool isTypablePassword(const QString& password);

// Reads the DataBaseConfig keys. Returns false when the Driver key names no engine.
bool readConnectionSettings(const IniFile& ini, ConnectionSettings* settings);

// Reads the workstation keys (dm, dyj, bqdyj, dxzh, dxmm) and the database name
// into the session values.
void readWorkstationValues(const IniFile& ini, const ConnectionSettings& settings,
                           SessionValues* session);

// The path of confg.ini in use: beside the executable when it is there, else the
// user's own (config_location.h). A relative SQLite database name is made absolute
// against the folder of confg.ini.
QString defaultConfigPath();
QString resolveDatabasePath(const IniFile& ini, const QString& databaseName);

}  // namespace velstra

namespace velstra {

// The connection keys as the connection screen shows and saves them.
struct ConnectionFields {
    QString server;    // DataSource
    QString database;  // DataBaseName
    QString user;      // UserID
    QString password;  // password
    QString port;      // port
    QString driver;    // Driver as the file holds it; empty: not written
};

ConnectionFields readConnectionFields(const IniFile& ini);
// Writes DataSource, DataBaseName, UserID, password and port as typed, and Driver
// when it is given, all at once: either every key is written or none.
bool writeConnectionFields(IniFile& ini, const ConnectionFields& fields);

// The caption of the first field whose value confg.ini cannot hold (a character
// outside GBK), or the empty text when every value can be saved.
QString unsavableConnectionField(const ConnectionFields& fields);

}  // namespace velstra
