#pragma once
// Card issue: a new member row with its opening balance and the two deposit
// ledger rows, written together or not at all.

#include "cards/card_book.h"
#include "core/db_session.h"
#include "devices/printouts.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velstra {

// Address and phone of the unit of that name; empty texts when there is none.
struct UnitContact {
    QString address;
    QString phone;
};
UnitContact unitContact(DbSession& dm, const QString& unitName);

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
CardIssue issueCard(DbSession& dm, const NewCard& card);

// What the opening receipt prints for an issued card.
CardIssueText cardIssueText(const NewCard& card);

}  // namespace velstra
