#pragma once

#include "ui/screen_dialog_ui.h"

class QPushButton;

namespace velstra {

class MoneyEdit;
class TillScreen;

// Self-service amount: a free amount added to the till's basket as a line of its own.
class SelfServiceAmountDialog : public ScreenDialog {
    Q_OBJECT
public:
    SelfServiceAmountDialog(ScreenContext& ctx, TillScreen* till);

    void Button1Click();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TillScreen* m_till;
    MoneyEdit* zzje;
    QPushButton* Button1;
};

}  // namespace velstra
