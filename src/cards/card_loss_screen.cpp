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

TForm_kgs::TForm_kgs(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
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

    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_kgs::Edit1KeyPressEnter);
    ownsEnter(Edit1);
    setCardNumberFields({Edit1});
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void TForm_kgs::FormShow() {
    Edit1->clear();
    Edit1->setFocus();
}

QString TForm_kgs::targetState() const { return kLostCard; }

QString TForm_kgs::doneText(const QString& number) const {
    return number + QStringLiteral("号卡挂失完毕");
}

void TForm_kgs::Edit1KeyPressEnter() {
    Edit1->setText(padCardNumber(Edit1->text()));
    const QString number = Edit1->text();
    CardStateChange result = CardStateChange::Changed;
    if (!runAction([&] { result = setCardState(m_ctx.app.dm, number, targetState()); })) {
        return;
    }
    if (result == CardStateChange::NotIssued) {
        say(QStringLiteral("此卡未发行"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    say(doneText(number));
}

TForm_kjg::TForm_kjg(ScreenContext& ctx, QWidget* parent) : TForm_kgs(ctx, parent) {
    setObjectName(QStringLiteral("TForm_kjg"));
    setWindowTitle(QStringLiteral("卡解挂"));
}

QString TForm_kjg::targetState() const { return kNormalCard; }

QString TForm_kjg::doneText(const QString& number) const {
    return number + QStringLiteral("号卡解挂完毕");
}

}  // namespace velstra
