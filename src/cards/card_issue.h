#pragma once
// Card issue: a new member row with its opening balance and the two deposit
// ledger rows, written together or not at all. Also the member-card row as the
// card screens read it, shared by recharge, loss, reissue and payment password.

#include "app/db_session.h"
#include "sales/printouts.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velstra {

// Card states (kazhtaidaim).
inline const QString kNormalCard = QStringLiteral("正常卡");
inline const QString kLostCard = QStringLiteral("挂失卡");

// Deposit ledger kinds (cunkleib).
inline const QString kIssueDeposit = QStringLiteral("发卡");
inline const QString kIssueBonus = QStringLiteral("发卡赠送");
inline const QString kRechargeDeposit = QStringLiteral("充值");
inline const QString kRechargeBonus = QStringLiteral("充值赠送");

// Card numbers as typed are at most 11 digits.
inline constexpr int kCardNumberMaxLength = 11;

// One row of huiyjibxinx.
struct CardRecord {
    QString number;           // bianh
    QString name;             // xingm
    QString phone;            // dianhhaom
    QString address;          // danwdizh
    QString unit;             // damwmingch
    Money balance;            // kaye
    QString paymentPassword;  // zhifmim
    QString remark;           // beizh
    QDateTime openedOn;       // kaikriq
    QString state;            // kazhtaidaim
    QString points;           // jfye, as text
    QString birthday;         // hysr: month then day, two digits each when given

    QString birthMonth() const { return birthday.left(2); }
    QString birthDay() const { return birthday.mid(2, 2); }
};

// The card of that (already padded) number, if it was issued.
std::optional<CardRecord> findCard(Tf_dm& dm, const QString& number);
bool cardIssued(Tf_dm& dm, const QString& number);

// Appends one row to the deposit ledger.
void insertDeposit(Tf_dm& dm, const QString& number, Money amount, const QString& kind,
                   const QString& operatorCode, const QDateTime& when);

// Whether the deposit ledger holds that row: after a commit whose answer never
// came, the action's own row says whether it was recorded.
bool depositRecorded(Tf_dm& dm, const QString& number, Money amount, const QString& kind,
                     const QString& operatorCode, const QDateTime& when);

// Address and phone of the unit of that name; empty texts when there is none.
struct UnitContact {
    QString address;
    QString phone;
};
UnitContact unitContact(Tf_dm& dm, const QString& unitName);

// A birthday month or day as stored: two digits with "0" in front, or empty.
QString birthdayPart(const QString& typed);

struct NewCard {
    QString number;  // padded
    QString name;
    QString phone;
    QString address;
    QString unit;
    QString birthMonth;  // as birthdayPart() gives it
    QString birthDay;
    Money deposit;
    Money bonus;
    QString paymentPassword;
    QString operatorCode;
    QDateTime now;
};

enum class CardIssue { Issued, AlreadyIssued };

// Writes the member row (balance deposit + bonus, state normal, points 0, opened
// today) and the deposit and bonus ledger rows, in one transaction. The number is
// tested again inside it, so that of two workstations issuing the same number
// only one succeeds; the other gets AlreadyIssued and writes nothing.
CardIssue issueCard(Tf_dm& dm, const NewCard& card);

// What the opening receipt prints for an issued card.
CardIssueText cardIssueText(const NewCard& card);

}  // namespace velstra
