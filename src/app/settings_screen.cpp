/*
 * Settings screen laid out as eight group boxes, each with its own 确定 button. Each button saves
 * only the values of its own group. FormShow reloads every field from the session values on each
 * showing. Shared values go through saveSharedSettings inside runAction, while workstation values
 * go to confg.ini through saveWorkstationSettings. In both cases the screen closes only after a
 * successful save. Both printer lists hold the system's printers followed by ESC/POS addresses,
 * and m_systemPrinterCount marks where one kind ends and the other begins. The SMS balance query
 * runs asynchronously through m_gateway.
 */
#include "app/settings_screen.h"

#include "core/settings.h"
#include "ui/widgets_ui.h"
#include "devices/print_backend_ui.h"
#include "devices/sms_gateway.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {

// Switches are stored as "1" or "0", the two values showFlag understands.
QString flag(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// "1" ticks, "0" unticks, anything else leaves the box as it was.
void showFlag(QCheckBox* box, const QString& value) {
    if (value == QLatin1String("1")) {
        box->setChecked(true);
    } else if (value == QLatin1String("0")) {
        box->setChecked(false);
    }
}

// Object names match the member names, so findChild can locate the widgets by name.
QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox* checkBox(const QString& caption, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Not editable: only listed entries can be picked, so currentText of a picked entry is always one
// of them.
QComboBox* pickList(const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    return list;
}

}  // namespace

SettingsScreen::SettingsScreen(ScreenContext& ctx, QWidget* parent)
    : ScreenDialog(ctx, parent), m_gateway(new SmsGateway({}, this)) {
    setObjectName(QStringLiteral("TForm_yhxxsz"));
    setWindowTitle(QStringLiteral("用户信息设置"));

    Edit1 = lineEdit("Edit1", this);
    Edit1->setMaxLength(255);
    Edit1->setAccessibleName(QStringLiteral("用户名称"));
    Edit2 = lineEdit("Edit2", this);
    makeDigitsOnly(Edit2, 9);
    Edit3 = lineEdit("Edit3", this);
    Edit3->setAccessibleName(QStringLiteral("工作站名称"));
    Edit4 = lineEdit("Edit4", this);
    Edit5 = lineEdit("Edit5", this);
    Edit5->setEchoMode(QLineEdit::Password);
    Edit6 = lineEdit("Edit6", this);
    // Filled only by a balance answer, and cleared on every showing.
    Edit6->setReadOnly(true);
    ComboBox1 = pickList("ComboBox1", this);
    // The index is what gets saved: 0 stands for 以消费额计算 and 1 for 以积分计算.
    ComboBox1->addItems({QStringLiteral("以消费额计算"), QStringLiteral("以积分计算")});
    ComboBox3 = pickList("ComboBox3", this);
    ComboBox4 = pickList("ComboBox4", this);
    CheckBox1 = checkBox(QStringLiteral("支付密码生效"), "CheckBox1", this);
    CheckBox2 = checkBox(QStringLiteral("消费积分功能生效"), "CheckBox2", this);
    CheckBox3 = checkBox(QStringLiteral("消费短信"), "CheckBox3", this);
    CheckBox4 = checkBox(QStringLiteral("消费小票"), "CheckBox4", this);
    CheckBox5 = checkBox(QStringLiteral("发卡小票"), "CheckBox5", this);
    CheckBox6 = checkBox(QStringLiteral("充值小票"), "CheckBox6", this);
    CheckBox7 = checkBox(QStringLiteral("取货票"), "CheckBox7", this);
    CheckBox8 = checkBox(QStringLiteral("货品标签"), "CheckBox8", this);
    const QString ok = QStringLiteral("确定");
    Button1 = makeButton(ok, "Button1", this);
    Button2 = makeButton(ok, "Button2", this);
    Button3 = makeButton(ok, "Button3", this);
    Button4 = makeButton(ok, "Button4", this);
    Button5 = makeButton(ok, "Button5", this);
    Button6 = makeButton(ok, "Button6", this);
    Button7 = makeButton(ok, "Button7", this);
    Button8 = makeButton(ok, "Button8", this);
    Button9 = makeButton(QStringLiteral("查询余额"), "Button9", this);

    // The layouts are created without a parent; group adopts them through addLayout.
    auto form = [this](const QList<std::pair<QString, QWidget*>>& rows) {
        auto* layout = new QFormLayout;
        for (const auto& [caption, field] : rows) {
            auto* label = new QLabel(caption, this);
            setCaption(label, field);
            layout->addRow(label, field);
        }
        return layout;
    };
    auto column = [](const QList<QWidget*>& widgets) {
        auto* layout = new QVBoxLayout;
        for (QWidget* w : widgets) {
            layout->addWidget(w);
        }
        return layout;
    };

    auto* sms = form({{QStringLiteral("用户名"), Edit4},
                      {QStringLiteral("密码"), Edit5},
                      {QStringLiteral("账户余额"), Edit6}});
    // The balance query uses the user name and password as typed, even before they are saved.
    sms->addRow(buttonRow({Button9}));

    auto* printers = form({{QStringLiteral("小票打印机选择"), ComboBox3},
                           {QStringLiteral("标签打印机选择"), ComboBox4}});
    auto* slips = new QGridLayout;
    const QList<QCheckBox*> slipBoxes = {CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8};
    // Three boxes to a row: i = 0, 1, 2 fill row 0, and i = 3, 4 fill row 1 at columns 0 and 1.
    for (int i = 0; i < slipBoxes.size(); ++i) {
        slips->addWidget(slipBoxes[i], i / 3, i % 3);
    }
    printers->addRow(slips);

    // The eight groups sit in a grid of four rows and two columns.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->addWidget(group(QStringLiteral("用户名称"), column({Edit1}), Button2), 0, 0);
    grid->addWidget(group(QStringLiteral("支付密码生效"), column({CheckBox1}), Button1), 0, 1);
    grid->addWidget(group(QStringLiteral("消费积分生成比例"),
                          form({{QStringLiteral("积分倍率"), Edit2},
                                {QStringLiteral("计算方式"), ComboBox1}}),
                          Button3),
                    1, 0);
    grid->addWidget(group(QStringLiteral("消费积分功能生效"), column({CheckBox2}), Button4), 1, 1);
    grid->addWidget(group(QStringLiteral("工作站名称"), column({Edit3}), Button5), 2, 0);
    grid->addWidget(group(QStringLiteral("短信发送设置"), column({CheckBox3}), Button7), 2, 1);
    grid->addWidget(group(QStringLiteral("短信参数设定"), sms, Button6), 3, 0);
    grid->addWidget(group(QStringLiteral("小票打印设置"), printers, Button8), 3, 1);
    grid->setColumnMinimumWidth(0, 280);
    grid->setColumnMinimumWidth(1, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addLayout(grid);

    connect(Button1, &QPushButton::clicked, this, &SettingsScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &SettingsScreen::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &SettingsScreen::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &SettingsScreen::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &SettingsScreen::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &SettingsScreen::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &SettingsScreen::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &SettingsScreen::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &SettingsScreen::Button9Click);
    // The size is fixed at the layout's preferred size, so the screen cannot be resized.
    setFixedSize(sizeHint());
}

// The stretch keeps the group's button at the bottom when the box is taller than its fields.
QGroupBox* SettingsScreen::group(const QString& caption, QLayout* fields, QPushButton* button) {
    auto* box = new QGroupBox(caption, this);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttonRow({button}));
    return box;
}

// The list is cleared first because FormShow refills it on every showing. An ESC/POS setting is
// matched by exact text, and findText gives -1 when the address is absent, which selects nothing.
// A number selects that system printer: with three system printers "2" selects the third, while
// "3" or "x" select nothing.
void SettingsScreen::fillPrinters(QComboBox* list, const QStringList& printers,
                                const QString& setting) {
    list->clear();
    list->addItems(printers);
    if (isEscPosSetting(setting)) {
        list->setCurrentIndex(list->findText(setting.trimmed()));
        return;
    }
    // A position that is no whole number, or past the system's printers, selects nothing.
    bool ok = false;
    const int index = setting.trimmed().toInt(&ok);
    list->setCurrentIndex(ok && index >= 0 && index < m_systemPrinterCount ? index : -1);
}

// Does the reverse of fillPrinters. With two system printers, index 1 is stored as "1", index 3 as
// that ESC/POS entry's text, and no selection (-1) as "-1".
QString SettingsScreen::printerSetting(const QComboBox* list) const {
    const int index = list->currentIndex();
    return index >= m_systemPrinterCount ? list->currentText() : QString::number(index);
}

void SettingsScreen::FormShow() {
    // A query still running from an earlier showing is cancelled, so the button is enabled here
    // rather than by its answer.
    if (m_balanceCall) {
        m_balanceCall->cancel();
    }
    Button9->setEnabled(true);
    const SessionValues& s = m_ctx.app.session;
    QStringList printers = systemPrinters().names;
    // The count is taken before the ESC/POS addresses are appended; fillPrinters and
    // printerSetting both rely on this boundary.
    m_systemPrinterCount = int(printers.size());
    printers += escPosPrinterAddresses(m_ctx.app.config, {s.dyj, s.bqdyj});
    fillPrinters(ComboBox3, printers, s.dyj);
    fillPrinters(ComboBox4, printers, s.bqdyj);
    // Any other jfdhfs value leaves the previous selection, which is the first item on the first
    // showing.
    if (s.jfdhfs == QLatin1String("0")) {
        ComboBox1->setCurrentIndex(0);
    } else if (s.jfdhfs == QLatin1String("1")) {
        ComboBox1->setCurrentIndex(1);
    }
    Edit1->setText(s.sydwmc);
    Edit3->setText(s.dm);
    showFlag(CheckBox1, s.kmmsn);
    showFlag(CheckBox3, s.xfdx);
    showFlag(CheckBox4, s.xfdy);
    showFlag(CheckBox5, s.fkdy);
    showFlag(CheckBox6, s.czdy);
    showFlag(CheckBox7, s.qhpdy);
    showFlag(CheckBox8, s.hwbqdy);
    Edit2->setText(s.jfdh);
    showFlag(CheckBox2, s.jfsn);
    Edit4->setText(s.dxzh);
    Edit5->setText(s.dxmm);
    Edit6->clear();
}

// runAction's result decides everything: on true the screen closes, otherwise it stays open with
// the values as entered.
void SettingsScreen::saveShared(const QList<SettingValue>& values) {
    if (runAction([&] { saveSharedSettings(m_ctx.app, values); })) {
        accept();
    }
}

// Returns true only when the values were written. On false the operator has already been told why,
// and the caller keeps the screen open.
bool SettingsScreen::saveWorkstation(const QString& section, const QList<SettingValue>& values) {
    const WorkstationSave result = saveWorkstationSettings(m_ctx.app, section, values);
    if (result.saved()) {
        return true;
    }
    if (result.outcome == WorkstationSave::Outcome::Unstorable) {
        // Nothing was written: the field is named, and the operator corrects it.
        const QString field = result.key == QLatin1String("dm")     ? QStringLiteral("工作站名称")
                              : result.key == QLatin1String("dxzh") ? QStringLiteral("短信用户名")
                                                                    : QStringLiteral("短信密码");
        // The refused key selects the field to focus, so the operator can correct it straight
        // away.
        QLineEdit* edit = result.key == QLatin1String("dm")     ? Edit3
                          : result.key == QLatin1String("dxzh") ? Edit4
                                                                : Edit5;
        say(QStringLiteral("%1含有配置文件无法保存的字符（如表情符号），未作任何修改，请改正后再保存")
                .arg(field));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    // Every other outcome that is not a save is reported as a file that could not be written, with
    // confg.ini's path.
    m_ctx.say(this, QStringLiteral("无法写入配置文件%1").arg(m_ctx.app.config.path()),
              kApplicationTitle, MessageIcon::Error);
    return false;
}

void SettingsScreen::Button2Click() { saveShared({{QStringLiteral("sydwmc"), Edit1->text()}}); }

void SettingsScreen::Button1Click() { saveShared({{QStringLiteral("kmmsn"), flag(CheckBox1)}}); }

// jfdh is saved as typed. jfdhfs is added only when a calculation method is selected, so with
// index -1 only jfdh is saved.
void SettingsScreen::Button3Click() {
    QList<SettingValue> values = {{QStringLiteral("jfdh"), Edit2->text()}};
    if (ComboBox1->currentIndex() == 0) {
        values.append({QStringLiteral("jfdhfs"), QStringLiteral("0")});
    } else if (ComboBox1->currentIndex() == 1) {
        values.append({QStringLiteral("jfdhfs"), QStringLiteral("1")});
    }
    saveShared(values);
}

void SettingsScreen::Button4Click() { saveShared({{QStringLiteral("jfsn"), flag(CheckBox2)}}); }

// The workstation name is written to section "sys" under key "dm".
void SettingsScreen::Button5Click() {
    if (saveWorkstation(QStringLiteral("sys"), {{QStringLiteral("dm"), Edit3->text()}})) {
        accept();
    }
}

void SettingsScreen::Button6Click() {
    if (saveWorkstation(QStringLiteral("sms"), {{QStringLiteral("dxzh"), Edit4->text()},
                                                {QStringLiteral("dxmm"), Edit5->text()}})) {
        accept();
    }
}

void SettingsScreen::Button7Click() { saveShared({{QStringLiteral("xfdx"), flag(CheckBox3)}}); }

// The printer choices belong to this workstation, while the print switches are shared. If the
// workstation write fails, the switches are not saved and the screen stays open. The screen closes
// only after both saves succeed.
void SettingsScreen::Button8Click() {
    const bool saved = saveWorkstation(
        QStringLiteral("sys"),
        {{QStringLiteral("dyj"), printerSetting(ComboBox3)},
         {QStringLiteral("bqdyj"), printerSetting(ComboBox4)}});
    if (!saved) {
        return;
    }
    saveShared({{QStringLiteral("xfdy"), flag(CheckBox4)},
                {QStringLiteral("fkdy"), flag(CheckBox5)},
                {QStringLiteral("czdy"), flag(CheckBox6)},
                {QStringLiteral("qhpdy"), flag(CheckBox7)},
                {QStringLiteral("hwbqdy"), flag(CheckBox8)}});
}

void SettingsScreen::Button9Click() {
    // A click while a query is still running is ignored. The QPointer becomes null once the call
    // object has been deleted.
    if (m_balanceCall && !m_balanceCall->isFinished()) {
        return;
    }
    // The query runs in the background; the screen stays usable meanwhile.
    // The old figure goes at once: a balance shown is always the last answer.
    Button9->setEnabled(false);
    Edit6->clear();
    // The gateway settings are read from confg.ini again on every query, so values saved since the
    // last query take effect.
    m_gateway->setSettings(SmsGatewaySettings::fromConfig(m_ctx.app.config));
    m_balanceCall = m_gateway->start(
        Service1Soap::GetUserInfo(Edit4->text().trimmed(), Edit5->text().trimmed()));
    // Connected for each call, because each query produces a new SmsCall.
    connect(m_balanceCall, &SmsCall::finished, this, &SettingsScreen::onBalance);
}

void SettingsScreen::onBalance(const SmsReply& reply) {
    // The button is enabled again whatever the answer, so a failed query can be repeated.
    Button9->setEnabled(true);
    if (!reply.ok()) {
        m_ctx.say(this, reply.errorText, kApplicationTitle, MessageIcon::Error);
        return;
    }
    Edit6->setText(balanceFromUserInfo(reply.result));
}

}  // namespace velstra
