/*
 * Dialog for issuing a card, with two states. In card entry only the number field is enabled; in
 * member entry the details group and the 发卡 button are enabled. Enter on the number pads it and
 * checks it is not yet issued before moving on. Picking a unit fills in its address and phone. The
 * button validates the fields, builds a NewCard, calls issueCard and prints the receipt. FormShow
 * reloads the unit list and resets to card entry. resetToCardEntry is also where the screen ends
 * after an issue or an unconfirmed commit.
 */
#include "cards/card_issue_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/card_issue.h"
#include "cards/units.h"
#include "devices/print_backend_ui.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {

// Discards typed characters: a unit is picked from the list, never typed. The
// keys that move the focus or open and walk the list still work.
class NoTypingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keys without text (arrows, Tab, Enter) pass through. Space is let through so the
            // list can still be opened from the keyboard.
            if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                key->key() != Qt::Key_Space) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Built from the current setting; FormShow rebuilds it for that reason.
QString passwordReminder(const AppContext& app) {
    return QStringLiteral("新卡初始支付密码为") + app.initialCardPassword() +
           QStringLiteral(",请尽快修改！");
}

}  // namespace

CardIssueScreen::CardIssueScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_fxxk"));
    setWindowTitle(QStringLiteral("发行新卡"));

    GroupBox2 = new QGroupBox(QStringLiteral("卡号"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Edit1 = new QLineEdit(GroupBox2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("卡号"));
    // The card number is limited to digits, at most kCardNumberMaxLength of them.
    makeDigitsOnly(Edit1, kCardNumberMaxLength);
    auto* cardLayout = new QHBoxLayout(GroupBox2);
    cardLayout->addWidget(Edit1);

    GroupBox1 = new QGroupBox(QStringLiteral("发卡信息"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto lineEdit = [&](const char* name) {
        auto* edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    Edit2 = lineEdit("Edit2");
    dw = new QComboBox(GroupBox1);
    dw->setObjectName(QStringLiteral("dw"));
    // The filter is parented to the combo box, so it lives and dies with it.
    dw->installEventFilter(new NoTypingFilter(dw));
    Edit3 = lineEdit("Edit3");
    Edit4 = lineEdit("Edit4");
    Edit5 = lineEdit("Edit5");
    // Month and day take at most two digits each; their ranges are checked in Button1Click.
    makeDigitsOnly(Edit5, 2);
    Edit6 = lineEdit("Edit6");
    makeDigitsOnly(Edit6, 2);
    fkje = new MoneyEdit(GroupBox1);
    fkje->setObjectName(QStringLiteral("fkje"));
    fkzs = new MoneyEdit(GroupBox1);
    fkzs->setObjectName(QStringLiteral("fkzs"));

    auto* grid = new QGridLayout(GroupBox1);
    int row = 0;
    auto addRow = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, GroupBox1);
        // The label becomes the field's buddy. Its text, spaces kept, becomes the accessible name.
        setCaption(label, field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, 1, 4);
        ++row;
    };
    addRow(QStringLiteral("姓    名"), Edit2);
    addRow(QStringLiteral("单    位"), dw);
    addRow(QStringLiteral("单位地址"), Edit3);
    addRow(QStringLiteral("联系电话"), Edit4);
    auto* birthday = new QLabel(QStringLiteral("生    日"), GroupBox1);
    setCaption(birthday, Edit5);
    // Replaces the name setCaption gave, so the month and day fields have different accessible
    // names.
    Edit5->setAccessibleName(QStringLiteral("生日月"));
    Edit6->setAccessibleName(QStringLiteral("生日日"));
    Edit5->setMaximumWidth(48);
    Edit6->setMaximumWidth(48);
    grid->addWidget(birthday, row, 0);
    grid->addWidget(Edit5, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("月"), GroupBox1), row, 2);
    grid->addWidget(Edit6, row, 3);
    grid->addWidget(new QLabel(QStringLiteral("日"), GroupBox1), row, 4);
    ++row;
    addRow(QStringLiteral("发卡金额"), fkje);
    addRow(QStringLiteral("赠送金额"), fkzs);
    // Only the last column stretches, which keeps the birthday fields and their 月/日 labels packed
    // on the left.
    grid->setColumnStretch(4, 1);

    Button1 = makeButton(QStringLiteral("发卡"), "Button1", this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->setText(passwordReminder(m_ctx.app));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttonRow({Button1}));
    layout->addWidget(Label1);

    connect(Edit1, &QLineEdit::returnPressed, this, &CardIssueScreen::Edit1KeyPressEnter);
    connect(dw, &QComboBox::currentTextChanged, this, &CardIssueScreen::dwChange);
    connect(Button1, &QPushButton::clicked, this, &CardIssueScreen::Button1Click);
    ownsEnter(Edit1);
    setCardNumberFields({Edit1});
    // Enter in a member field or an amount moves on, and from the last to 发卡.
    setMainButton(Button1);
    fixSizeAtLeast(this, 380);
}

void CardIssueScreen::FormShow() {
    // The setting may have been changed since the screen was made.
    Label1->setText(passwordReminder(m_ctx.app));
    QList<Unit> units;
    runAction([&] { units = loadUnits(m_ctx.app.dm); });
    // Signals are blocked so filling the list does not run a unit lookup for each item added.
    dw->blockSignals(true);
    dw->clear();
    for (const Unit& unit : units) {
        dw->addItem(unit.name);
    }
    dw->blockSignals(false);
    resetToCardEntry();
}

void CardIssueScreen::resetToCardEntry() {
    clearFields();
    enterCardState();
    // No unit picked; the list stays filled.
    dw->blockSignals(true);
    // Index -1 shows no unit. With signals blocked, dwChange does not run over the fields
    // clearFields just emptied.
    dw->setCurrentIndex(-1);
    dw->blockSignals(false);
}

void CardIssueScreen::clearFields() {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6}) {
        edit->clear();
    }
    fkje->setAmount(Money());
    fkzs->setAmount(Money());
}

