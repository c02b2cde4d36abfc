#include "cards/redemption.h"

namespace velstra {

RedemptionResult redeemPoints(DbSession& dm, const Redemption& redemption) {
    Transaction transaction(dm);
    // Writing the row unchanged takes its lock on every engine: no sale or
    // grant on another workstation changes the points between the read below
    // and the update.
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("update huiyjibxinx set jfye=jfye where bianh=:a"));
    q.bindText(QStringLiteral("a"), redemption.number);
    if (q.exec() == 0) {
        return {};
    }
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), redemption.number);
    q.open();
    if (q.isEmpty()) {
        q.close();
        return {};
    }
    const qint64 balance = q.integer(QStringLiteral("jfye")) - redemption.points;
    q.close();
    if (balance < 0) {
        return {RedemptionOutcome::NotEnoughPoints, 0};
    }
    q.setSql(QStringLiteral("update huiyjibxinx set jfye=:a where bianh=:b"));
    q.bindInt(QStringLiteral("a"), balance);
    q.bindText(QStringLiteral("b"), redemption.number);
    q.exec();
    q.setSql(QStringLiteral(
        "insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) values "
        "(:a1,:a2,:a3,:a4,:a5,:a6)"));
    q.bindText(QStringLiteral("a1"), redemption.number);
    q.bindInt(QStringLiteral("a2"), redemption.points);
    q.bindDateTime(QStringLiteral("a3"), redemption.now);
    q.bindText(QStringLiteral("a4"), redemption.remark);
    q.bindText(QStringLiteral("a5"), redemption.operatorCode);
    q.bindInt(QStringLiteral("a6"), balance);
    q.exec();
    commitAndConfirm(
        transaction, dm,
        [&] {
            Statement& look = dm.secondary;
            look.setSql(QStringLiteral("select * from jifduihmingx where bianh=:a and sj=:b and "
                                       "caozyuandma=:c and dhjf=:d"));
            look.bindInt(QStringLiteral("d"), redemption.points);
            look.bindText(QStringLiteral("a"), redemption.number);
            look.bindDateTime(QStringLiteral("b"), redemption.now);
            look.bindText(QStringLiteral("c"), redemption.operatorCode);
            return look.exists();
        },
        QStringLiteral("本次积分兑换"),
        QStringLiteral("连接恢复后在会员的兑换记录中查看，没有这次兑换再重新兑换。"));
    return {RedemptionOutcome::Redeemed, balance};
}

}  // namespace velstra
