#pragma once

#include "ui/screen_dialog_ui.h"

class QLineEdit;

namespace velstra {

class TillScreen;

// Payment password check: asks at the till for the payment password of the card
// typed there and, when it is right, shows the member on the till.
class PaymentPasswordCheckDialog : public ScreenDialog {
    Q_OBJECT
public:
    PaymentPasswordCheckDialog(ScreenContext& ctx, TillScreen* till);

    void Edit1KeyPress();

protected:
    void FormShow() override;

private:
    TillScreen* m_till;
    QLineEdit* Edit1;
};

}  // namespace velstra
