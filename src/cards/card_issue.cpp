/*
 * Issues member cards. It also looks up a unit's address and phone and brings birthday parts to
 * two digits. issueCard checks the number again inside its Transaction, inserts the member row and
 * both deposit ledger rows, and commits. If the commit's answer is lost, it looks for the deposit
 * row to decide whether the commit landed. A number found taken, before writing or after the key
 * refuses the insert, gives AlreadyIssued.
 */
#include "cards/card_issue.h"

namespace velstra {

UnitContact unitContact(DbSession& dm, const QString& unitName) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from danwbiao where danwmingch=:a"));
    q.bindText(QStringLiteral("a"), unitName);
    // An unknown unit leaves both fields empty; the statement is closed either way.
    q.open();
    UnitContact contact;
    if (!q.isEmpty()) {
        contact.address = q.text(QStringLiteral("danwdizh"));
        contact.phone = q.text(QStringLiteral("dianhhaom"));
    }
    q.close();
    return contact;
}

QString birthdayPart(const QString& typed) {
    // "3" becomes "03", "12" stays as it is, and an empty part stays empty.
    return typed.isEmpty() ? typed : typed.rightJustified(2, QLatin1Char('0'));
}

CardIssue issueCard(DbSession& dm, const NewCard& card) {
    try {
        Transaction transaction(dm);
        // Checked inside the transaction, so the test and the insert go out under one transaction.
        if (cardIssued(dm, card.number)) {
            return CardIssue::AlreadyIssued;
        }
        Statement& q = dm.secondary;
        q.setSql(QStringLiteral(
            "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,"
            "beizh,kaikriq,kazhtaidaim,jfye,hysr) values "
            "(:a1,:a2,:a3,:a4,:a5,:a6,:a7,:a8,:a9,:a10,:a11,:a12)"));
        q.bindText(QStringLiteral("a1"), card.number);
        q.bindText(QStringLiteral("a2"), card.name);
        q.bindText(QStringLiteral("a3"), card.phone);
        q.bindText(QStringLiteral("a4"), card.address);
        q.bindText(QStringLiteral("a5"), card.unit);
        // The opening balance includes the bonus: a deposit of 100 with a bonus of 20 opens the
        // card at 120.
        q.bindMoney(QStringLiteral("a6"), card.deposit + card.bonus);
        q.bindText(QStringLiteral("a7"), card.paymentPassword);
        q.bindText(QStringLiteral("a8"), QString());
        // Opened-on keeps only the date at midnight, while both deposit rows carry the full time
        // in card.now.
        q.bindDateTime(QStringLiteral("a9"), QDateTime(card.now.date(), QTime(0, 0)));
        q.bindText(QStringLiteral("a10"), kNormalCard);
        q.bindInt(QStringLiteral("a11"), 0);
        q.bindText(QStringLiteral("a12"), card.birthMonth + card.birthDay);
        q.exec();
        insertDeposit(dm, card.number, card.deposit, kIssueDeposit, card.operatorCode, card.now);
        insertDeposit(dm, card.number, card.bonus, kIssueBonus, card.operatorCode, card.now);
        // The check looks for the issue deposit row by all its values. The two texts name the card
        // and tell the operator how to check by hand.
        commitAndConfirm(
            transaction, dm,
            [&] {
                return depositRecorded(dm, card.number, card.deposit, kIssueDeposit,
                                       card.operatorCode, card.now);
            },
            QStringLiteral("这张卡"),
            QStringLiteral("连接恢复后在“智能卡信息表”中查找这个卡号，没有再重新发卡。"));
        return CardIssue::Issued;
    } catch (const CommitOutcomeUnknown&) {
        // Rethrown untouched, so the caller can tell an uncertain commit from a plain failure.
        throw;
    } catch (const DbError&) {
        // Another workstation may have issued the number since the test above:
        // the database's key on the card number refused this row.
        if (!dm.inTransaction() && cardIssued(dm, card.number)) {
            return CardIssue::AlreadyIssued;
        }
        throw;
    }
}

CardIssueText cardIssueText(const NewCard& card) {
    CardIssueText text;
    text.cardNumber = card.number;
    text.name = card.name;
    text.unit = card.unit;
    text.address = card.address;
    text.phone = card.phone;
    text.birthMonth = card.birthMonth;
    text.birthDay = card.birthDay;
    text.deposit = card.deposit;
    text.bonus = card.bonus;
    return text;
}

}  // namespace velstra
