#pragma once

#include "ui/screen_dialog_ui.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace velstra {

// Payment password change: a card's password replaced after the old one is typed.
class PaymentPasswordScreen : public ScreenDialog {
    Q_OBJECT
public:
    PaymentPasswordScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPressEnter();
    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    bool isAdministrator() const;

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    QGroupBox* GroupBox2;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;
    QPushButton* Button2;

    // The card looked up and its password as read then.
    QString m_number;
    QString m_password;
};

}  // namespace velstra
