#pragma once

#include "ui/screen_dialog_ui.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace velstra {

class SmsCall;
class SmsGateway;
struct SettingValue;
struct SmsReply;

// Settings screen: the business's shared settings, this workstation's name,
// printers and SMS account, and the SMS account's balance.
class SettingsScreen : public ScreenDialog {
    Q_OBJECT
public:
    SettingsScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();

protected:
    void FormShow() override;

private:
    QGroupBox* group(const QString& caption, QLayout* fields, QPushButton* button);
    void saveShared(const QList<SettingValue>& values);
    bool saveWorkstation(const QString& section, const QList<SettingValue>& values);
    void fillPrinters(QComboBox* list, const QStringList& printers, const QString& setting);
    // What a printer list's selection is stored as: its position among the
    // system's printers, an ESC/POS printer's address, or -1 for none.
    QString printerSetting(const QComboBox* list) const;
    void onBalance(const SmsReply& reply);

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QComboBox* ComboBox1;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QCheckBox* CheckBox8;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;

    // The system's printers head both printer lists; the ESC/POS printers
    // that confg.ini names follow them.
    int m_systemPrinterCount = 0;
    SmsGateway* m_gateway;
    QPointer<SmsCall> m_balanceCall;
};

}  // namespace velstra
