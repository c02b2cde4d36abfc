// The actions of a till far from its database: each one run over a relay that
// counts round trips and (unless the link itself is slow) holds every chunk back
// for VELSTRA_BENCH_DELAY_MS in each direction. The connection is TLS with the
// server verified. Each action is measured with the session's round-trip savings
// off (a statement prepared and dropped on every run, writes sent one by one)
// and on. bench/slow_link.sh starts the server and runs this; see README.md.

#include "app/schema.h"
#include "app/settings_table.h"
#include "cards/card_issue.h"
#include "cards/recharge.h"
#include "link_relay.h"
#include "sales/card_settlement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace velstra;

namespace {

QString env(const char* name, const QString& fallback = QString()) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

ConnectionSettings serverDirect(const QString& database) {
    ConnectionSettings s;
    s.engine = Engine::PostgreSQL;
    s.dataSource = env("VELSTRA_PG_HOST", QStringLiteral("127.0.0.1"));
    s.port = env("VELSTRA_PG_PORT", QStringLiteral("5432"));
    s.userId = env("VELSTRA_PG_USER", QStringLiteral("postgres"));
    s.databaseName = database;
    s.sslMode = QStringLiteral("require");
    return s;
}

const QString kDatabase = QStringLiteral("velstra_slow_link_bench");
const QDateTime kNow(QDate(2026, 3, 14), QTime(10, 0));

NewCard benchCard(int i) {
    NewCard c;
    c.number = QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
    c.name = QStringLiteral("会员") + QString::number(i);
    c.phone = QStringLiteral("13800000000");
    c.deposit = 1000;
    c.bonus = 0;
    c.paymentPassword = QStringLiteral("580247");
    c.operatorCode = QStringLiteral("0001");
    c.now = kNow;
    return c;
}

struct Figure {
    long roundTrips = 0;
    double medianMs = 0;
};

Figure measure(LinkRelay& relay, int runs, const std::function<void(int)>& action) {
    std::vector<double> times;
    long trips = 0;
    for (int i = 0; i < runs; ++i) {
        const long before = relay.roundTrips();
        QElapsedTimer t;
        t.start();
        action(i);
        times.push_back(t.nsecsElapsed() / 1e6);
        trips = relay.roundTrips() - before;
    }
    std::sort(times.begin(), times.end());
    return {trips, times[times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int delayMs = env("VELSTRA_BENCH_DELAY_MS", QStringLiteral("50")).toInt();
    const int runs = env("VELSTRA_BENCH_RUNS", QStringLiteral("5")).toInt();
    try {
        {
            Tf_dm admin(QStringLiteral("bench-admin"));
            admin.open(serverDirect(QStringLiteral("postgres")));
            admin.execDirect(QStringLiteral("drop database if exists ") + kDatabase);
            admin.execDirect(QStringLiteral("create database ") + kDatabase +
                             QStringLiteral(" encoding 'UTF8' template template0"));
        }
        {
            Tf_dm seed(QStringLiteral("bench-seed"));
            seed.open(serverDirect(kDatabase));
            initDatabase(seed, InitOptions{});
            for (int i = 1; i <= 50; ++i) {
                issueCard(seed, benchCard(i));
            }
        }

        const ConnectionSettings direct = serverDirect(kDatabase);
        LinkRelay relay(direct.dataSource.toStdString(), direct.port.toInt(), delayMs);
        ConnectionSettings far = direct;
        far.dataSource = env("VELSTRA_BENCH_TLS_HOST", QStringLiteral("localhost"));
        far.port = QString::number(relay.port());
        far.sslMode = QStringLiteral("verify-full");
        far.sslRootCert = env("VELSTRA_PG_CA");

        out << "Link: " << delayMs << " ms each way added by the relay; TLS verify-full; median of "
            << runs << " runs\n\n";
        out << "| action | round trips before | after | time before | after |\n";
        out << "|---|---|---|---|---|\n";

        struct Row {
            const char* name;
            Figure before, after;
        };
        std::vector<Row> rows;
        int nextCard = 1000;
        for (bool savings : {false, true}) {
            Tf_dm dm(QStringLiteral("bench-far"));
            const Figure connect = measure(relay, 1, [&](int) { dm.open(far); });
            dm.setRoundTripSavings(savings);
            SessionValues session;
            std::vector<std::pair<const char*, std::function<void(int)>>> actions = {
                {"connect (TLS, session set-up)", {}},
                {"login: read the settings", [&](int) { loadSettings(dm, session); }},
                {"card lookup", [&](int i) { findCard(dm, benchCard(1 + i % 50).number); }},
                {"card issue", [&](int) { issueCard(dm, benchCard(nextCard++)); }},
                {"recharge",
                 [&](int i) {
                     Recharge r{benchCard(1 + i % 50).number, 100, 10, QStringLiteral("0001"), kNow};
                     rechargeCard(dm, r);
                 }},
            };
            // A 10-line card sale on one of the cards, as the till hands it over.
            auto sale = [&](int i) {
                CardSale s;
                s.cardNumber = s.lookedUpCard = benchCard(1 + i % 50).number;
                for (int line = 1; line <= 10; ++line) {
                    s.basket.append({QStringLiteral("%1").arg(line, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("项目"), QStringLiteral("2"), QStringLiteral("1"),
                                     QStringLiteral("1"), QStringLiteral("2")});
                }
                s.total = QStringLiteral("20");
                s.earnedPoints = QStringLiteral("20");
                s.giftPoints = QStringLiteral("0");
                s.serialNumber = QStringLiteral("260314100000");
                s.operatorCode = QStringLiteral("0001");
                s.now = kNow;
                settleCardSale(dm, s);
            };
            actions.push_back({"10-line card settlement", sale});
            for (size_t a = 0; a < actions.size(); ++a) {
                if (rows.size() <= a) {
                    rows.push_back({actions[a].first, {}, {}});
                }
                // The first run of an action prepares its statements; the figure is
                // the steady state after it.
                const Figure f = a == 0 ? connect : (actions[a].second(0),
                                                     measure(relay, runs, actions[a].second));
                (savings ? rows[a].after : rows[a].before) = f;
            }
        }
        for (const Row& r : rows) {
            out << "| " << r.name << " | " << r.before.roundTrips << " | " << r.after.roundTrips
                << " | " << qRound(r.before.medianMs) << " ms | " << qRound(r.after.medianMs)
                << " ms |\n";
        }
    } catch (const DbError& e) {
        out << "slow_link_bench: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
