/*
 * Drives a login without an operator. The environment variable decides whether runProgram uses
 * StreamMessages instead of message boxes. startScriptedLogin queues a one-shot task that reads
 * two lines from standard input and types them into the login screen's fields, found by object
 * name. It then calls the same handlers that Enter and 登录 would. Whether the main window is
 * visible afterwards is the only sign of success read here.
 */
#include "app/scripted_run_ui.h"

#include "app/login_screen.h"
#include "app/main_window_screen.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

namespace velstra {

// Only the exact value "1" turns a scripted run on.
bool scriptedLoginRequested() { return qEnvironmentVariable("VELSTRA_SCRIPTED_LOGIN") == "1"; }

void StreamMessages::show(QWidget*, const QString& text, const QString& caption, MessageIcon) {
    QTextStream(stderr) << "message [" << caption << "]: " << text << Qt::endl;
}

bool StreamMessages::ask(QWidget* parent, const QString& text, const QString& caption,
                         MessageIcon icon) {
    show(parent, text, caption, icon);
    // Every question counts as answered No, so a scripted run never confirms anything.
    return false;
}

void startScriptedLogin(LoginScreen& login, MainWindow& mainWindow) {
    // A zero timeout runs the task once the event loop has started. Using login as the context
    // object drops the task if login is gone. Both references point to objects that live in
    // runProgram until exec returns.
    QTimer::singleShot(0, &login, [&login, &mainWindow] {
        QTextStream in(stdin);
        // At the end of input readLine gives a null string, which is then typed as an empty code
        // or password.
        const QString code = in.readLine();
        const QString password = in.readLine();
        auto* codeField = login.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* passwordField = login.findChild<QLineEdit*>(QStringLiteral("Edit3"));
        codeField->setText(code);
        // The code field's Enter handler runs before the password is set, in the same order as
        // keyboard use.
        login.Edit1KeyPressEnter();
        passwordField->setText(password);
        login.Button1Click();
        // runProgram connects loggedIn to MainWindow::FormShow directly, so whatever a successful
        // Button1Click leads to has happened by this line.
        if (!mainWindow.isVisible()) {
            QTextStream(stdout) << "not logged in" << Qt::endl;
            // exit(1) makes app.exec return 1, which runProgram returns.
            QCoreApplication::exit(1);
            return;
        }
        QTextStream(stdout) << "logged in: " << mainWindow.windowTitle() << Qt::endl;
        // The main window's exit entry ends the run. runProgram's leave handler quits the loop
        // with status 0.
        mainWindow.N5Click();
    });
}

}  // namespace velstra
