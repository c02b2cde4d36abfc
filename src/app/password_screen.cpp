/*
 * Runs the password change dialog. It checks the old password against the one the login put into
 * the session values, passes the new one to changePassword, and shows the outcome. On success it
 * updates the session, so a later change in the same run is checked against the new password.
 * FormShow clears both fields each time the dialog is shown.
 */
#include "app/password_screen.h"

#include "core/login.h"
#include "admin/operators.h"
#include "ui/widgets_ui.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

PasswordChangeScreen::PasswordChangeScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_passchang"));
    setWindowTitle(QStringLiteral("口令修改"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    // No longer than the login field takes, or the operator locks himself out.
    Edit2->setMaxLength(kPasswordMaxLength);

    auto* form = new QFormLayout;
    auto addField = [&](const QString& caption, QLineEdit* field) {
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        field->setMinimumWidth(200);
        form->addRow(label, field);
    };
    addField(QStringLiteral("原口令"), Edit1);
    addField(QStringLiteral("新口令"), Edit2);

    // setMainButton makes Button1 the dialog's main button.
    Button1 = makeButton(QStringLiteral("确定"), "Button1", this);
    Button2 = makeButton(QStringLiteral("返回"), "Button2", this);
    setMainButton(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(12);
    layout->addLayout(form);
    layout->addLayout(buttonRow({Button1, Button2}));

    connect(Button1, &QPushButton::clicked, this, &PasswordChangeScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &PasswordChangeScreen::Button2Click);
    setFixedSize(sizeHint());
}

void PasswordChangeScreen::clearFields() {
    Edit1->clear();
    Edit2->clear();
}

void PasswordChangeScreen::FormShow() {
    // The fields are cleared on every showing, so no typed password lingers between uses.
    clearFields();
    Edit1->setFocus();
}

void PasswordChangeScreen::Button1Click() {
    SessionValues& s = m_ctx.app.session;
    // The old password is compared with the session's copy, not with the database.
    if (Edit1->text() != s.czykl) {
        say(QStringLiteral("口令不对，请重新输入!"));
        clearFields();
        Edit1->setFocus();
        return;
    }
    const QString password = Edit2->text();
    // The initial value is never read if runAction fails, because the method returns first.
    PasswordChange result = PasswordChange::Changed;
    // changePassword decides what is allowed. Each refusal below is shown and clears the field at
    // fault.
    if (!runAction([&] { result = changePassword(m_ctx.app.dm, s.czydm, password); })) {
        return;
    }
    if (result == PasswordChange::TooLong) {
        say(QStringLiteral("新口令不能超过%1位").arg(kPasswordMaxLength));
        Edit2->clear();
        Edit2->setFocus();
        return;
    }
    if (result == PasswordChange::Untypable) {
        say(QStringLiteral("新口令含有登录时无法输入的字符（如制表符、表情符号），请重新输入"));
        Edit2->clear();
        Edit2->setFocus();
        return;
    }
    // Both fields are cleared, since the old password was correct but the operator no longer
    // exists.
    if (result == PasswordChange::OperatorMissing) {
        say(QStringLiteral("没有该操作员"));
        clearFields();
        Edit1->setFocus();
        return;
    }
    // The session copy is updated only after the database accepted the change.
    s.czykl = password;
    say(QStringLiteral("口令更改完毕!"));
    accept();
}

void PasswordChangeScreen::Button2Click() {
    // Leaving closes the dialog with nothing changed.
    reject();
}

}  // namespace velstra
