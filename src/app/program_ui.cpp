#include "app/program_ui.h"

#include "admin/daily_backup_ui.h"
#include "app/connection_screen.h"
#include "app/first_start_ui.h"
#include "core/helpers.h"
#include "core/schema.h"
#include "app/login_screen.h"
#include "app/main_window_screen.h"
#include "app/scripted_run_ui.h"
#include "core/serial_worker.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velstra {

bool DataModuleCreate(ScreenContext& ctx) {
    AppContext& app = ctx.app;
    bool endProgram = false;
    const QString unreadable = app.config.problem();
    if (!unreadable.isEmpty()) {
        // Read as if it were empty; the connection screen will not replace it.
        ctx.say(nullptr, unreadable, QStringLiteral("提示"), MessageIcon::Information);
        endProgram = true;
    } else if (!app.config.exists()) {
        ctx.say(nullptr, QStringLiteral("数据库配置文件不存在，程序无法启动！"),
                QStringLiteral("提示"), MessageIcon::Information);
        endProgram = true;
    }
    ConnectionSettings settings;
    const bool knownDriver = readConnectionSettings(app.config, &settings);
    readWorkstationValues(app.config, settings, &app.session);
    app.dm.close();
    bool connected = false;
    if (knownDriver) {
        // Values the SQL Server driver could not carry are named before anything is sent.
        const QString unpassable =
            settings.engine == Engine::SqlServer ? odbcUnpassableField(settings) : QString();
        if (!unpassable.isEmpty()) {
            ctx.say(nullptr,
                    QStringLiteral("“%1”中的“};”无法传给SQL Server驱动程序（FreeTDS），请修改。")
                        .arg(unpassable),
                    QStringLiteral("提示"), MessageIcon::Information);
        } else {
            try {
                app.dm.open(settings);
                // A file that is no database of this system counts as a failed connection.
                app.dm.checkSchema();
                // A database of this system that lacks a table or column, or may
                // only be read, is named for what it is, not as a wrong
                // configuration; nothing is written to it.
                const QString unusable = databaseUnusableText(app.dm);
                if (!unusable.isEmpty()) {
                    app.dm.close();
                    ctx.say(nullptr, unusable, QStringLiteral("提示"), MessageIcon::Warning);
                    return false;
                }
                connected = true;
            } catch (const TlsError& e) {
                // The encryption layer's refusal is said in words before the usual box.
                app.dm.close();
                ctx.say(nullptr, e.text(), QStringLiteral("提示"), MessageIcon::Warning);
            } catch (const DbError& e) {
                // The cause in words, before the box that leads to the connection
                // screen; with no usable confg.ini that much was said already.
                app.dm.close();
                connected = false;
                if (!endProgram) {
                    ctx.say(nullptr, connectionFailureText(e.text()), QStringLiteral("提示"),
                            MessageIcon::Warning);
                }
            }
        }
    }
    if (!connected) {
        ctx.say(nullptr, QStringLiteral("数据库连接配置不正确，请重新配置！"),
                QStringLiteral("提示"), MessageIcon::Information);
        return false;
    }
    for (const QString& problem : app.passwordSettingProblems()) {
        ctx.say(nullptr, problem, QStringLiteral("提示"), MessageIcon::Warning);
    }
    return !endProgram;
}

void setUpApplication() {
    // No display name: the platform would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("velstra"));
    QApplication::setApplicationVersion(kProgramVersion);
}

int runProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpApplication();

    // The standard buttons and dialogs speak Chinese like the rest of the program,
    // sizes and dates in the file dialog included (they follow the locale).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    const bool scripted = scriptedLoginRequested();
    BoxMessages boxes;
    StreamMessages lines;
    Messages& messages = scripted ? static_cast<Messages&>(lines) : boxes;
    PlatformFileDialogs files;
    DbSession dm;
    AppContext appContext(dm, defaultConfigPath());
    ScreenContext ctx{appContext, messages, files};

    // The login screen is the main form; creating it sets the date-time forms.
    SetLocaleFormats();
    LoginScreen login(ctx);

    // An installed program's first start: the embedded database is offered.
    if (isFirstStart(ctx)) {
        const auto runScreen = [scripted](ConnectionScreen& screen) {
            return scripted || screen.exec() == QDialog::Accepted;
        };
        if (!offerFirstConfiguration(ctx, runScreen)) {
            return scripted ? 1 : 0;
        }
    }

    // The data module: read confg.ini and open the one connection.
    if (!DataModuleCreate(ctx)) {
        if (scripted) {
            return 1;
        }
        ConnectionScreen connection(ctx);
        connection.exec();
        dm.close();
        return 0;
    }

    // The embedded database's copy of the day, on a thread of its own.
    startDailyBackup(ctx);

    MainWindow mainWindow(ctx);
    mainWindow.setLeaveHandler([] { QCoreApplication::quit(); });
    QObject::connect(&login, &LoginScreen::loggedIn, &mainWindow, &MainWindow::FormShow);
    login.show();
    if (scripted) {
        startScriptedLogin(login, mainWindow);
    }
    const int result = app.exec();
    // Receipts still on their way to a printer are finished, and their faults told.
    SerialWorker::waitAllIdle(SerialWorker::kExitWaitMs);
    dm.close();
    return result;
}

}  // namespace velstra
