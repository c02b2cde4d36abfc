// A card sale on SQLite through the program's own code, against the same
// statements run bare by the sqlite3 shell. bench/run till drives it; each mode
// is a process of its own:
//
//   sale_bench --prepare DB               a database with 500 cards that cover every sale
//   sale_bench --program DB [--sales N]   N card sales as the till records them
//                                         (settleCardSale); prints the time of the sales
//   sale_bench --script DB FILE [--sales N]
//                                         the same N sales, every statement the
//                                         program ran written to FILE with its
//                                         values, for `sqlite3 DB < FILE`
//
// The sales are the same in every mode: card, basket and time follow from the
// sale's number alone, so that a fresh copy of the prepared database gets the
// same rows from the program and from the script.

#include "bench_cards.h"
#include "core/db_engines.h"
#include "core/helpers.h"
#include "core/schema.h"
#include "sales/card_settlement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <sqlite3.h>

using namespace velstra;

namespace {

constexpr int kCards = 500;
const QString kOperator = QStringLiteral("0001");
const QDateTime kStart(QDate(2026, 12, 1), QTime(9, 0));

QString cardNumber(int i) { return QStringLiteral("8%1").arg(i, 9, 10, QLatin1Char('0')); }

void openSqlite(DbSession& dm, const QString& path) {
    ConnectionSettings settings;
    settings.engine = Engine::SQLite;
    settings.databaseName = path;
    dm.open(settings);
}

void prepare(const QString& path) {
    QFile::remove(path);
    QFile create(path);
    create.open(QIODevice::WriteOnly);
    create.close();
    DbSession dm(QStringLiteral("sale-bench"));
    openSqlite(dm, path);
    initDatabase(dm, InitOptions{});
    for (int i = 1; i <= kCards; ++i) {
        bench::issueCard(dm, cardNumber(i), QStringLiteral("会员%1").arg(i), Money::fromYuan(1000000),
                         kStart.addSecs(-3600));
    }
}

// Sale n: a card of the 500, one to four lines, a second apart.
CardSale saleNumber(int n) {
    CardSale sale;
    sale.cardNumber = sale.lookedUpCard = cardNumber(1 + n % kCards);
    Money total;
    for (int line = 0; line <= n % 4; ++line) {
        const Money price = Money::fromUnits((100 + (n * 7 + line * 13) % 4900) * 100);
        const int quantity = 1 + line % 3;
        sale.basket.append({padCode(QString::number(1 + line)), QStringLiteral("项目%1").arg(line), price.text(),
                            QString::number(quantity), QStringLiteral("1"), price.text()});
        total += price * quantity;
    }
    sale.total = total.text();
    sale.earnedPoints = QString::number(RoundHalfUp(total));
    sale.giftPoints = QStringLiteral("0");
    sale.now = kStart.addSecs(n);
    sale.serialNumber = MakeLiushh(sale.now);
    sale.operatorCode = kOperator;
    return sale;
}

// Runs the sales; false when one was not recorded.
bool sell(DbSession& dm, int sales) {
    for (int n = 0; n < sales; ++n) {
        if (!settleCardSale(dm, saleNumber(n)).recorded()) {
            std::fprintf(stderr, "sale %d was not recorded\n", n);
            return false;
        }
    }
    return true;
}

// Every statement as it starts, with the values bound: the script's lines.
int traceStatement(unsigned, void* context, void* statement, void* text) {
    if (static_cast<const char*>(text)[0] == '-' && static_cast<const char*>(text)[1] == '-') {
        return 0;  // a trigger's own statement
    }
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (expanded) {
        std::fprintf(static_cast<FILE*>(context), "%s;\n", expanded);
        sqlite3_free(expanded);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SetLocaleFormats();
    const QStringList args = application.arguments();
    const qsizetype salesAt = args.indexOf(QStringLiteral("--sales"));
    const int sales = salesAt > 0 && salesAt + 1 < args.size() ? args.at(salesAt + 1).toInt() : 2000;
    try {
        if (args.size() >= 3 && args.at(1) == QLatin1String("--prepare")) {
            prepare(args.at(2));
            return 0;
        }
        if (args.size() >= 3 && args.at(1) == QLatin1String("--program")) {
            DbSession dm(QStringLiteral("sale-bench"));
            openSqlite(dm, args.at(2));
            QElapsedTimer clock;
            clock.start();
            if (!sell(dm, sales)) {
                return 1;
            }
            std::printf("%d sales %.3f s\n", sales, static_cast<double>(clock.nsecsElapsed()) / 1e9);
            return 0;
        }
        if (args.size() >= 4 && args.at(1) == QLatin1String("--script")) {
            DbSession dm(QStringLiteral("sale-bench"));
            openSqlite(dm, args.at(2));
            FILE* out = std::fopen(args.at(3).toLocal8Bit().constData(), "w");
            if (!out) {
                return 2;
            }
            std::fprintf(out, ".bail on\n");
            sqlite3_trace_v2(sqliteHandle(dm), SQLITE_TRACE_STMT, traceStatement, out);
            const bool done = sell(dm, sales);
            sqlite3_trace_v2(sqliteHandle(dm), 0, nullptr, nullptr);
            std::fclose(out);
            return done ? 0 : 1;
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "sale_bench: %s\n", e.text().toUtf8().constData());
        return 1;
    }
    std::fprintf(stderr, "usage: sale_bench --prepare DB | --program DB [--sales N] | --script DB FILE [--sales N]\n");
    return 2;
}
