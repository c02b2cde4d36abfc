#include "cards/card_book.h"

namespace velstra {

namespace {

CardRecord readCard(const Statement& q) {
    CardRecord card;
    card.number = q.text(QStringLiteral("bianh"));
    card.name = q.text(QStringLiteral("xingm"));
    card.phone = q.text(QStringLiteral("dianhhaom"));
    card.address = q.text(QStringLiteral("danwdizh"));
    card.unit = q.text(QStringLiteral("damwmingch"));
    card.balance = q.money(QStringLiteral("kaye"));
    card.paymentPassword = q.text(QStringLiteral("zhifmim"));
    card.remark = q.text(QStringLiteral("beizh"));
    card.openedOn = q.dateTime(QStringLiteral("kaikriq"));
    card.state = q.text(QStringLiteral("kazhtaidaim"));
    card.points = q.text(QStringLiteral("jfye"));
    card.birthday = q.text(QStringLiteral("hysr"));
    return card;
}

}  // namespace

std::optional<CardRecord> findCard(DbSession& dm, const QString& number) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), number);
    q.open();
    std::optional<CardRecord> card;
    if (!q.isEmpty()) {
        card = readCard(q);
    }
    q.close();
    return card;
}

bool cardIssued(DbSession& dm, const QString& number) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), number);
    return q.exists();
}

void insertDeposit(DbSession& dm, const QString& number, Money amount, const QString& kind,
                   const QString& operatorCode, const QDateTime& when) {
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral(
        "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values (:a1,:a2,:a3,:a4,:a5)"));
    q.bindText(QStringLiteral("a1"), number);
    q.bindMoney(QStringLiteral("a2"), amount);
    q.bindText(QStringLiteral("a3"), kind);
    q.bindText(QStringLiteral("a4"), operatorCode);
    q.bindDateTime(QStringLiteral("a5"), when);
    q.exec();
}

bool depositRecorded(DbSession& dm, const QString& number, Money amount, const QString& kind,
                     const QString& operatorCode, const QDateTime& when) {
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral("select * from cunkmingx where bianh=:a and cunkleib=:b and rq=:c "
                            "and caozyuandma=:d and kae=:e"));
    q.bindText(QStringLiteral("a"), number);
    q.bindText(QStringLiteral("b"), kind);
    q.bindDateTime(QStringLiteral("c"), when);
    q.bindText(QStringLiteral("d"), operatorCode);
    q.bindMoney(QStringLiteral("e"), amount);
    return q.exists();
}

bool lockCardRow(DbSession& dm, const QString& cardNumber) {
    // An update that changes nothing takes the row's write lock on every engine.
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("update huiyjibxinx set kaye=kaye where bianh=:a"));
    q.bindText(QStringLiteral("a"), cardNumber);
    return q.exec() > 0;
}

}  // namespace velstra
