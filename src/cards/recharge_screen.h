#pragma once

#include "ui/screen_dialog_ui.h"
#include "cards/card_issue.h"

#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace velstra {

class MoneyEdit;

// Card recharge: a card looked up, a recharge amount and a bonus put on it.
class RechargeScreen : public ScreenDialog {
    Q_OBJECT
public:
    RechargeScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPressEnter();
    void AmountChange();
    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    // Card entry: the card fields empty, the number open for a card.
    void enterCardState();
    void showCard(const CardRecord& card);

    QLineEdit* Edit1;
    QGroupBox* GroupBox2;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit8;
    QLineEdit* Edit9;
    QLineEdit* Edit10;
    QLineEdit* Edit11;
    QGroupBox* GroupBox3;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    MoneyEdit* cze;
    MoneyEdit* zse;
    QPushButton* Button1;
    QPushButton* Button2;

    // The card shown, as it was looked up.
    std::optional<CardRecord> m_card;
};

}  // namespace velstra
