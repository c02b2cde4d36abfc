// The actions of a till far from its database: each one run over a relay that
// counts round trips and (unless the link itself is slow) holds every chunk back
// for VELSTRA_BENCH_DELAY_MS in each direction. The connection is TLS with the
// server verified. Each action is measured with the session's round-trip savings
// off (a statement prepared and dropped on every run, writes sent one by one)
// and on. bench/slow_link.sh starts the server and runs this; see README.md.

#include "core/login.h"
#include "core/schema.h"
#include "core/settings_table.h"
#include "cards/card_issue.h"
#include "cards/recharge.h"
#include "link_relay.h"
#include "reports/sale_journals.h"
#include "sales/card_settlement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <libpq-fe.h>

using namespace velstra;

namespace {

// Reads an environment variable as local 8-bit text. A variable that is unset and one set to an
// empty value both give the fallback, so an empty value cannot override a non-empty default.
QString env(const char* name, const QString& fallback = QString()) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

// Connects straight to the PostgreSQL server, not through the relay, with host, port and user
// taken from the environment or local defaults. sslMode require encrypts the link without checking
// the server's certificate; main builds the far connection from this and raises it to verify-full.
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

// main drops and recreates this database on every run, so nothing in it survives between runs.
const QString kDatabase = QStringLiteral("velstra_slow_link_bench");
const QDateTime kNow(QDate(2026, 3, 14), QTime(10, 0));
// The busy day whose card journal is opened; the days before it are outside
// the date range, and the sales the benchmark settles fall on the day after.
const QDate kBusyDay(2026, 3, 13);

// 40 items; 250 members (cards 101 to 350) buying on the busy day in 400 card
// sales of 1 to 5 lines, some lines self-service (9999) and some of an item no
// longer in the catalog (0041); 4,800 sales on the twelve days before. Returns
// the busy day's line count.
qint64 seedJournal(DbSession& dm) {
    // The rows are generated on the server with generate_series, so seeding takes one round trip
    // per statement. Busy-day sale s goes to card 101 + s%250 and has 1 + s%5 lines: 1,200 lines
    // over 400 sales. Line l is item 9999 when (s*5+l)%23 is 0. Otherwise it is 0041 when s%97 is
    // 0 (s = 0, 97, 194, 291, 388), and otherwise item 1 + (s*7+l)%40. The 4,800 earlier sales are
    // 216 s apart, which is 12 days, with 3 lines each: 14,400 lines.
    const char* statements[] = {
        "insert into xiaofxiangm (kembianh,kemmingch,danj,beizh) "
        "select lpad(i::text,4,'0'),'项目'||i,i,'' from generate_series(1,40) i",
        "insert into huiyjibxinx (bianh,xingm,damwmingch,kaye,jfye) "
        "select lpad(i::text,10,'0'),'会员'||i,'单位'||(i%20),100,0 from generate_series(101,350) i",
        "insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
        "select '26031300'||lpad(s::text,4,'0'),lpad((101+s%250)::text,10,'0'),10,"
        "timestamp '2026-03-13 08:00' + s*interval '100 seconds','','0001',90 "
        "from generate_series(0,399) s",
        "insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
        "select '26031300'||lpad(s::text,4,'0'),lpad((101+s%250)::text,10,'0'),"
        "case when (s*5+l)%23=0 then '9999' when s%97=0 then '0041' "
        "else lpad((1+(s*7+l)%40)::text,4,'0') end,2,l,1,2 "
        "from generate_series(0,399) s, generate_series(1,5) l where l<=1+s%5",
        "insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
        "select '25'||lpad(s::text,10,'0'),lpad((101+s%250)::text,10,'0'),10,"
        "timestamp '2026-03-01' + s*interval '216 seconds','','0001',90 "
        "from generate_series(0,4799) s",
        "insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
        "select '25'||lpad(s::text,10,'0'),lpad((101+s%250)::text,10,'0'),"
        "lpad((1+(s*7+l)%40)::text,4,'0'),2,l,1,2 "
        "from generate_series(0,4799) s, generate_series(1,3) l",
    };
    // The statements run in array order, each as plain text and without a transaction of its own.
    for (const char* sql : statements) {
        dm.execDirect(QString::fromUtf8(sql));
    }
    // Counts the busy day by its serial prefix: 80 × (1+2+3+4+5) = 1,200 lines. The journal action
    // later demands exactly this count.
    Statement& st = dm.primary;
    st.setSql(QStringLiteral("select count(*) from xiaofmingxliush where liushh like '26031300%'")).open();
    const qint64 lines = st.integer(0);
    st.close();
    return lines;
}

// Card i has a 10-digit zero-padded number (i = 7 gives 0000000007), a 1000-yuan deposit and no
// bonus. Lookups, recharges and sales use cards 1 to 50 through 1 + i%50. Issues start numbering
// at 1000, so they stay clear of those cards and of the seeded members 101 to 350.
NewCard benchCard(int i) {
    NewCard c;
    c.number = QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
    c.name = QStringLiteral("会员") + QString::number(i);
    c.phone = QStringLiteral("13800000000");
    c.deposit = Money::fromYuan(1000);
    c.bonus = Money();
    c.paymentPassword = QStringLiteral("580247");
    c.operatorCode = QStringLiteral("0001");
    c.now = kNow;
    return c;
}

// One cell pair of the printed table: the round trips of a single run, and the median time in
// milliseconds.
struct Figure {
    long roundTrips = 0;
    double medianMs = 0;
};

// Runs the action `runs` times, passing the run index, and times each run. trips is overwritten on
// every run, so the figure holds the last run's round-trip count, not a total. The time is the
// middle of the sorted list: runs = 5 gives index 2. For an even count, the upper of the two
// middle values is taken.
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
    // A value that is not a number becomes 0 through toInt.
    const int delayMs = env("VELSTRA_BENCH_DELAY_MS", QStringLiteral("50")).toInt();
    const int runs = env("VELSTRA_BENCH_RUNS", QStringLiteral("5")).toInt();
    qint64 journalLines = 0;
    try {
        {
            // The admin session connects to the postgres database, because PostgreSQL cannot drop
            // a database that has a session open on it. The braces close this session before the
            // new database is used.
            DbSession admin(QStringLiteral("bench-admin"));
            admin.open(serverDirect(QStringLiteral("postgres")));
            admin.execDirect(QStringLiteral("drop database if exists ") + kDatabase);
            // template0 is the template that lets the new database's encoding be set to UTF8
            // regardless of template1.
            admin.execDirect(QStringLiteral("create database ") + kDatabase +
                             QStringLiteral(" encoding 'UTF8' template template0"));
        }
        {
            // Seeding connects directly, so none of its traffic reaches the relay's count. The
            // schema, cards 1 to 50 and the journal rows all exist before any far session opens.
            DbSession seed(QStringLiteral("bench-seed"));
            seed.open(serverDirect(kDatabase));
            initDatabase(seed, InitOptions{});
            for (int i = 1; i <= 50; ++i) {
                issueCard(seed, benchCard(i));
            }
            journalLines = seedJournal(seed);
        }

        const ConnectionSettings direct = serverDirect(kDatabase);
        // The relay forwards to the real server and adds delayMs in each direction. far connects
        // to the relay's port under the host name from VELSTRA_BENCH_TLS_HOST. verify-full checks
        // the server certificate against that name, so the name must match the certificate even
        // though the bytes travel through the relay.
        LinkRelay relay(direct.dataSource.toStdString(), direct.port.toInt(), delayMs);
        ConnectionSettings far = direct;
        far.dataSource = env("VELSTRA_BENCH_TLS_HOST", QStringLiteral("localhost"));
        far.port = QString::number(relay.port());
        far.sslMode = QStringLiteral("verify-full");
        far.sslRootCert = env("VELSTRA_PG_CA");

        out << "Card journal: " << journalLines << " lines on " << kBusyDay.toString(Qt::ISODate)
            << ", 250 cards, 40 items and 9999, 14,400 lines on the days before\n";
        out << "Link: " << delayMs << " ms each way added by the relay; TLS verify-full; median of "
            << runs << " runs\n\n";
        out << "| action | round trips before | after | time before | after |\n";
        out << "|---|---|---|---|---|\n";

        struct Row {
            const char* name;
            Figure before, after;
        };
        std::vector<Row> rows;
        // nextCard is declared outside the loop, so the second pass goes on numbering after the
        // first. Every issue therefore inserts a card number not used before.
        int nextCard = 1000;
        // Two passes run identical actions: savings off fills the before columns and savings on
        // fills the after columns. Each pass opens its own session, so nothing prepared in the
        // first pass helps the second.
        for (bool savings : {false, true}) {
            DbSession dm(QStringLiteral("bench-far"));
            // Connecting is measured once per pass. Action 0 has an empty function and takes this
            // figure instead of running.
            const Figure connect = measure(relay, 1, [&](int) { dm.open(far); });
            if (savings) {
                // The Qt driver handle is a QVariant holding a PGconn*. It is unwrapped so libpq
                // can report the negotiated TLS protocol and cipher; this is printed only once, in
                // the second pass.
                const QVariant handle = dm.database().driver()->handle();
                PGconn* conn = *static_cast<PGconn* const*>(handle.data());
                out << "Encryption: " << PQsslAttribute(conn, "protocol") << ", "
                    << PQsslAttribute(conn, "cipher") << "\n\n";
            }
            // Savings are set after the connection opens, so they affect only the actions below.
            dm.setRoundTripSavings(savings);
            // session is shared across runs, and serverTimeAndSettings fills it after czydm is
            // set.
            SessionValues session;
            std::vector<std::pair<const char*, std::function<void(int)>>> actions = {
                {"connect (TLS, session set-up)", {}},
                {"login: server time and settings",
                 [&](int) { session.czydm = QStringLiteral("0001"); serverTimeAndSettings(dm, session); }},
                {"login: operator and login record",
                 [&](int) {
                     const OperatorRow op = lookupOperator(dm, QStringLiteral("0001"));
                     recordLogin(dm, kNow, QStringLiteral("0001"), op.name);
                 }},
                {"card lookup", [&](int i) { findCard(dm, benchCard(1 + i % 50).number); }},
                {"card issue", [&](int) { issueCard(dm, benchCard(nextCard++)); }},
                {"recharge",
                 [&](int i) {
                     Recharge r{benchCard(1 + i % 50).number, Money::fromYuan(100), Money::fromYuan(10),
                                QStringLiteral("0001"), kNow};
                     rechargeCard(dm, r);
                 }},
            };
            // A card sale of that many lines on one of the cards, as the till
            // hands it over; each must be recorded.
            auto sale = [&](int lines, int i) {
                CardSale s;
                s.cardNumber = s.lookedUpCard = benchCard(1 + i % 50).number;
                for (int line = 1; line <= lines; ++line) {
                    s.basket.append({QStringLiteral("%1").arg(1 + line % 40, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("项目"), QStringLiteral("0.3"), QStringLiteral("1"),
                                     QStringLiteral("1"), QStringLiteral("0.3")});
                }
                // The total is fromUnits(3000) per line, and the points earned equal the line
                // count.
                s.total = (Money::fromUnits(3000) * lines).text();
                s.earnedPoints = QString::number(lines);
                s.giftPoints = QStringLiteral("0");
                // Serial number and time are the same in every run, so runs differ only in the
                // card.
                s.serialNumber = QStringLiteral("260314100000");
                s.operatorCode = QStringLiteral("0001");
                s.now = kNow;
                // A sale that is not recorded becomes a DbError. The catch in main then ends the
                // program with status 1 instead of printing a time for work that did not happen.
                const CardSettlement settled = settleCardSale(dm, s);
                if (!settled.recorded()) {
                    throw DbError(QStringLiteral("sale of %1 lines: ").arg(lines) + settled.message());
                }
            };
            // The card journal screen opening on the busy day: its item and
            // operator boxes filled, then the day's lines with names and items.
            const size_t journal = actions.size();
            // The index saved in journal lets the measuring loop handle this action differently.
            actions.push_back({"open one day's card journal", [&](int) {
                                   itemNames(dm);
                                   operatorNames(dm);
                                   // This local rows is a report buffer and shadows the results
                                   // table outside the lambda.
                                   ReportRows rows(14);
                                   // The date range covers the busy day alone and the other
                                   // filters are empty. A time is reported only when the returned
                                   // lines match seedJournal's 1,200.
                                   queryCardJournal(dm, {DateRange{kBusyDay, kBusyDay}, {}, {}}, rows, {});
                                   if (rows.rowCount() != journalLines) {
                                       throw DbError(QStringLiteral("journal: %1 lines, not %2")
                                                         .arg(rows.rowCount())
                                                         .arg(journalLines));
                                   }
                               }});
            // Sales of 1, 10 and 100 lines show how round trips and time grow with the basket
            // size.
            actions.push_back({"1-line card settlement", [&](int i) { sale(1, i); }});
            actions.push_back({"10-line card settlement", [&](int i) { sale(10, i); }});
            actions.push_back({"100-line card settlement", [&](int i) { sale(100, i); }});
            // A 10-line sale the card does not cover: refused, nothing written.
            actions.push_back({"10-line card settlement refused (balance short)", [&](int i) {
                                   // Ten lines of 100000 give a total of 1000000, which the cards'
                                   // deposits and recharges are expected not to cover.
                                   CardSale s;
                                   s.cardNumber = s.lookedUpCard = benchCard(1 + i % 50).number;
                                   for (int line = 1; line <= 10; ++line) {
                                       s.basket.append({QStringLiteral("0001"), QStringLiteral("项目"),
                                                        QStringLiteral("100000"), QStringLiteral("1"),
                                                        QStringLiteral("1"), QStringLiteral("100000")});
                                   }
                                   s.total = QStringLiteral("1000000");
                                   s.earnedPoints = QStringLiteral("10");
                                   s.giftPoints = QStringLiteral("0");
                                   s.serialNumber = QStringLiteral("260314100000");
                                   s.operatorCode = QStringLiteral("0001");
                                   s.now = kNow;
                                   // Only InsufficientBalance is accepted as the outcome; anything
                                   // else, a recorded sale included, aborts the benchmark.
                                   if (settleCardSale(dm, s).outcome != CardSaleOutcome::InsufficientBalance) {
                                       throw DbError(QStringLiteral("a sale of 1,000,000 was not refused"));
                                   }
                               }});
            // The first pass adds one row per action, and the second pass fills the same rows'
            // after columns by index.
            for (size_t a = 0; a < actions.size(); ++a) {
                if (rows.size() <= a) {
                    rows.push_back({actions[a].first, {}, {}});
                }
                // The first run of an action prepares its statements; the figure is
                // the steady state after it. Without the savings nothing is kept
                // between runs, and the journal then takes minutes: one run.
                const bool once = a == journal && !savings;
                // Every other action gets one unmeasured call with index 0 before measure.
                // Measured run 0 then repeats index 0: issue uses an extra card number, and
                // recharge tops up card 1 twice.
                const Figure f = a == 0  ? connect
                                 : once ? measure(relay, 1, actions[a].second)
                                        : (actions[a].second(0), measure(relay, runs, actions[a].second));
                (savings ? rows[a].after : rows[a].before) = f;
            }
        }
        // Times are printed rounded to whole milliseconds.
        for (const Row& r : rows) {
            out << "| " << r.name << " | " << r.before.roundTrips << " | " << r.after.roundTrips
                << " | " << qRound(r.before.medianMs) << " ms | " << qRound(r.after.medianMs)
                << " ms |\n";
        }
    } catch (const DbError& e) {
        // A DbError from seeding, connecting or an action's own check ends the program with status
        // 1. The message goes to stdout, so it lands in the table output.
        out << "slow_link_bench: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
