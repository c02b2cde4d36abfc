#pragma once

#include "ui/screen_dialog_ui.h"

class QGroupBox;
class QLineEdit;

namespace velstra {

// Card reissue: a member moved from the old card to a new card number.
class CardReissueScreen : public ScreenDialog {
    Q_OBJECT
public:
    CardReissueScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Edit1KeyPressEnter();
    void Edit8KeyPressEnter();

protected:
    void FormShow() override;

private:
    // Every field empty, the old card number open for a card.
    void resetFields();

    QLineEdit* Edit1;
    QGroupBox* GroupBox2;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8;

    // The old card's number once it was looked up; empty before.
    QString m_oldNumber;
};

}  // namespace velstra
