#pragma once

#include "ui/screen_dialog_ui.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velstra {

// Operator login: the first window of every run; closing it ends the program.
class LoginScreen : public ScreenDialog {
    Q_OBJECT
public:
    LoginScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPressEnter();
    void Edit3Click();
    void Edit3KeyPressEnter();
    void Button1Click();

signals:
    // A login succeeded: the main window is to be shown.
    void loggedIn();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Lookup { Found, Missing, Failed };
    // Pads the code, looks it up and fills the session values.
    Lookup lookupOperator();
    // Aligns the clock and reads the shared settings; says so in words and returns
    // false when they cannot be read.
    bool readSessionSettings();

    bool m_settingsRead = false;

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;
};

}  // namespace velstra
