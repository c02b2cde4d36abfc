/*
 * A dialog that changes a stored-value card's payment password in two stages. First the typed
 * number is padded and looked up, which locks the number group and opens the password group. Then
 * the old password is compared with the one read at lookup before the new one is written. m_number
 * and m_password carry the looked-up card between the stages, and FormShow puts both them and the
 * widgets back to the first stage. Only the system administrator sees a second button that shows
 * the stored password.
 */
#include "cards/payment_password_screen.h"

#include "core/helpers.h"
#include "ui/widgets_ui.h"
#include "cards/card_issue.h"
#include "cards/payment_password.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

PaymentPasswordScreen::PaymentPasswordScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_zfmmxg"));
    setWindowTitle(QStringLiteral("储值卡支付密码修改"));

    GroupBox1 = new QGroupBox(QStringLiteral("卡号"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("卡号"));
    // The number field takes digits only, up to the card number length.
    makeDigitsOnly(Edit1, kCardNumberMaxLength);
    auto* cardRow = new QHBoxLayout(GroupBox1);
    cardRow->addWidget(Edit1);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* grid = new QGridLayout(GroupBox2);
    // Builds a masked field capped at kPaymentPasswordMaxLength (6) characters, with its caption
    // in column 0 and the edit in column 1 of the given row.
    auto passwordField = [&](const char* name, const QString& caption, int row) {
        auto* edit = new QLineEdit(GroupBox2);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(kPaymentPasswordMaxLength);
        auto* label = new QLabel(caption, GroupBox2);
        setCaption(label, edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    Edit2 = passwordField("Edit2", QStringLiteral("原密码"), 0);
    Edit3 = passwordField("Edit3", QStringLiteral("新密码"), 1);

    Button1 = makeButton(QStringLiteral("确定"), "Button1", this);
    Button2 = makeButton(QStringLiteral("获取密码"), "Button2", this);
    setMainButton(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addLayout(buttonRow({Button1, Button2}));

    connect(Edit1, &QLineEdit::returnPressed, this, &PaymentPasswordScreen::Edit1KeyPressEnter);
    // Enter walks from the old password to the new one and then to the confirm button; it never
    // submits on its own.
    connect(Edit2, &QLineEdit::returnPressed, Edit3, [this] { Edit3->setFocus(); });
    connect(Edit3, &QLineEdit::returnPressed, Button1, [this] { Button1->setFocus(); });
    ownsEnter(Edit1);
    ownsEnter(Edit2);
    ownsEnter(Edit3);
    setCardNumberFields({Edit1});
    connect(Button1, &QPushButton::clicked, this, &PaymentPasswordScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &PaymentPasswordScreen::Button2Click);
    fixSizeAtLeast(this, 320);
}

bool PaymentPasswordScreen::isAdministrator() const {
    return m_ctx.app.session.czydm == kSystemAdministrator;
}

// Back to card entry with nothing remembered. Button2 is shown only to the administrator, and it
// stays disabled until a card is found.
void PaymentPasswordScreen::FormShow() {
    m_number.clear();
    m_password.clear();
    GroupBox1->setEnabled(true);
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit1->setFocus();
    Button2->setVisible(isAdministrator());
    GroupBox2->setEnabled(false);
    Button1->setEnabled(false);
    Button2->setEnabled(false);
}

void PaymentPasswordScreen::Edit1KeyPressEnter() {
    // The padded number is written back into the field, so the lookup and later messages use the
    // same text the operator sees.
    Edit1->setText(padCardNumber(Edit1->text()));
    const QString number = Edit1->text();
    std::optional<CardRecord> card;
    // When runAction reports a failure, the screen stays exactly as it was.
    if (!runAction([&] { card = findCard(m_ctx.app.dm, number); })) {
        return;
    }
    if (!card) {
        say(QStringLiteral("库中无此卡"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    // Kept so that Button1Click compares against the password as it was read here, without reading
    // the card again.
    m_number = number;
    m_password = card->paymentPassword;
    GroupBox2->setEnabled(true);
    Button1->setEnabled(true);
    Button2->setEnabled(true);
    GroupBox1->setEnabled(false);
    Edit2->setFocus();
}

void PaymentPasswordScreen::Button1Click() {
    // Guards the click even though the button is disabled until a card has been looked up.
    if (m_number.isEmpty()) {
        return;
    }
    // An exact comparison: case matters and nothing is trimmed.
    if (Edit2->text() != m_password) {
        say(QStringLiteral("原密码不正确"));
        Edit2->clear();
        Edit2->setFocus();
        return;
    }
    const QString password = Edit3->text();
    // Only read after runAction succeeds, so the initial value is never what decides the outcome.
    PaymentPasswordChange result = PaymentPasswordChange::Changed;
    if (!runAction([&] { result = changePaymentPassword(m_ctx.app.dm, m_number, password); })) {
        return;
    }
    if (result == PaymentPasswordChange::NotIssued) {
        // Moved to another number since it was looked up.
        say(QStringLiteral("库中无此卡"));
        // Restarts from card entry, because the remembered number no longer names a card.
        FormShow();
        return;
    }
    say(m_number + QStringLiteral("号卡支付密码更改完毕"));
    close();
}

void PaymentPasswordScreen::Button2Click() {
    // Only the system administrator may see a card's password.
    if (m_number.isEmpty() || !isAdministrator()) {
        return;
    }
    // Shows the password as read at lookup, not as it stands in the database now.
    say(m_number + QStringLiteral("的密码是") + m_password);
    close();
}

}  // namespace velstra
