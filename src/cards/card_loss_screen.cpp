/*
 * These two screens share one flow. The operator types a card number; Enter pads it, writes the
 * screen's target state through setCardState and reports the outcome. CardUnlockScreen keeps the
 * layout, the connection and the Enter handler of CardLossScreen and overrides only targetState
 * and doneText, so the same handler writes kNormalCard where the loss screen writes kLostCard.
 */
#include "cards/card_loss_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/card_issue.h"
#include "cards/card_loss.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velstra {

CardLossScreen::CardLossScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_kgs"));
    setWindowTitle(QStringLiteral("卡挂失"));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    makeDigitsOnly(Edit1, kCardNumberMaxLength);
    auto* label = new QLabel(QStringLiteral("卡号"), GroupBox1);
    setCaption(label, Edit1);
    auto* row = new QHBoxLayout(GroupBox1);
    row->addWidget(label);
    row->addWidget(Edit1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);

    connect(Edit1, &QLineEdit::returnPressed, this, &CardLossScreen::Edit1KeyPressEnter);
    ownsEnter(Edit1);
    setCardNumberFields({Edit1});
    fixSizeAtLeast(this, 320);
}

void CardLossScreen::FormShow() {
    Edit1->clear();
    Edit1->setFocus();
}

// Called from Edit1KeyPressEnter through the virtual, so a subclass changes the written state
// without touching the handler.
QString CardLossScreen::targetState() const { return kLostCard; }

QString CardLossScreen::doneText(const QString& number) const {
    return number + QStringLiteral("号卡挂失完毕");
}

void CardLossScreen::Edit1KeyPressEnter() {
    // The field is rewritten with the padded number before it is read, so the number shown is the
    // one that is updated.
    Edit1->setText(padCardNumber(Edit1->text()));
    const QString number = Edit1->text();
    CardStateChange result = CardStateChange::Changed;
    // When runAction returns false, the handler stops with the padded number left in the field.
    if (!runAction([&] { result = setCardState(m_ctx.app.dm, number, targetState()); })) {
        return;
    }
    // NotIssued comes both for a number that was never issued and for one whose update touched no
    // row; either way the field is emptied for another number.
    if (result == CardStateChange::NotIssued) {
        say(QStringLiteral("此卡未发行"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    say(doneText(number));
}

// Only the object name and the title differ; the base constructor builds the field and connects
// Enter.
CardUnlockScreen::CardUnlockScreen(ScreenContext& ctx, QWidget* parent) : CardLossScreen(ctx, parent) {
    setObjectName(QStringLiteral("TForm_kjg"));
    setWindowTitle(QStringLiteral("卡解挂"));
}

QString CardUnlockScreen::targetState() const { return kNormalCard; }

QString CardUnlockScreen::doneText(const QString& number) const {
    return number + QStringLiteral("号卡解挂完毕");
}

}  // namespace velstra
