/*
 * Redeems member points in one transaction. The card row is locked, its points are read and
 * reduced, and the new balance and a redemption row are written. The commit is then confirmed by
 * looking for that row. A card that cannot be locked or read gives the default result, CardGone,
 * with nothing written.
 */
#include "cards/redemption.h"

#include "cards/card_book.h"

namespace velstra {

RedemptionResult redeemPoints(DbSession& dm, const Redemption& redemption) {
    Transaction transaction(dm);
    // No sale or grant on another workstation changes the points between the
    // read below and the update.
    if (!lockCardRow(dm, redemption.number)) {
        return {};
    }
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), redemption.number);
    q.open();
    if (q.isEmpty()) {
        q.close();
        return {};
    }
    // For example, 120 points less 50 redeemed leaves 70. Redeeming 150 gives -30, which is
    // NotEnoughPoints, and the function returns before any write.
    const qint64 balance = q.integer(QStringLiteral("jfye")) - redemption.points;
    q.close();
    if (balance < 0) {
        return {RedemptionOutcome::NotEnoughPoints, 0};
    }
    setCardPoints(dm, redemption.number, balance);
    insertRedemptionRow(dm, {redemption.number, redemption.points, redemption.now,
                             redemption.remark, redemption.operatorCode, balance});
    commitAndConfirm(
        transaction, dm,
        [&] {
            // Looks for a redemption row with this redemption's number, time, operator and points,
            // using the secondary statement.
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
