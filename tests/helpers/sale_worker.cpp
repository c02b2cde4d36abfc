// Settles card sales and grants points on an SQLite database until it is killed.
// The sales tests start it, kill it at random moments and then check that every
// sale is whole or absent and that the balances match the ledgers.
//
//     velstra_sale_worker DATABASE SEED

#include "core/db_session.h"
#include "core/helpers.h"
#include "sales/card_settlement.h"
#include "sales/free_points.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

using namespace velstra;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velstra_sale_worker DATABASE SEED\n");
        return 2;
    }
    QRandomGenerator random(args[2].toUInt());
    ConnectionSettings settings;
    settings.engine = Engine::SQLite;
    settings.databaseName = args[1];
    DbSession dm;
    try {
        dm.open(settings);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const QString card = QStringLiteral("00000000%1").arg(random.bounded(1, 4), 2, 10, QLatin1Char('0'));
        try {
            if (random.bounded(4) == 0) {
                grantFreePoints(dm, PointsGrant{card, random.bounded(0, 20), QStringLiteral("0001"),
                                                QDateTime::currentDateTime()});
                continue;
            }
            // Halves of a yuan add up exactly, so balances and ledgers compare exactly.
            const int price = random.bounded(1, 20);
            CardSale sale;
            sale.lookedUpCard = card;
            sale.cardNumber = card;
            sale.basket = {
                BasketLineText{QStringLiteral("0001"), QStringLiteral("洗车"), QString::number(price),
                               QStringLiteral("1"), QStringLiteral("1"), QString::number(price)},
                BasketLineText{QStringLiteral("9999"), QStringLiteral("自助消费"),
                               QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("1"),
                               QStringLiteral("0.5")}};
            sale.total = floatToText(price + 0.5);
            sale.earnedPoints = QString::number(price);
            sale.giftPoints = QString::number(random.bounded(0, 3));
            sale.now = QDateTime::currentDateTime();
            sale.serialNumber = MakeLiushh(sale.now);
            sale.operatorCode = QStringLiteral("0001");
            settleCardSale(dm, sale);
        } catch (const DbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 1;
        }
    }
}
