#pragma once

#include "ui/screen_dialog_ui.h"

class QLineEdit;
class QPushButton;

namespace velstra {

// Own password change: the logged-in operator replaces his login password.
class PasswordChangeScreen : public ScreenDialog {
    Q_OBJECT
public:
    PasswordChangeScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    void clearFields();

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
};

}  // namespace velstra
