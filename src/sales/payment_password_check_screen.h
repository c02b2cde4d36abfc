#pragma once

#include "ui/screen_dialog_ui.h"

class QLineEdit;

namespace velstra {

class TForm_skxf;

// Payment password check: asks at the till for the payment password of the card
// typed there and, when it is right, shows the member on the till.
class TForm_mmyz : public ScreenDialog {
    Q_OBJECT
public:
    TForm_mmyz(ScreenContext& ctx, TForm_skxf* till);

    void Edit1KeyPress();

protected:
    void FormShow() override;

private:
    TForm_skxf* m_till;
    QLineEdit* Edit1;
};

}  // namespace velstra
