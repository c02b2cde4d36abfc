// velstra-admin: prepares a database for the member-card program, checks its
// books, copies it to another engine and backs it up.
//
//   velstra-admin init-db [--config PATH] [--force] [--if-absent] [--admin-password TEXT]
//   velstra-admin verify [--config PATH] [--json]
//   velstra-admin copy --from A.ini --to B.ini
//   velstra-admin backup --to FILE [--config PATH] [--replace]
//
// The connection is the one of confg.ini (beside this executable unless --config
// names another file). For the embedded engine a missing database file is created.

#include "admin/admin_commands.h"
#include "core/app_context.h"
#include "core/login.h"
#include "core/schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

using namespace velstra;

namespace {

// Returns the exit status, so each error path in main can be a single return fail(...).
int fail(const QString& text) {
    QTextStream(stderr) << "velstra-admin: " << text << Qt::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velstra-admin"));

    const QStringList arguments = QCoreApplication::arguments();
    // With no command, value(1) is empty and falls through to the init-db parser, whose usage
    // check rejects it.
    const QString command = arguments.value(1);
    // verify, copy and backup are dispatched before the parser is built, and each parses the full
    // argument list itself. Only init-db reaches the parser below.
    if (command == QLatin1String("verify")) {
        return runVerifyCommand(arguments);
    }
    if (command == QLatin1String("copy")) {
        return runCopyCommand(arguments);
    }
    if (command == QLatin1String("backup")) {
        return runBackupCommand(arguments);
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prepares the member-card database. Also: verify, copy, backup (each with --help)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("init-db"));
    // When --config is absent, its value falls back to defaultConfigPath().
    QCommandLineOption configOption(QStringLiteral("config"),
                                    QStringLiteral("confg.ini to take the connection from."),
                                    QStringLiteral("path"), defaultConfigPath());
    QCommandLineOption forceOption(QStringLiteral("force"),
                                   QStringLiteral("Drop the tables that exist and create them anew."));
    QCommandLineOption passwordOption(
        QStringLiteral("admin-password"),
        QStringLiteral("Password of operator 0001 (default: InitialPassword of confg.ini, else 7391)."),
        QStringLiteral("text"));
    parser.addOption(configOption);
    parser.addOption(forceOption);
    QCommandLineOption ifAbsentOption(
        QStringLiteral("if-absent"),
        QStringLiteral("Do nothing when the database already holds every table."));
    parser.addOption(passwordOption);
    parser.addOption(ifAbsentOption);
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // Exactly one positional word, init-db, is accepted. A bare call or an extra word exits with 1
    // and the usage line.
    if (args.size() != 1 || args.first() != QLatin1String("init-db")) {
        return fail(QStringLiteral("usage: velstra-admin init-db [--config PATH] [--force]"));
    }

    // The path is made absolute so that the error messages below name the full file.
    const QString configPath = QFileInfo(parser.value(configOption)).absoluteFilePath();
    IniFile ini(configPath);
    if (!ini.exists()) {
        return fail(QStringLiteral("no configuration file: ") + configPath);
    }
    ConnectionSettings settings;
    // A false return means the Driver value is not one readConnectionSettings knows.
    if (!readConnectionSettings(ini, &settings)) {
        return fail(QStringLiteral("unknown Driver in ") + configPath);
    }
    InitOptions options;
    options.replaceExisting = parser.isSet(forceOption);
    const QString configured = ini.read(QStringLiteral("sys"), QStringLiteral("InitialPassword"));
    // The command line comes first, then [sys] InitialPassword, then the built-in default. For
    // example, with no option and an empty key, kDefaultInitialPassword is used.
    options.adminPassword = parser.isSet(passwordOption) ? parser.value(passwordOption)
                            : configured.isEmpty()        ? kDefaultInitialPassword
                                                          : configured;
    // Operator 0001 must be able to type the password into the login field.
    if (!isTypablePassword(options.adminPassword)) {
        // The message names the source the password came from, so the operator knows whether to
        // change the option or the ini key.
        return fail(QStringLiteral("the password of operator 0001 (%1) must be 1 to %2 characters "
                                   "without control characters, as the login field takes it")
                        .arg(parser.isSet(passwordOption) ? QStringLiteral("--admin-password")
                                                          : QStringLiteral("[sys] InitialPassword"))
                        .arg(kPasswordMaxLength));
    }
    // Only for the embedded engine with a named file that does not yet exist is an empty file
    // created before connecting. An existing file is left untouched, and an empty name skips this
    // step.
    if (settings.engine == Engine::SQLite && !settings.databaseName.isEmpty() &&
        !QFileInfo::exists(settings.databaseName)) {
        QFile create(settings.databaseName);
        if (!create.open(QIODevice::WriteOnly)) {
            return fail(QStringLiteral("cannot create ") + settings.databaseName);
        }
    }

    DbSession dm(QStringLiteral("velstra-admin"));
    try {
        dm.open(settings);
        // --if-absent returns 0 without changes only when the table count matches tableNames(). If
        // any table is missing, the database is initialised with the options, --force included.
        if (parser.isSet(ifAbsentOption) &&
            existingTables(dm).size() == tableNames().size()) {
            QTextStream(stdout) << "velstra-admin: the database already holds the tables"
                                << Qt::endl;
            return 0;
        }
        initDatabase(dm, options);
    } catch (const DbError& e) {
        return fail(e.text());
    }
    // This is reached only after initDatabase returns, so a run stopped by --if-absent prints its
    // own message instead.
    QTextStream(stdout) << "velstra-admin: created the database on " << engineName(settings.engine)
                        << " (" << settings.databaseName << ")" << Qt::endl;
    return 0;
}
