/*
 * Writes a member's editable details to the member table. It also turns the register's birthday
 * text back into the month and day the edit screen offers.
 */
#include "cards/member_edit.h"

#include "core/helpers.h"

namespace velstra {

void saveMemberDetails(DbSession& dm, const MemberDetails& details) {
    Statement& q = dm.primary;
    // The two statements differ only in hysr, and keepBirthday picks the one without :e, so e is
    // bound only when it is in the SQL.
    q.setSql(details.keepBirthday
                 ? QStringLiteral("update huiyjibxinx set xingm=:a,damwmingch=:b,danwdizh=:c,"
                                  "dianhhaom=:d where bianh=:f")
                 : QStringLiteral("update huiyjibxinx set xingm=:a,damwmingch=:b,danwdizh=:c,"
                                  "dianhhaom=:d,hysr=:e where bianh=:f"));
    q.bindText(QStringLiteral("a"), details.name);
    q.bindText(QStringLiteral("b"), details.unit);
    q.bindText(QStringLiteral("c"), details.address);
    q.bindText(QStringLiteral("d"), details.phone);
    if (!details.keepBirthday) {
        // The birthday is stored as the month followed by the day: "03" and "15" give "0315", and
        // two empty parts give empty text.
        q.bindText(QStringLiteral("e"), details.month + details.day);
    }
    q.bindText(QStringLiteral("f"), details.number);
    q.exec();
}

OfferedBirthday offeredBirthday(const QString& registerText) {
    const qsizetype monthMark = registerText.indexOf(QStringLiteral("月"));
    // Without 月, the first two characters count as the month. With it, "03月15日" gives month "03"
    // and day "15", while "05月日" gives day "日", which fails the digit test below.
    const QString month = monthMark < 0 ? registerText.left(2) : registerText.left(monthMark);
    const QString day = monthMark < 0 ? QString() : registerText.mid(monthMark + 1, 2);
    if (month.size() == 2 && day.size() == 2 && isDigitsOnly(month) && isDigitsOnly(day)) {
        return {month, day};
    }
    // An empty or non-digit month gives 0, which matches neither range and offers nothing; "05"
    // gives 5, so month "05", and "25" gives day "25".
    const int value = isDigitsOnly(month) && !month.isEmpty() ? month.toInt() : 0;
    if (value >= 1 && value <= 12) {
        return {padZeros(month, 2), QString()};
    }
    if (value >= 13 && value <= 31) {
        return {QString(), month};
    }
    return {};
}

}  // namespace velstra
