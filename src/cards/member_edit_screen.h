#pragma once

#include "ui/screen_dialog_ui.h"

#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velstra {

class TForm_znkxxb;
class UpDownEdit;

// Member details edit: the name, unit, address, phone and birthday of the
// member selected in the register.
class TForm_kxxxg : public ScreenDialog {
    Q_OBJECT
public:
    TForm_kxxxg(ScreenContext& ctx, TForm_znkxxb* memberRegister, QWidget* parent = nullptr);

    void Button1Click();

protected:
    void FormShow() override;

private:
    TForm_znkxxb* m_register;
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
