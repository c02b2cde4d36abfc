/*
 * Lets an operator add free points to a member card outside any sale. Enter in the card number
 * field looks the card up and fills the read-only card and points fields; then the operator types
 * an amount and confirms, and grantFreePoints writes it. Two states alternate: reset leaves only
 * the card number usable, with the confirm button disabled, and a found card locks the number and
 * enables confirm. So no grant can start without a card that was looked up and is still shown on
 * screen.
 */
#include "sales/free_points_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/card_issue.h"
#include "sales/free_points.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {

// Fields are read-only unless told otherwise, since most only display card data; only the card
// number and the points amount are created editable.
QLineEdit* makeField(const char* name, QWidget* parent, bool readOnly = true) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(readOnly);
    return edit;
}

}  // namespace

FreePointsScreen::FreePointsScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_zyjf"));
    setWindowTitle(QStringLiteral("自由积分"));

    Edit1 = makeField("Edit1", this, false);
    makeDigitsOnly(Edit1, 11);
    Edit2 = makeField("Edit2", this);
    Edit3 = makeField("Edit3", this);
    Edit4 = makeField("Edit4", this);
    Edit5 = makeField("Edit5", this);
    Edit6 = makeField("Edit6", this);
    Edit7 = makeField("Edit7", this);
    Edit8 = makeField("Edit8", this);
    Edit9 = makeField("Edit9", this);
    // Edit8 and Edit9 are the narrow month and day boxes of the birthday row.
    Edit8->setFixedWidth(40);
    Edit9->setFixedWidth(40);
    Edit10 = makeField("Edit10", this);
    Edit11 = makeField("Edit11", this, false);
    makeDigitsOnly(Edit11, 9);
    Button1 = makeButton(QStringLiteral("确定"), "Button1", this);
    Button2 = makeButton(QStringLiteral("取消"), "Button2", this);

    auto labelled = [this](const QString& caption, QLineEdit* field) {
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        return label;
    };

    auto* cardRow = new QHBoxLayout;
    cardRow->addWidget(labelled(QStringLiteral("卡号"), Edit1));
    cardRow->addWidget(Edit1, 1);

    auto* cardBox = new QGroupBox(QStringLiteral("卡基本信息"), this);
    auto* cardGrid = new QGridLayout(cardBox);
    cardGrid->addWidget(labelled(QStringLiteral("姓名"), Edit2), 0, 0);
    cardGrid->addWidget(Edit2, 0, 1);
    cardGrid->addWidget(labelled(QStringLiteral("单位"), Edit3), 0, 2);
    cardGrid->addWidget(Edit3, 0, 3);
    cardGrid->addWidget(labelled(QStringLiteral("地址"), Edit4), 1, 0);
    cardGrid->addWidget(Edit4, 1, 1, 1, 3);
    cardGrid->addWidget(labelled(QStringLiteral("电话"), Edit5), 2, 0);
    cardGrid->addWidget(Edit5, 2, 1);
    cardGrid->addWidget(labelled(QStringLiteral("卡状态"), Edit6), 2, 2);
    cardGrid->addWidget(Edit6, 2, 3);
    cardGrid->addWidget(labelled(QStringLiteral("卡额"), Edit7), 3, 0);
    cardGrid->addWidget(Edit7, 3, 1);
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(Edit8);
    birthday->addWidget(new QLabel(QStringLiteral("月"), this));
    birthday->addWidget(Edit9);
    // The 日 caption is built through labelled so that it is tied to the day field, while 月 is a
    // plain label placed between the two boxes.
    birthday->addWidget(labelled(QStringLiteral("日"), Edit9));
    birthday->addStretch(1);
    cardGrid->addWidget(labelled(QStringLiteral("生日"), Edit8), 3, 2);
    cardGrid->addLayout(birthday, 3, 3);
    cardGrid->setColumnStretch(1, 1);
    cardGrid->setColumnStretch(3, 1);

    auto* pointsBox = new QGroupBox(QStringLiteral("积分信息"), this);
    auto* pointsGrid = new QGridLayout(pointsBox);
    pointsGrid->addWidget(labelled(QStringLiteral("原积分"), Edit10), 0, 0);
    pointsGrid->addWidget(Edit10, 0, 1);
    pointsGrid->addWidget(labelled(QStringLiteral("本次积分"), Edit11), 0, 2);
    pointsGrid->addWidget(Edit11, 0, 3);
    pointsGrid->addLayout(buttonRow({Button1, Button2}), 1, 0, 1, 4);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cardRow);
    layout->addWidget(cardBox);
    layout->addWidget(pointsBox);

    connect(Edit1, &QLineEdit::returnPressed, this, &FreePointsScreen::Edit1KeyPress);
    ownsEnter(Edit1);
    setCardNumberFields({Edit1});
    setMainButton(Button1);
    connect(Button1, &QPushButton::clicked, this, &FreePointsScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &FreePointsScreen::Button2Click);
    // Tab goes from the card number straight to the points amount, skipping the read-only card
    // fields.
    setTabOrder(Edit1, Edit11);
    setTabOrder(Edit11, Button1);
    setTabOrder(Button1, Button2);
    resize(520, sizeHint().height());
}

