#pragma once
// Member details edit: a member's name, unit, address, phone and birthday
// rewritten; the card number, balances, state and password stay.

#include "core/db_session.h"

#include <QString>

namespace velstra {

struct MemberDetails {
    QString number;
    QString name;     // xingm
    QString unit;     // damwmingch
    QString address;  // danwdizh
    QString phone;    // dianhhaom
    QString month;    // two digits, or empty with day: no birthday
    QString day;      // two digits, or empty with month
    // The birthday as stored stays (hysr is not written): the operator left
    // the month and day as they were offered.
    bool keepBirthday = false;
};

void saveMemberDetails(DbSession& dm, const MemberDetails& details);

// The month and day the edit offers for the register's birthday text
// ("03月15日"). A stored birthday of four digits gives its two parts as they
// are. One that is shorter (issued without a birthday, or with only a month
// or only a day) gives what can be read from it and leaves the rest empty:
// an empty birthday offers nothing; "05" offers month 05 (the register shows
// it as 05月日); "25", which can only be a day, offers day 25.
struct OfferedBirthday {
    QString month;
    QString day;
};
OfferedBirthday offeredBirthday(const QString& registerText);

}  // namespace velstra
