/*
 * A modal dialog at the till, parented to the till screen, that asks for the payment password of
 * the card typed there. Enter checks the password against the till's card number. A wrong password
 * makes the till refuse the card and rejects the dialog. A right one accepts the dialog, shows the
 * returned card on the till and takes a new serial number.
 */
#include "sales/payment_password_check_screen.h"

#include "cards/payment_password_check.h"
#include "sales/till_screen.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velstra {

PaymentPasswordCheckDialog::PaymentPasswordCheckDialog(ScreenContext& ctx, TillScreen* till)
    : ScreenDialog(ctx, till), m_till(till) {
    setObjectName(QStringLiteral("TForm_mmyz"));
    setWindowTitle(QStringLiteral("密码验证"));

    auto* GroupBox1 = new QGroupBox(QStringLiteral("请输入口令"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMaxLength(7);
    Edit1->setAccessibleName(GroupBox1->title());
    Edit1->setMinimumWidth(200);
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(Edit1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);

    connect(Edit1, &QLineEdit::returnPressed, this, &PaymentPasswordCheckDialog::Edit1KeyPress);
    ownsEnter(Edit1);
    setFixedSize(sizeHint());
}

void PaymentPasswordCheckDialog::FormShow() {
    Edit1->clear();
    Edit1->setFocus();
}

void PaymentPasswordCheckDialog::Edit1KeyPress() {
    CardRecord card;
    PaymentPasswordCheck result = PaymentPasswordCheck::Wrong;
    // If the check cannot run, the dialog stays open with the typed text still in it.
    if (!runAction([&] {
            result =
                checkPaymentPassword(m_ctx.app.dm, m_till->cardNumberField(), Edit1->text(), &card);
        })) {
        return;
    }
    // The typed password is not kept once it has been checked.
    Edit1->clear();
    if (result == PaymentPasswordCheck::Wrong) {
        say(QStringLiteral("支付密码不对"));
        m_till->refuseCard();
        reject();
        return;
    }
    // A new serial number is taken only after the password matched and the card is on the till.
    accept();
    m_till->showCard(card);
    m_till->newSerialNumber();
}

}  // namespace velstra
