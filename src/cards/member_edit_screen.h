#pragma once

#include "ui/screen_dialog_ui.h"

#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velstra {

class MemberRegisterScreen;
class UpDownEdit;

// Member details edit: the name, unit, address, phone and birthday of the
// member selected in the register.
class MemberEditScreen : public ScreenDialog {
    Q_OBJECT
public:
    MemberEditScreen(ScreenContext& ctx, MemberRegisterScreen* memberRegister, QWidget* parent = nullptr);

    void Button1Click();

protected:
    void FormShow() override;

private:
    MemberRegisterScreen* m_register;
    QString m_number;  // the card being edited
    std::pair<QString, QString> m_offered;  // the birthday's month and day as offered

    QLineEdit* Edit1;
    QComboBox* dw;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    UpDownEdit* Edit5;
    UpDownEdit* Edit6;
    QPushButton* Button1;
};

}  // namespace velstra
