#pragma once
// The card book: a member card's row (huiyjibxinx) as the card screens read
// it, and the statements that lock it and write its deposit ledger rows
// (cunkmingx). Every action on a card's money finds, locks and books through
// here.

#include "core/db_session.h"
#include "core/money.h"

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
std::optional<CardRecord> findCard(DbSession& dm, const QString& number);
bool cardIssued(DbSession& dm, const QString& number);

// Appends one row to the deposit ledger.
void insertDeposit(DbSession& dm, const QString& number, Money amount, const QString& kind,
                   const QString& operatorCode, const QDateTime& when);

// Whether the deposit ledger holds that row: after a commit whose answer never
// came, the action's own row says whether it was recorded.
bool depositRecorded(DbSession& dm, const QString& number, Money amount, const QString& kind,
                     const QString& operatorCode, const QDateTime& when);

// Takes the card row's write lock for the rest of the transaction, so that a
// balance read after it is the one the write goes against. False when there
// is no card of that number.
bool lockCardRow(DbSession& dm, const QString& cardNumber);

}  // namespace velstra
