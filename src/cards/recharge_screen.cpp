/*
 * A dialog for recharging a card. The operator enters a number, the card's details and balance
 * appear read-only, and a recharge amount (cze) and a bonus (zse) are typed while Edit7 previews
 * previous + amount + bonus. Button1 passes a Recharge to rechargeCard, prints a receipt from the
 * card as shown and the balances actually written, and returns to card entry. m_card holds the
 * looked-up card and gates AmountChange and Button1Click. enterCardState clears it and every field
 * except the bonus, which only FormShow and a finished or unconfirmed recharge reset.
 */
#include "cards/recharge_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/recharge.h"
#include "devices/print_backend_ui.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

RechargeScreen::RechargeScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_kcz"));
    setWindowTitle(QStringLiteral("卡充值"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Digits only, up to the card number length; the number is padded on Enter.
    makeDigitsOnly(Edit1, kCardNumberMaxLength);
    auto* cardRow = new QHBoxLayout;
    auto* cardLabel = new QLabel(QStringLiteral("卡号"), this);
    setCaption(cardLabel, Edit1);
    cardRow->addWidget(cardLabel);
    cardRow->addWidget(Edit1, 1);

    auto readOnly = [](QWidget* parent, const char* name) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        return edit;
    };
    // The label is parented to the field's own parent, so it lives in the same group box. The
    // caption goes in the given column and the field one to the right: for example, column 2 puts
    // the label in 2 and the field in 3.
    auto captioned = [](QGridLayout* grid, int row, int column, const QString& caption,
                        QWidget* field) {
        auto* label = new QLabel(caption, field->parentWidget());
        setCaption(label, field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1);
    };

    GroupBox2 = new QGroupBox(QStringLiteral("卡基本信息"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Edit2 = readOnly(GroupBox2, "Edit2");
    Edit3 = readOnly(GroupBox2, "Edit3");
    Edit4 = readOnly(GroupBox2, "Edit4");
    Edit5 = readOnly(GroupBox2, "Edit5");
    Edit8 = readOnly(GroupBox2, "Edit8");
    Edit9 = readOnly(GroupBox2, "Edit9");
    Edit10 = readOnly(GroupBox2, "Edit10");
    Edit11 = readOnly(GroupBox2, "Edit11");
    auto* cardGrid = new QGridLayout(GroupBox2);
    captioned(cardGrid, 0, 0, QStringLiteral("姓名"), Edit2);
    captioned(cardGrid, 0, 2, QStringLiteral("单位"), Edit3);
    captioned(cardGrid, 1, 0, QStringLiteral("地址"), Edit4);
    captioned(cardGrid, 1, 2, QStringLiteral("电话"), Edit5);
    captioned(cardGrid, 2, 0, QStringLiteral("卡状态"), Edit8);
    captioned(cardGrid, 2, 2, QStringLiteral("卡内积分"), Edit9);
    // The birthday month and day share the single grid cell at row 3, column 1. The caption's
    // buddy is the month field, so its shortcut lands there.
    auto* birthday = new QHBoxLayout;
    Edit10->setMaximumWidth(48);
    Edit11->setMaximumWidth(48);
    Edit10->setAccessibleName(QStringLiteral("生日月"));
    Edit11->setAccessibleName(QStringLiteral("生日日"));
    birthday->addWidget(Edit10);
    birthday->addWidget(new QLabel(QStringLiteral("月"), GroupBox2));
    birthday->addWidget(Edit11);
    birthday->addWidget(new QLabel(QStringLiteral("日"), GroupBox2));
    birthday->addStretch();
    auto* birthdayLabel = new QLabel(QStringLiteral("生日"), GroupBox2);
    birthdayLabel->setBuddy(Edit10);
    cardGrid->addWidget(birthdayLabel, 3, 0);
    cardGrid->addLayout(birthday, 3, 1);

    GroupBox3 = new QGroupBox(QStringLiteral("充值信息"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    Edit6 = readOnly(GroupBox3, "Edit6");
    Edit7 = readOnly(GroupBox3, "Edit7");
    cze = new MoneyEdit(GroupBox3);
    cze->setObjectName(QStringLiteral("cze"));
    zse = new MoneyEdit(GroupBox3);
    zse->setObjectName(QStringLiteral("zse"));
    auto* amountGrid = new QGridLayout(GroupBox3);
    captioned(amountGrid, 0, 0, QStringLiteral("原卡金额"), Edit6);
    captioned(amountGrid, 0, 2, QStringLiteral("新卡金额"), Edit7);
    captioned(amountGrid, 1, 0, QStringLiteral("充值金额"), cze);
    captioned(amountGrid, 1, 2, QStringLiteral("赠送金额"), zse);

    Button1 = makeButton(QStringLiteral("充值"), "Button1", this);
    Button2 = makeButton(QStringLiteral("取消"), "Button2", this);
    setMainButton(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cardRow);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3);
    layout->addLayout(buttonRow({Button1, Button2}));

    connect(Edit1, &QLineEdit::returnPressed, this, &RechargeScreen::Edit1KeyPressEnter);
    ownsEnter(Edit1);
    setCardNumberFields({Edit1});
    // Either amount changing recomputes the previewed new balance.
    connect(cze, &MoneyEdit::amountChanged, this, &RechargeScreen::AmountChange);
    connect(zse, &MoneyEdit::amountChanged, this, &RechargeScreen::AmountChange);
    connect(Button1, &QPushButton::clicked, this, &RechargeScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &RechargeScreen::Button2Click);
    // Tab skips every read-only field: number, amount, bonus, recharge, cancel.
    setTabOrder(Edit1, cze);
    setTabOrder(cze, zse);
    setTabOrder(zse, Button1);
    setTabOrder(Button1, Button2);
    fixSizeAtLeast(this, 520);
}

void RechargeScreen::FormShow() {
    // The bonus is cleared here and not in enterCardState, so Cancel can keep it for the next
    // card.
    zse->setAmount(Money());
    enterCardState();
}

void RechargeScreen::enterCardState() {
    // Clearing the card first makes AmountChange, which setAmount below may trigger, return early
    // instead of previewing against an old balance.
    m_card.reset();
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10,
                            Edit11}) {
        edit->clear();
    }
    cze->setAmount(Money());
    Button1->setEnabled(false);
    Edit1->setEnabled(true);
    Edit1->setFocus();
}

void RechargeScreen::showCard(const CardRecord& card) {
    // Set before the fields are filled, since AmountChange below reads the balance from m_card.
    m_card = card;
    Edit2->setText(card.name);
    Edit3->setText(card.unit);
    Edit4->setText(card.address);
    Edit5->setText(card.phone);
    Edit8->setText(card.state);
    Edit9->setText(card.points);
    Edit10->setText(card.birthMonth());
    Edit11->setText(card.birthDay());
    Edit6->setText(card.balance.text());
    // Amounts already in the fields count as well: the new balance shown is
    // always the one the two ledger rows add up to.
    AmountChange();
}

void RechargeScreen::Edit1KeyPressEnter() {
    // The lookup uses the padded number that is shown in the field.
    Edit1->setText(padCardNumber(Edit1->text()));
    const QString number = Edit1->text();
    std::optional<CardRecord> card;
    if (!runAction([&] { card = findCard(m_ctx.app.dm, number); })) {
        return;
    }
    if (!card) {
        say(QStringLiteral("此卡未发行"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    showCard(*card);
    cze->setFocus();
    Button1->setEnabled(true);
    // The number is locked while a card is shown, so the card shown and the card recharged cannot
    // differ; enterCardState reopens it.
    Edit1->setEnabled(false);
}

void RechargeScreen::AmountChange() {
    // Without a card there is no balance to add to.
    if (!m_card) {
        return;
    }
    // While an amount cannot be read the new balance shows nothing, not a guess.
    if (!cze->problem().isEmpty() || !zse->problem().isEmpty()) {
        Edit7->clear();
        return;
    }
    // For example, a balance of 100 with 50 recharged and a bonus of 5 previews 155.
    Edit7->setText(rechargedBalance(m_card->balance, cze->amount(), zse->amount()).text());
}

void RechargeScreen::Button1Click() {
    // Also refuses when the button is disabled, as it is during card entry.
    if (!m_card || !Button1->isEnabled()) {
        return;
    }
    const auto tell = [this](const QString& text) { say(text); };
    // When an amount cannot be read, amountOrSay is given the screen's message function and yields
    // nothing, and the click stops before anything is written.
    const std::optional<Money> amount = cze->amountOrSay(tell);
    if (!amount) {
        return;
    }
    const std::optional<Money> bonus = zse->amountOrSay(tell);
    if (!bonus) {
        return;
    }
    Recharge recharge;
    recharge.number = m_card->number;
    recharge.amount = *amount;
    recharge.bonus = *bonus;
    recharge.operatorCode = m_ctx.app.session.czydm;
    // This single time goes into the ledger rows, the check for whether an uncertain commit
    // landed, and the receipt.
    recharge.now = m_ctx.app.clock.now();

    std::optional<RechargeBalances> balances;
    // Set only when the commit's outcome is unknown. The exception is rethrown so runAction still
    // treats the action as failed and reports it.
    bool unconfirmed = false;
    // A failure writes nothing: the screen stays as it is to try again. A
    // recharge that may be recorded (the link broke after its commit) is not
    // left one click from being booked again: the screen starts over.
    if (!runAction([&] {
            try {
                balances = rechargeCard(m_ctx.app.dm, recharge);
            } catch (const CommitOutcomeUnknown&) {
                unconfirmed = true;
                throw;
            }
        })) {
        // The bonus is cleared as well, so nothing of the possibly recorded recharge is left ready
        // to be sent again.
        if (unconfirmed) {
            zse->setAmount(Money());
            enterCardState();
        }
        return;
    }
    if (!balances) {
        // Moved to another number since it was looked up.
        say(QStringLiteral("此卡未发行"));
        enterCardState();
        return;
    }
    // The recharge is recorded: whatever becomes of the receipt, the screen is
    // reset, so the same recharge cannot be booked twice.
    printAndReport(m_ctx, this,
                   rechargePrintouts(rechargeText(*m_card, recharge, *balances),
                                     m_ctx.app.session, recharge.now));
    say(QStringLiteral("存款完毕"));
    zse->setAmount(Money());
    enterCardState();
}

void RechargeScreen::Button2Click() {
    // The bonus stays for the next card.
    enterCardState();
}

}  // namespace velstra
