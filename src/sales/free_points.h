#pragma once
// Free points: points added to a member card outside any sale, with a points
// ledger row of kind "自由积分" that carries no sale serial.

#include "core/db_session.h"

#include <QDateTime>
#include <QString>

namespace velstra {

// The serial of a points row that belongs to no sale.
inline const QString kNoSaleSerial = QStringLiteral("000000000000");

struct PointsGrant {
    QString cardNumber;
    qint64 points = 0;
    QString operatorCode;  // czydm
    QDateTime now;
};

struct GrantResult {
    bool granted = false;  // false: no card has that number any more; nothing written
    qint64 pointsBefore = 0;
    qint64 pointsAfter = 0;
};

// Adds the points to the card's current points balance and writes the ledger
// row, in one transaction.
GrantResult grantFreePoints(DbSession& dm, const PointsGrant& grant);

}  // namespace velstra
