/*
 * Implements the verify, copy and backup subcommands of velstra-admin. Each one parses its own
 * options after dropping the subcommand word, reads connection settings from one or two confg.ini
 * files, opens DbSession objects and hands the work to checkBooks, copyDatabase or
 * backupSqliteDatabase. A DbError becomes a "velstra-admin:" line on stderr and one of the shared
 * exit codes. Only copy installs an InterruptFlag, so that Ctrl-C or SIGTERM is polled through
 * CopyOptions::cancelled instead of ending the process in the middle of a write.
 */
#include "admin/admin_commands.h"

#include "core/app_context.h"
#include "admin/books_check.h"
#include "admin/db_backup.h"
#include "admin/db_copy.h"
#include "core/helpers.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <signal.h>
#include <unistd.h>

namespace velstra {

namespace {

// Returns kAdminFailed so callers can write "return fail(...)". Where another code is wanted, as
// with the interrupt in copy, the return value is ignored.
int fail(const QString& text) {
    QTextStream(stderr) << "velstra-admin: " << text << Qt::endl;
    return kAdminFailed;
}

// Where a connection goes, for messages: never the password.
QString describe(const ConnectionSettings& s) {
    // An embedded database is named by its file alone. A server database is "name on host", and an
    // empty dataSource is printed as localhost.
    if (s.engine == Engine::SQLite) {
        return QStringLiteral("sqlite (%1)").arg(s.databaseName);
    }
    return QStringLiteral("%1 (%2 on %3)")
        .arg(engineName(s.engine), s.databaseName,
             s.dataSource.isEmpty() ? QStringLiteral("localhost") : s.dataSource);
}

// Reads the connection of a confg.ini; false with a message on stderr.
bool connectionOf(const QString& path, ConnectionSettings* settings) {
    // The path is made absolute, so a relative --config is reported as the file that was actually
    // looked for.
    const QString configPath = QFileInfo(path).absoluteFilePath();
    IniFile ini(configPath);
    if (!ini.exists()) {
        fail(QStringLiteral("no configuration file: ") + configPath);
        return false;
    }
    if (!readConnectionSettings(ini, settings)) {
        fail(QStringLiteral("unknown Driver in ") + configPath);
        return false;
    }
    return true;
}

// Its default value is defaultConfigPath(), so --config may be left out for verify and backup.
QCommandLineOption configOption() {
    return QCommandLineOption(QStringLiteral("config"),
                              QStringLiteral("confg.ini to take the connection from."),
                              QStringLiteral("path"), defaultConfigPath());
}

// Parses the subcommand's options; false with a message on stderr.
bool parse(QCommandLineParser& parser, const QStringList& arguments, const QString& usage) {
    parser.addHelpOption();
    // The arguments are the program name, the subcommand and then the options. Removing index 1
    // leaves the program name first, which parse() skips. For example,
    // ["velstra-admin","verify","--json"] becomes ["velstra-admin","--json"].
    QStringList rest = arguments;
    if (rest.size() > 1) {
        rest.removeAt(1);  // the subcommand
    }
    // No subcommand takes positional arguments, so any leftover word is an error.
    if (!parser.parse(rest) || !parser.positionalArguments().isEmpty()) {
        // The parser's errorText is empty when the only problem is a positional argument, so then
        // the usage is printed alone.
        fail(parser.errorText().isEmpty() ? QStringLiteral("usage: ") + usage
                                          : parser.errorText() + QStringLiteral("; usage: ") + usage);
        return false;
    }
    // After printing help this still returns true. Each caller checks for help again and returns
    // kAdminOk before it reads any configuration.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << "usage: " << usage << "\n\n" << parser.helpText() << Qt::flush;
    }
    return true;
}

// The \r progress lines are written only to a terminal, so that stderr redirected to a file is not
// filled with them.
bool onTerminal() { return isatty(fileno(stderr)) != 0; }

// A volatile sig_atomic_t is the type a signal handler may portably write. The handler stores
// nothing else.
volatile std::sig_atomic_t g_interrupted = 0;

void noteInterrupt(int) { g_interrupted = 1; }

// While alive, Ctrl-C and SIGTERM only raise a flag, which the work checks at
// points where it can stop cleanly; the previous handlers come back afterwards.
class InterruptFlag {
public:
    // The flag is cleared, so an interrupt noted during an earlier InterruptFlag does not cancel
    // this run. SA_RESTART makes system calls interrupted by the signal resume instead of failing
    // with EINTR.
    InterruptFlag() {
        g_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }
    // Restores the handlers saved by the constructor, so a signal after the copy acts as it did
    // before it.
    ~InterruptFlag() {
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
    }
    // A copy would restore the saved handlers a second time when it is destroyed.
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    bool raised() const { return g_interrupted != 0; }

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

}  // namespace

int runVerifyCommand(const QStringList& arguments) {
    const QString usage = QStringLiteral("velstra-admin verify [--config PATH] [--json]");
    QCommandLineParser parser;
    const QCommandLineOption config = configOption();
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    parser.addOption(config);
    parser.addOption(json);
    if (!parse(parser, arguments, usage)) {
        return kAdminFailed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        return kAdminOk;
    }
    ConnectionSettings settings;
    if (!connectionOf(parser.value(config), &settings)) {
        return kAdminFailed;
    }
    // Each subcommand opens its session under its own connection name.
    DbSession dm(QStringLiteral("velstra-admin-verify"));
    BooksReport report;
    try {
        dm.open(settings);
        report = checkBooks(dm);
    } catch (const DbError& e) {
        return fail(e.text());
    }
    QTextStream out(stdout);
    if (parser.isSet(json)) {
        out << QString::fromUtf8(booksJson(report));
    } else {
        out << "books of " << describe(settings) << ":\n" << booksSummaryText(report);
    }
    out.flush();
    // The report is printed either way. Books that do not hold give kAdminFaults, and a read that
    // could not run gives kAdminFailed (above).
    return report.holds() ? kAdminOk : kAdminFaults;
}

int runCopyCommand(const QStringList& arguments,
                   const std::function<void(const CopyProgress&)>& watch) {
    const QString usage = QStringLiteral("velstra-admin copy --from A.ini --to B.ini");
    QCommandLineParser parser;
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("confg.ini of the database to copy."),
                                  QStringLiteral("path"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("confg.ini of the new database to fill."),
                                QStringLiteral("path"));
    parser.addOption(from);
    parser.addOption(to);
    if (!parse(parser, arguments, usage)) {
        return kAdminFailed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        return kAdminOk;
    }
    // Neither --from nor --to has a default value, so both must be given.
    if (!parser.isSet(from) || !parser.isSet(to)) {
        return fail(QStringLiteral("usage: ") + usage);
    }
    ConnectionSettings sourceSettings;
    ConnectionSettings targetSettings;
    if (!connectionOf(parser.value(from), &sourceSettings) ||
        !connectionOf(parser.value(to), &targetSettings)) {
        return kAdminFailed;
    }
    // From here on an interruption leaves the target as a failure does.
    const InterruptFlag interrupt;
    // A new embedded database starts as an empty file.
    bool createdFile = false;
    // The file is created only when the name is non-empty and no file exists there. createdFile
    // makes sure that a failure removes only a file made here and never an existing target.
    if (targetSettings.engine == Engine::SQLite && !targetSettings.databaseName.isEmpty() &&
        !QFileInfo::exists(targetSettings.databaseName)) {
        QFile create(targetSettings.databaseName);
        if (!create.open(QIODevice::WriteOnly)) {
            return fail(QStringLiteral("cannot create ") + targetSettings.databaseName);
        }
        createdFile = true;
    }

    const bool terminal = onTerminal();
    QTextStream err(stderr);
    CopyOptions options;
    // The lambda captures err, terminal and watch by reference. That holds because copyDatabase
    // calls it only while this function runs. When copied reaches total, a newline ends that
    // table's progress line so the next table starts a fresh one. watch is called even when stderr
    // is not a terminal.
    options.progress = [&](const CopyProgress& p) {
        if (terminal) {
            err << "\r" << p.table << ": " << p.copied << " / " << p.total << " rows   ";
            if (p.copied == p.total) {
                err << "\n";
            }
            err.flush();
        }
        if (watch) {
            watch(p);
        }
    };
    // copyDatabase polls this and stops at a point where it can throw CopyCancelled.
    options.cancelled = [&] { return interrupt.raised(); };
    DbSession source(QStringLiteral("velstra-admin-source"));
    DbSession target(QStringLiteral("velstra-admin-target"));
    QList<TableTotals> totals;
    try {
        source.open(sourceSettings);
        target.open(targetSettings);
        // An interrupt while the sessions are opening stops the command before any row is copied.
        // The exception is taken by the same handler as a database error.
        if (interrupt.raised()) {
            throw CopyCancelled();
        }
        totals = copyDatabase(source, target, options);
    } catch (const DbError& e) {
        // Ends a progress line that was left half-written by \r before the error message is
        // printed.
        if (terminal) {
            err << "\n";
        }
        // The target is closed before its file is removed, so the session no longer holds the file
        // open.
        target.close();
        if (createdFile) {
            QFile::remove(targetSettings.databaseName);
        }
        // A cancellation exits with kAdminInterrupted (130), and every other error exits with
        // kAdminFailed.
        if (dynamic_cast<const CopyCancelled*>(&e) != nullptr) {
            fail(QStringLiteral("interrupted, nothing copied"));
            return kAdminInterrupted;
        }
        return fail(QStringLiteral("nothing copied: ") + e.text());
    }

    QTextStream out(stdout);
    bool same = true;
    qint64 rows = 0;
    // same stays true only if every table agrees, and rows adds up the target's rows. For example,
    // tables with 3 and 5 target rows print "2 tables, 8 rows".
    for (const TableTotals& t : totals) {
        same = same && t.same;
        rows += t.targetRows;
        out << (t.same ? "  same  " : "  DIFFERS  ") << t.table << ": rows " << t.sourceRows
            << " -> " << t.targetRows;
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            // Shown to the ten-thousandth every amount holds, without the binary
            // noise of the engines' sums; the check itself compares the sums.
            out << ", sum(" << t.columns[i] << ") " << Money::fromStored(t.sourceSums[i]).text()
                << " -> " << Money::fromStored(t.targetSums[i]).text();
        }
        out << "\n";
    }
    out << "velstra-admin: copied " << describe(sourceSettings) << " to "
        << describe(targetSettings) << ": " << totals.size() << " tables, " << rows << " rows, "
        << (same ? "row counts and sums agree" : "THE TWO DIFFER") << Qt::endl;
    // The copy is kept even when it differs; only the exit code reports it.
    return same ? kAdminOk : kAdminFaults;
}

