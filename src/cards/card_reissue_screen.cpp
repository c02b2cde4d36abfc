/*
 * Runs a reissue in two steps. Enter in the old number field looks the card up with findCard,
 * shows its details read-only, stores the number in m_oldNumber and locks that field. Enter in the
 * new number field passes m_oldNumber and the new number to reissueCard and reports the result.
 * resetFields empties every field and m_oldNumber, so each reissue starts with a fresh lookup;
 * FormShow calls it, and so does every result reissueCard returns.
 */
#include "cards/card_reissue_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/card_issue.h"
#include "cards/card_reissue.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velstra {

CardReissueScreen::CardReissueScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_kbb"));
    setWindowTitle(QStringLiteral("卡补办"));

    // Puts a caption in column 0 and the field in column 1 of the given row; the label gets the
    // field's parent.
    auto captioned = [](QGridLayout* grid, int row, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, field->parentWidget());
        setCaption(label, field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    auto lineEdit = [](QWidget* parent, const char* name) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };

    Edit1 = lineEdit(this, "Edit1");
    makeDigitsOnly(Edit1, kCardNumberMaxLength);
    auto* oldRow = new QGridLayout;
    captioned(oldRow, 0, QStringLiteral("原卡号"), Edit1);

    GroupBox2 = new QGroupBox(QStringLiteral("卡信息"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* cardGrid = new QGridLayout(GroupBox2);
    int row = 0;
    // Each tuple holds the address of a member pointer, so this one loop creates, names, locks and
    // lays out the six detail fields in rows 0 to 5.
    for (auto [field, name, caption] :
         {std::tuple{&Edit2, "Edit2", QStringLiteral("姓名")},
          std::tuple{&Edit3, "Edit3", QStringLiteral("单位")},
          std::tuple{&Edit4, "Edit4", QStringLiteral("地址")},
          std::tuple{&Edit5, "Edit5", QStringLiteral("电话")},
          std::tuple{&Edit6, "Edit6", QStringLiteral("卡余额")},
          std::tuple{&Edit7, "Edit7", QStringLiteral("开卡日期")}}) {
        *field = lineEdit(GroupBox2, name);
        (*field)->setReadOnly(true);
        captioned(cardGrid, row++, caption, *field);
    }

    Edit8 = lineEdit(this, "Edit8");
    makeDigitsOnly(Edit8, kCardNumberMaxLength);
    auto* newRow = new QGridLayout;
    captioned(newRow, 0, QStringLiteral("新卡号"), Edit8);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(oldRow);
    layout->addWidget(GroupBox2);
    layout->addLayout(newRow);

    connect(Edit1, &QLineEdit::returnPressed, this, &CardReissueScreen::Edit1KeyPressEnter);
    connect(Edit8, &QLineEdit::returnPressed, this, &CardReissueScreen::Edit8KeyPressEnter);
    ownsEnter(Edit1);
    ownsEnter(Edit8);
    setCardNumberFields({Edit1, Edit8});
    fixSizeAtLeast(this, 380);
}

void CardReissueScreen::FormShow() { resetFields(); }

void CardReissueScreen::resetFields() {
    m_oldNumber.clear();
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8}) {
        edit->clear();
    }
    // Edit1 is enabled again here, since a successful lookup disables it.
    Edit1->setEnabled(true);
    Edit1->setFocus();
}

void CardReissueScreen::Edit1KeyPressEnter() {
    Edit1->setText(padCardNumber(Edit1->text()));
    const QString number = Edit1->text();
    std::optional<CardRecord> card;
    if (!runAction([&] { card = findCard(m_ctx.app.dm, number); })) {
        return;
    }
    // On a failed lookup m_oldNumber stays empty, so Enter in the new number field is refused
    // until a card is found.
    if (!card) {
        say(QStringLiteral("无原卡信息"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    // m_oldNumber is set only after a card is found, and it is the number later passed to
    // reissueCard.
    m_oldNumber = number;
    Edit2->setText(card->name);
    Edit3->setText(card->unit);
    Edit4->setText(card->address);
    Edit5->setText(card->phone);
    Edit6->setText(card->balance.text());
    // An invalid opening date shows as an empty field.
    Edit7->setText(card->openedOn.isValid() ? dateToText(card->openedOn.date()) : QString());
    Edit8->setFocus();
    // Focus moves to Edit8 before Edit1 is disabled, and the old number stays fixed until
    // resetFields.
    Edit1->setEnabled(false);
}

void CardReissueScreen::Edit8KeyPressEnter() {
    Edit8->setText(padCardNumber(Edit8->text()));
    const QString newNumber = Edit8->text();
    // Without an old card there is nothing to move.
    if (m_oldNumber.isEmpty()) {
        say(QStringLiteral("无原卡信息"));
        Edit8->clear();
        Edit1->setFocus();
        return;
    }
    CardMove result = CardMove::Moved;
    // A failure writes nothing: the screen stays as it is to try again.
    if (!runAction([&] { result = reissueCard(m_ctx.app.dm, m_oldNumber, newNumber); })) {
        return;
    }
    // Every result, including a taken new number, ends in resetFields, so the old card must be
    // looked up again to retry.
    switch (result) {
        case CardMove::NewTaken:
            say(QStringLiteral("新卡已发行"));
            break;
        case CardMove::OldNotFound:
            // Moved or removed on another workstation since it was looked up.
            say(QStringLiteral("无原卡信息"));
            break;
        case CardMove::Moved:
            say(QStringLiteral("补办完毕"));
            break;
    }
    resetFields();
}

}  // namespace velstra