void CardIssueScreen::enterCardState() {
    // GroupBox1 is disabled first and Edit1 takes focus only after GroupBox2 is enabled, because a
    // disabled widget cannot take focus.
    GroupBox1->setEnabled(false);
    Button1->setEnabled(false);
    GroupBox2->setEnabled(true);
    Edit1->setFocus();
}

void CardIssueScreen::enterMemberState() {
    GroupBox1->setEnabled(true);
    Button1->setEnabled(true);
    // Focus moves to Edit2 before GroupBox2 is disabled, so disabling the group never has to move
    // the focus somewhere else.
    Edit2->setFocus();
    GroupBox2->setEnabled(false);
}

void CardIssueScreen::Edit1KeyPressEnter() {
    // The padded number is written back, so the number shown is the one checked and later issued.
    Edit1->setText(padCardNumber(Edit1->text()));
    const QString number = Edit1->text();
    bool issued = false;
    // A failed lookup leaves the screen in card entry with the number kept.
    if (!runAction([&] { issued = cardIssued(m_ctx.app.dm, number); })) {
        return;
    }
    if (issued) {
        say(QStringLiteral("此卡已发行"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    enterMemberState();
}

void CardIssueScreen::dwChange() {
    const QString unit = dw->currentText();
    UnitContact contact;
    // An empty unit skips the lookup and clears both fields. A failed lookup returns early and
    // leaves them as they were.
    if (!unit.isEmpty() && !runAction([&] { contact = unitContact(m_ctx.app.dm, unit); })) {
        return;
    }
    Edit3->setText(contact.address);
    Edit4->setText(contact.phone);
}

void CardIssueScreen::Button1Click() {
    // Guards against calls that arrive while the button is disabled, i.e. outside member entry.
    if (!Button1->isEnabled()) {
        return;
    }
    if (dw->currentText().isEmpty()) {
        say(QStringLiteral("单位不能为空"));
        return;
    }
    if (Edit4->text().isEmpty()) {
        say(QStringLiteral("电话号码不能为空"));
        return;
    }
    // toInt of "0" or "00" is 0, so those are refused, and so is "13". An empty month is allowed.
    if (!Edit5->text().isEmpty() && (Edit5->text().toInt() > 12 || Edit5->text().toInt() == 0)) {
        say(QStringLiteral("生日月份输入非法"));
        Edit5->setFocus();
        return;
    }
    // "7" and "31" pass; "0" and "32" are refused. An empty day is allowed.
    if (!Edit6->text().isEmpty() && (Edit6->text().toInt() > 31 || Edit6->text().toInt() == 0)) {
        say(QStringLiteral("生日日期输入非法"));
        Edit6->setFocus();
        return;
    }
    const auto tell = [this](const QString& text) { say(text); };
    const std::optional<Money> deposit = fkje->amountOrSay(tell);
    // An empty optional means the problem has already been reported to the operator.
    if (!deposit) {
        return;
    }
    const std::optional<Money> bonus = fkzs->amountOrSay(tell);
    if (!bonus) {
        return;
    }
    // Padded values are shown back in the fields and then stored, so "3" is saved as "03".
    Edit5->setText(birthdayPart(Edit5->text()));
    Edit6->setText(birthdayPart(Edit6->text()));

    NewCard card;
    card.number = Edit1->text();
    card.name = Edit2->text();
    card.phone = Edit4->text();
    card.address = Edit3->text();
    card.unit = dw->currentText();
    card.birthMonth = Edit5->text();
    card.birthDay = Edit6->text();
    card.deposit = *deposit;
    card.bonus = *bonus;
    card.paymentPassword = m_ctx.app.initialCardPassword();
    card.operatorCode = m_ctx.app.session.czydm;
    card.now = m_ctx.app.clock.now();

    CardIssue result = CardIssue::Issued;
    bool unconfirmed = false;
    // A failure writes nothing: the screen stays in member entry to try again.
    // A card that may be issued (the link broke after the commit) starts over.
    if (!runAction([&] {
            try {
                result = issueCard(m_ctx.app.dm, card);
            } catch (const CommitOutcomeUnknown&) {
                // Marks the uncertain commit, then lets runAction handle and report the exception
                // as usual.
                unconfirmed = true;
                throw;
            }
        })) {
        // Only an unconfirmed commit resets. Any other failure keeps every input for another try.
        if (unconfirmed) {
            resetToCardEntry();
        }
        return;
    }
    if (result == CardIssue::AlreadyIssued) {
        // Issued on another workstation since the number was looked up. The
        // member's details stay for another number.
        say(QStringLiteral("此卡已发行"));
        // Only the number is cleared; the member's details remain for a different number.
        Edit1->clear();
        enterCardState();
        return;
    }
    // The card is issued: whatever becomes of the receipt, the screen goes back
    // to card entry, so the same card cannot be issued twice.
    printAndReport(m_ctx, this,
                   cardIssuePrintouts(cardIssueText(card), m_ctx.app.session, card.now));
    // Told after printing, whatever printAndReport reported about the receipt.
    say(QStringLiteral("发卡完毕"));
    resetToCardEntry();
}

}  // namespace velstra
