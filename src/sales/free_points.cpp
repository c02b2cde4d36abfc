#include "sales/free_points.h"

#include "sales/sale_records.h"

namespace velstra {

std::optional<PointsCard> lookupPointsCard(Tf_dm& dm, const QString& cardNumber) {
    Statement& q = dm.ADOQuery1;
    q.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), cardNumber);
    q.open();
    if (q.isEmpty()) {
        q.close();
        return std::nullopt;
    }
    PointsCard card{q.text(QStringLiteral("xingm")),       q.text(QStringLiteral("damwmingch")),
                    q.text(QStringLiteral("danwdizh")),    q.text(QStringLiteral("dianhhaom")),
                    q.text(QStringLiteral("kazhtaidaim")), q.real(QStringLiteral("kaye")),
                    q.text(QStringLiteral("hysr")),        q.text(QStringLiteral("jfye"))};
    q.close();
    return card;
}

GrantResult grantFreePoints(Tf_dm& dm, const PointsGrant& grant) {
    GrantResult result;
    Transaction tx(dm);
    if (!lockCardRow(dm, grant.cardNumber)) {
        return result;
    }
    Statement& q = dm.ADOQuery1;
    q.setSql(QStringLiteral("select jfye from huiyjibxinx where bianh=:a"));
    q.bindText(QStringLiteral("a"), grant.cardNumber);
    q.open();
    result.pointsBefore = q.isEmpty() ? 0 : q.integer(QStringLiteral("jfye"));
    q.close();
    result.pointsAfter = result.pointsBefore + grant.points;

    q.setSql(QStringLiteral("update huiyjibxinx set jfye=:a where bianh=:b"));
    q.bindInt(QStringLiteral("a"), result.pointsAfter);
    q.bindText(QStringLiteral("b"), grant.cardNumber);
    q.exec();

    q.setSql(QStringLiteral("insert into jifmingx (bianh,jf,jflb,caozyuandaim,sj,liushh) values "
                            "(:a1,:a2,:a3,:a4,:a5,:a6)"));
    q.bindText(QStringLiteral("a1"), grant.cardNumber);
    q.bindInt(QStringLiteral("a2"), grant.points);
    q.bindText(QStringLiteral("a3"), QStringLiteral("自由积分"));
    q.bindText(QStringLiteral("a4"), grant.operatorCode);
    q.bindDateTime(QStringLiteral("a5"), grant.now);
    q.bindText(QStringLiteral("a6"), kNoSaleSerial);
    q.exec();

    tx.commit();
    result.granted = true;
    return result;
}

}  // namespace velstra
