#pragma once
// Free points: points added to a member card outside any sale, with a points
// ledger row of kind "自由积分" that carries no sale serial.

#include "app/db_session.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velstra {

// The serial of a points row that belongs to no sale.
inline const QString kNoSaleSerial = QStringLiteral("000000000000");

// A card as the free-points screen shows it.
struct PointsCard {
    QString name;     // xingm
    QString unit;     // damwmingch
    QString address;  // danwdizh
    QString phone;    // dianhhaom
    QString state;    // kazhtaidaim
    double balance = 0;  // kaye
    QString birthday;    // hysr, MMdd
    QString points;      // jfye as stored
};

// The card with that (already zero-filled) number, or nothing.
std::optional<PointsCard> lookupPointsCard(Tf_dm& dm, const QString& cardNumber);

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
GrantResult grantFreePoints(Tf_dm& dm, const PointsGrant& grant);

}  // namespace velstra
