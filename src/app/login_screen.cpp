/*
 * Runs the operator login dialog. Showing it reads the shared settings and clears the fields.
 * Enter in the code field, or a click into the password field, looks the operator up and fills the
 * name. 登录 checks the password against a fresh lookup. It records the login before emitting
 * loggedIn and hiding. Every lookup writes the code, name and password into the session values,
 * which the main window and the password screen read later.
 */
#include "app/login_screen.h"

#include "core/helpers.h"
#include "core/login.h"
#include "core/settings_table.h"
#include "ui/widgets_ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {

// A 640×150 banner with a diagonal blue gradient. The bold 34 px title is centred in the band y
// 20–90 and the 15 px subtitle in y 90–130. fillRect covers the whole pixmap, so no unpainted
// pixels remain.
QPixmap bannerPicture() {
    QPixmap pixmap(640, 150);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, 640, 150);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x3d, 0x8b, 0xd1));
    p.fillRect(pixmap.rect(), g);
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 20, 640, 70), Qt::AlignCenter, kApplicationTitle);
    QFont small = p.font();
    small.setPixelSize(15);
    small.setBold(false);
    p.setFont(small);
    p.drawText(QRect(0, 90, 640, 40), Qt::AlignCenter,
               QStringLiteral("会员储值 · 积分 · 收银 · 报表"));
    return pixmap;
}

}  // namespace

LoginScreen::LoginScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("Tf_passcheck"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    // The banner sits flush with the window's edges because the outer layout has no side or top
    // margins.
    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setPixmap(bannerPicture());

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    makeDigitsOnly(Edit1, 4);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Edit2 only shows the name found by a lookup. Button1Click treats it being empty as no
    // operator found.
    Edit2->setReadOnly(true);
    Edit2->setFocusPolicy(Qt::NoFocus);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setMaxLength(kPasswordMaxLength);
    Edit3->setEchoMode(QLineEdit::Password);
    // The filter turns a mouse press on the password field into Edit3Click, so a code typed
    // without Enter is still looked up.
    Edit3->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("登录"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto* row = new QHBoxLayout;
    auto addField = [&](const QString& caption, QLineEdit* field) {
        auto* label = new QLabel(caption, this);
        setCaption(label, field);
        field->setFixedWidth(90);
        row->addWidget(label);
        row->addWidget(field);
    };
    addField(QStringLiteral("操作员代码："), Edit1);
    addField(QStringLiteral("操作员姓名："), Edit2);
    addField(QStringLiteral("操作员口令："), Edit3);
    row->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(banner);
    auto* rowHolder = new QHBoxLayout;
    rowHolder->setContentsMargins(10, 0, 10, 0);
    rowHolder->addLayout(row);
    layout->addLayout(rowHolder);

    connect(Edit1, &QLineEdit::returnPressed, this, &LoginScreen::Edit1KeyPressEnter);
    connect(Edit3, &QLineEdit::returnPressed, this, &LoginScreen::Edit3KeyPressEnter);
    ownsEnter(Edit1);
    ownsEnter(Edit3);
    connect(Button1, &QPushButton::clicked, this, &LoginScreen::Button1Click);
    // Fixed at the layout's natural size once every widget is in place.
    setFixedSize(sizeHint());
}

bool LoginScreen::readSessionSettings() {
    try {
        // The clock is aligned to the server's time, which is read together with the settings. A
        // DbError leaves the clock as it was.
        m_ctx.app.clock.alignTo(serverTimeAndSettings(m_ctx.app.dm, m_ctx.app.session));
        return true;
    } catch (const DbError& e) {
        // Without them the day's work would go without business name, receipts or points.
        m_ctx.say(this,
                  QStringLiteral("系统设置无法从数据库读取，暂时不能登录。请稍后再登录。\n") +
                      e.text(),
                  kApplicationTitle, MessageIcon::Error);
        return false;
    }
}

void LoginScreen::FormShow() {
    // This runs on every showing, so a settings read that failed earlier is tried again.
    // Button1Click also retries when this attempt fails.
    m_settingsRead = readSessionSettings();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit1->setFocus();
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    // Edit3Click runs before the press reaches the field. The base filter is always called, so the
    // field still gets focus.
    if (watched == Edit3 && event->type() == QEvent::MouseButtonPress) {
        Edit3Click();
    }
    return ScreenDialog::eventFilter(watched, event);
}

LoginScreen::Lookup LoginScreen::lookupOperator() {
    // The padded code is written back, so the session and the login record hold the same code the
    // lookup used.
    Edit1->setText(padCode(Edit1->text()));
    OperatorRow row;
    if (!runAction([&] { row = velstra::lookupOperator(m_ctx.app.dm, Edit1->text()); })) {
        return Lookup::Failed;
    }
    // The session is filled even for a missing operator, with whatever the lookup returned for
    // name and password.
    SessionValues& s = m_ctx.app.session;
    s.czydm = Edit1->text();
    s.czyxm = row.name;
    s.czykl = row.password;
    Edit2->setText(s.czyxm);
    return row.found ? Lookup::Found : Lookup::Missing;
}

void LoginScreen::Edit1KeyPressEnter() {
    const Lookup result = lookupOperator();
    if (result == Lookup::Found) {
        Edit3->setFocus();
        return;
    }
    // On Failed nothing more is said or cleared here.
    if (result == Lookup::Failed) {
        return;
    }
    say(QStringLiteral("该操作员不存在"));
    Edit1->clear();
    Edit1->setFocus();
}

void LoginScreen::Edit3Click() {
    // Only a missing operator is reported. Found and Failed leave focus in the password field.
    if (lookupOperator() == Lookup::Missing) {
        say(QStringLiteral("该操作员不存在"));
        Edit1->clear();
        Edit1->setFocus();
    }
}

// Enter in the password logs in, as 登录 does: the operator's hands stay on the keys.
void LoginScreen::Edit3KeyPressEnter() { Button1Click(); }

void LoginScreen::Button1Click() {
    if (Edit1->text().isEmpty()) {
        say(QStringLiteral("操作员代码不能为空"));
        Edit1->setFocus();
        return;
    }
    if (Edit2->text().isEmpty()) {
        say(QStringLiteral("操作员姓名不能为空"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    // This uses short-circuit evaluation: if the settings are already read, nothing is retried.
    // Otherwise the read is tried again and its result is kept, and a second failure stops the
    // login.
    if (!m_settingsRead && !(m_settingsRead = readSessionSettings())) {
        return;
    }
    // The operator is looked up again so the password is compared with the current row, not the
    // one found when the code was entered.
    const Lookup result = lookupOperator();
    if (result == Lookup::Failed) {
        return;
    }
    const SessionValues& s = m_ctx.app.session;
    // A Missing result also falls through to the wrong-password message.
    if (result == Lookup::Found && Edit3->text() == s.czykl) {
        const bool recorded = runAction([&] {
            recordLogin(m_ctx.app.dm, m_ctx.app.clock.now(), s.czydm, s.czyxm);
        });
        // If the login cannot be recorded, the dialog stays open and loggedIn is not emitted.
        if (!recorded) {
            return;
        }
        emit loggedIn();
        // The dialog is hidden rather than closed, because closing it ends the program.
        hide();
        return;
    }
    say(QStringLiteral("密码不正确"));
    Edit3->setFocus();
}

}  // namespace velstra
