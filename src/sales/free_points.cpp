/*
 * Grants points to a card outside any sale. It locks the card's row, reads its points, writes the
 * new total and a 自由积分 points row, and commits. If the answer to the commit is lost, the points
 * row is looked up by card, kind, time, operator and points. When the card cannot be locked or
 * found, it returns with granted false and the transaction uncommitted.
 */
#include "sales/free_points.h"

#include "cards/card_book.h"
#include "sales/sale_records.h"

namespace velstra {

GrantResult grantFreePoints(DbSession& dm, const PointsGrant& grant) {
    GrantResult result;
    Transaction tx(dm);
    // The row is locked before it is read, so the points added to are the ones the update
    // replaces.
    if (!lockCardRow(dm, grant.cardNumber)) {
        return result;
    }
    const std::optional<CardRecord> card = findCard(dm, grant.cardNumber);
    if (!card) {
        return result;
    }
    result.pointsBefore = fieldInteger(card->points);
    // For example, a card with 120 points granted 30 ends at 150.
    result.pointsAfter = result.pointsBefore + grant.points;

    setCardPoints(dm, grant.cardNumber, result.pointsAfter);
    insertPointsRow(dm, {grant.cardNumber, grant.points, QStringLiteral("自由积分"),
                         grant.operatorCode, grant.now, kNoSaleSerial});

    commitAndConfirm(
        tx, dm,
        [&] {
            Statement& look = dm.secondary;
            look.setSql(QStringLiteral("select * from jifmingx where bianh=:a and jflb=:b and sj=:c "
                                       "and caozyuandaim=:d and jf=:e"));
            look.bindInt(QStringLiteral("e"), grant.points);
            look.bindText(QStringLiteral("a"), grant.cardNumber);
            look.bindText(QStringLiteral("b"), QStringLiteral("自由积分"));
            look.bindDateTime(QStringLiteral("c"), grant.now);
            look.bindText(QStringLiteral("d"), grant.operatorCode);
            return look.exists();
        },
        QStringLiteral("本次赠送的积分"),
        QStringLiteral("连接恢复后在“积分明细表”中查看这张卡今天的自由积分，没有再重新赠送。"));
    // This is reached only when commitAndConfirm returns rather than throws.
    result.granted = true;
    return result;
}

}  // namespace velstra
