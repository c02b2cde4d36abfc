#pragma once

#include "ui/screen_dialog_ui.h"

class QGroupBox;
class QLineEdit;

namespace velstra {

// Loss report: a card number blocked, so that the till refuses it.
class CardLossScreen : public ScreenDialog {
    Q_OBJECT
public:
    CardLossScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPressEnter();

protected:
    void FormShow() override;

    // The state this screen gives a card, and what the operator is told after it.
    virtual QString targetState() const;
    virtual QString doneText(const QString& number) const;

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
};

// Unlock: a blocked card made usable again.
class CardUnlockScreen : public CardLossScreen {
    Q_OBJECT
public:
    CardUnlockScreen(ScreenContext& ctx, QWidget* parent = nullptr);

protected:
    QString targetState() const override;
    QString doneText(const QString& number) const override;
};

}  // namespace velstra
