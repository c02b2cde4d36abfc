#pragma once

#include "ui/screen_dialog_ui.h"

class QPushButton;

namespace velstra {

class MoneyEdit;
class TForm_skxf;

// Self-service amount: a free amount added to the till's basket as a line of its own.
class TForm_zzje : public ScreenDialog {
    Q_OBJECT
public:
    TForm_zzje(ScreenContext& ctx, TForm_skxf* till);

    void Button1Click();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm_skxf* m_till;
    MoneyEdit* zzje;
    QPushButton* Button1;
};

}  // namespace velstra