int runBackupCommand(const QStringList& arguments) {
    const QString usage =
        QStringLiteral("velstra-admin backup --to FILE [--config PATH] [--replace]");
    QCommandLineParser parser;
    const QCommandLineOption config = configOption();
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The backup file to write."),
                                QStringLiteral("file"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Overwrite an existing backup file."));
    parser.addOption(config);
    parser.addOption(to);
    parser.addOption(replace);
    if (!parse(parser, arguments, usage)) {
        return kAdminFailed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        return kAdminOk;
    }
    // Unlike --config, --to has no default value.
    if (!parser.isSet(to)) {
        return fail(QStringLiteral("usage: ") + usage);
    }
    ConnectionSettings settings;
    if (!connectionOf(parser.value(config), &settings)) {
        return kAdminFailed;
    }
    // For a server database nothing is opened. The command prints a recipe for the server's own
    // tool and fails. The PostgreSQL recipe defaults the host to localhost and the port to 5432,
    // and any other engine gets a BACKUP DATABASE statement with the disk path left as "...".
    if (settings.engine != Engine::SQLite) {
        // The server's own tool backs up a server database; the password is not shown.
        QString recipe = settings.engine == Engine::PostgreSQL
                             ? QStringLiteral("pg_dump -Fc -h %1 -p %2 -U %3 -f %4 %5")
                                   .arg(settings.dataSource.isEmpty() ? QStringLiteral("localhost")
                                                                      : settings.dataSource,
                                        settings.port.isEmpty() ? QStringLiteral("5432")
                                                                : settings.port,
                                        settings.userId, parser.value(to), settings.databaseName)
                             : QStringLiteral("BACKUP DATABASE %1 TO DISK = N'...'")
                                   .arg(settings.databaseName);
        return fail(QStringLiteral("backup copies the embedded database only; for %1 use the "
                                   "server's tool, e.g.\n  %2")
                        .arg(engineName(settings.engine), recipe));
    }
    DbSession dm(QStringLiteral("velstra-admin-backup"));
    try {
        dm.open(settings);
        // Whether an existing file may be overwritten is decided inside backupSqliteDatabase from
        // the --replace flag.
        backupSqliteDatabase(dm, parser.value(to), parser.isSet(replace));
    } catch (const DbError& e) {
        return fail(e.text());
    }
    // The absolute path is printed so the message names the backup file wherever the command was
    // run from.
    QTextStream(stdout) << "velstra-admin: backed up " << describe(settings) << " to "
                        << QFileInfo(parser.value(to)).absoluteFilePath() << Qt::endl;
    return kAdminOk;
}

}  // namespace velstra
