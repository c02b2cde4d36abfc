#pragma once

#include "ui/screen_dialog_ui.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velstra {

class MoneyEdit;

// Card issue: a new card number, the member's details and the opening deposit.
class CardIssueScreen : public ScreenDialog {
    Q_OBJECT
public:
    CardIssueScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPressEnter();
    void dwChange();
    void Button1Click();

protected:
    void FormShow() override;

private:
    // Card entry: only the card number can be typed.
    void enterCardState();
    // Member entry: the number is fixed, the member's details can be typed.
    void enterMemberState();
    void clearFields();
    // Back to card entry with every field empty.
    void resetToCardEntry();

    QGroupBox* GroupBox2;
    QLineEdit* Edit1;
    QGroupBox* GroupBox1;
    QLineEdit* Edit2;
    QComboBox* dw;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    MoneyEdit* fkje;
    MoneyEdit* fkzs;
    QPushButton* Button1;
    QLabel* Label1;
};

}  // namespace velstra
