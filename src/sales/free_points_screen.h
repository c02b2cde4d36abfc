#pragma once

#include "ui/screen_dialog_ui.h"

class QLineEdit;
class QPushButton;

namespace velstra {

// Free points: looks a card up and adds points to it outside any sale.
class FreePointsScreen : public ScreenDialog {
    Q_OBJECT
public:
    FreePointsScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPress();  // Enter in the card number
    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    void reset();

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8;
    QLineEdit* Edit9;
    QLineEdit* Edit10;
    QLineEdit* Edit11;
    QPushButton* Button1;
    QPushButton* Button2;
};

}  // namespace velstra
