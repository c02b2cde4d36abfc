#pragma once

#include "ui/screen_dialog_ui.h"
#include "lists/list_fill_ui.h"
#include "cards/member_register.h"
#include "cards/member_sms.h"
#include "devices/sms_gateway.h"

#include <QPointer>
#include <QString>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velstra {

class ReportList;
class ReportView;
class MemberEditScreen;
class UpDownEdit;

// The register row a member action works on.
struct RegisterMember {
    QString number;
    QString name;
    QString unit;
    QString address;
    QString phone;
    QString birthday;  // as the register shows it: 03月15日
};

// Member register: the member list with its filters, birthday query, totals and
// export; the selected member's points, redemptions and messages; points
// redemption and a text message to the member.
class MemberRegisterScreen : public ScreenDialog {
    Q_OBJECT
public:
    MemberRegisterScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    // The query of the filters (查询); the member edit runs it again after saving.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void ListView1Click();

    std::optional<RegisterMember> selectedMember() const;
    MemberEditScreen* memberEdit() const { return m_edit; }
    // The text message under way, if any.
    SmsCall* smsCall() const { return m_smsCall; }
    // The register's read, block by block on a thread of its own.
    ListFill* fill() const { return m_fill; }

protected:
    void FormShow() override;
    void hideEvent(QHideEvent* event) override;

private:
    // Fills the register from one of the two queries, read in the background
    // (ListFill), and its totals once all is read.
    void fillRegister(const std::function<RegisterTotals(DbSession&, ReportRows&, const Progress&)>& query);
    // Takes the gateway's answer to a member SMS: logs it when sent, tells the operator.
    void smsAnswered(const MemberSms& sms, const SmsReply& reply);

    ReportView* ListView1;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QPushButton* Button6;
    QGroupBox* GroupBox2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QComboBox* dw;
    QComboBox* kzt;
    QLineEdit* Edit8;
    QPushButton* Button1;
    QPushButton* Button2;
    QGroupBox* GroupBox7;
    UpDownEdit* Edit9;
    UpDownEdit* Edit10;
    UpDownEdit* Edit11;
    UpDownEdit* Edit12;
    QPushButton* Button5;
    QGroupBox* GroupBox5;
    ReportList* ListView2;
    QGroupBox* GroupBox6;
    ReportList* ListView3;
    QGroupBox* GroupBox3;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QPlainTextEdit* Memo1;
    QPushButton* Button3;
    QGroupBox* GroupBox4;
    QPlainTextEdit* Memo2;
    QPushButton* Button4;

    MemberEditScreen* m_edit;
    ListFill* m_fill;
    SmsGateway* m_gateway;
    QPointer<SmsCall> m_smsCall;
};

}  // namespace velstra
