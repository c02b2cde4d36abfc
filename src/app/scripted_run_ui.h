#pragma once
// A scripted run, for automation such as the test of the installed package: with
// VELSTRA_SCRIPTED_LOGIN=1 in the environment the program writes its messages to
// standard error instead of showing boxes, keeps the connection screen of a first
// start as offered, reads an operator code and a password from standard input (one
// line each), types them into the login screen and presses 登录. The password is
// checked as in every login: only after a successful one does it print
// "logged in: " and the main window's caption on standard output, leave the
// program as 退出 does and end with status 0; otherwise it ends with status 1.

#include "ui/messages_ui.h"

namespace velstra {

class MainWindow;
class LoginScreen;

bool scriptedLoginRequested();

// Messages as lines on standard error; every question is answered No.
class StreamMessages : public Messages {
public:
    void show(QWidget* parent, const QString& text, const QString& caption,
              MessageIcon icon) override;
    bool ask(QWidget* parent, const QString& text, const QString& caption,
             MessageIcon icon) override;
};

// Runs the login from standard input once the event loop has started.
void startScriptedLogin(LoginScreen& login, MainWindow& mainWindow);

}  // namespace velstra
