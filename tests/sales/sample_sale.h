#pragma once
// A card sale as the till would hand it to the printouts, and readable test
// failures for texts.

#include "devices/printouts.h"

#include <ostream>

// GoogleTest prints a QString (and so a QStringList) as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velstra::test {

inline BasketLineText basketLine(const QString& name, const QString& price, const QString& quantity,
                                 const QString& discount) {
    return BasketLineText{QStringLiteral("0001"), name, price, quantity, discount, QString()};
}

// Card 0000056789 of 李四, balance 100 and 100 points before the sale, 24 points
// earned and 5 given.
inline TillSaleText sampleCardSale(const QList<BasketLineText>& basket, const QString& total) {
    TillSaleText sale;
    sale.serialNumber = QStringLiteral("260304140322");
    sale.total = total;
    sale.basket = basket;
    sale.cardNumber = QStringLiteral("0000056789");
    sale.memberName = QStringLiteral("李四");
    sale.cardBalance = QStringLiteral("100");
    sale.earnedPoints = QStringLiteral("24");
    sale.giftPoints = QStringLiteral("5");
    sale.pointsBalance = QStringLiteral("100");
    return sale;
}

}  // namespace velstra::test