// Every showing starts from the blank, card-number-only state.
void FreePointsScreen::FormShow() { reset(); }

void FreePointsScreen::Button2Click() { reset(); }

// Keeping Button1 disabled here is what stops a grant being made without a card that has been
// looked up.
void FreePointsScreen::reset() {
    for (QLineEdit* edit :
         {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11}) {
        edit->clear();
    }
    Edit1->setEnabled(true);
    Button1->setEnabled(false);
    Edit1->setFocus();
}

void FreePointsScreen::Edit1KeyPress() {
    // The padded number is written back into the field, so the later grant uses exactly the text
    // that was looked up.
    Edit1->setText(padCardNumber(Edit1->text()));
    std::optional<CardRecord> card;
    // When the lookup cannot run, the typed number stays in place so the operator can press Enter
    // again.
    if (!runAction([&] { card = findCard(m_ctx.app.dm, Edit1->text()); })) {
        return;
    }
    // An unknown card clears the number and leaves Button1 disabled.
    if (!card) {
        say(QStringLiteral("此卡未发行"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    Edit2->setText(card->name);
    Edit3->setText(card->unit);
    Edit4->setText(card->address);
    Edit5->setText(card->phone);
    Edit6->setText(card->state);
    Edit7->setText(card->balance.text());
    Edit8->setText(card->birthMonth());
    Edit9->setText(card->birthDay());
    Edit10->setText(card->points);
    // Locking the card number means the points go to the card whose details are shown; 取消 (reset)
    // is the way to choose another card.
    Edit11->setFocus();
    Button1->setEnabled(true);
    Edit1->setEnabled(false);
}

void FreePointsScreen::Button1Click() {
    // An empty amount is refused before anything is written, and the card stays locked.
    if (Edit11->text().isEmpty()) {
        say(QStringLiteral("没有输入积分值"));
        Edit11->setFocus();
        return;
    }
    // The card number comes from the locked Edit1, so it is the one that was looked up.
    const PointsGrant grant{Edit1->text(), Edit11->text().toLongLong(), m_ctx.app.session.czydm,
                            m_ctx.app.clock.now()};
    GrantResult result;
    bool unconfirmed = false;
    if (!runAction([&] {
            try {
                result = grantFreePoints(m_ctx.app.dm, grant);
            } catch (const CommitOutcomeUnknown&) {
                unconfirmed = true;  // may be recorded: not left one click from a second grant
                throw;
            }
        })) {
        // Any other failure keeps the card and amount on screen for a retry; only an unconfirmed
        // commit clears the form.
        if (unconfirmed) {
            reset();
        }
        return;
    }
    // The card was removed between the lookup and the grant, and nothing was written.
    if (!result.granted) {
        say(QStringLiteral("此卡未发行"));
        reset();
        return;
    }
    // After a grant the form returns to an empty card number, ready for the next card.
    say(QStringLiteral("积分成功"));
    reset();
}

}  // namespace velstra
