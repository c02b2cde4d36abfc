// Checking the books of a large shop: builds (once) an embedded database of
// VELSTRA_BENCH_CARDS cards (100000) and VELSTRA_BENCH_LINES card sale lines
// (1000000), books that hold, then times checkBooks on it.
//
//   build/verify_bench                       # database in a temporary folder
//   VELSTRA_BENCH_DB=/tmp/big.db build/verify_bench   # kept and reused

#include "admin/books_check.h"
#include "core/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

using namespace velstra;

namespace {

// An unset or empty variable gives the fallback; text that is not a number gives 0 from
// toLongLong.
qint64 envNumber(const char* name, qint64 fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v.toLongLong();
}

// Prepares one insert and reuses it for every row, binding values by position in the order of the
// ? placeholders. A prepare or exec error throws DbError with the driver's text, which leaves
// generate before tx.commit().
class Inserter {
public:
    Inserter(DbSession& dm, const QString& sql) : m_query(dm.database()) {
        if (!m_query.prepare(sql)) {
            throw DbError(errorText(m_query.lastError()));
        }
    }
    void operator()(const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i) {
            m_query.bindValue(i, values[i]);
        }
        if (!m_query.exec()) {
            throw DbError(errorText(m_query.lastError()));
        }
    }

private:
    QSqlQuery m_query;
};

// Index i is shown as i + 1 padded to 10 digits, so i = 0 gives 0000000001.
QString card(qint64 i) { return QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0')); }

// Every card: an issue and a recharge, each with its bonus. Sales of four lines
// go round the cards; every tenth card was reissued after its first sale, so
// that sale's points rows carry its old number. Every fifth card redeems points.
void generate(DbSession& dm, qint64 cards, qint64 lines) {
    // Every row goes into one transaction, committed at the end of generate.
    Transaction tx(dm);
    Inserter deposit(dm, "insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values (?,?,?,?,?)");
    Inserter header(dm, "insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) values (?,?,?,?,?,?,?)");
    Inserter line(dm, "insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) values (?,?,?,?,?,?,?)");
    Inserter points(dm, "insert into jifmingx (bianh,jf,jflb,caozyuandaim,sj,liushh) values (?,?,?,?,?,?)");
    Inserter redeem(dm, "insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) values (?,?,?,?,?,?)");
    Inserter member(dm, "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,beizh,kaikriq,kazhtaidaim,jfye,hysr) values (?,?,?,?,?,?,?,?,?,?,?,?)");
    Inserter cash(dm, "insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) values (?,?,?,?,?,?)");
    Inserter cashLine(dm, "insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) values (?,?,?,?,?,?)");
    const QString when = QStringLiteral("2026-03-14 09:26:53.123");
    const QString op = QStringLiteral("0001");

    // These hold each card's running balance, points held, and whether it has had a sale yet. They
    // are written into the member row last, so that row agrees with the detail rows.
    QVector<double> balance(cards);
    QVector<qint64> held(cards);
    QVector<bool> sold(cards);
    for (qint64 i = 0; i < cards; ++i) {
        // Each card gets four deposits. For i = 8 they are 110.5, 10, 58.25 and 0, so the balance
        // starts at 178.75.
        const double amounts[] = {100 + (i % 7) * 10.5, double((i % 3) * 5), 50.25 + i % 11, 0.1 * (i % 4)};
        const char* kinds[] = {"发卡", "发卡赠送", "充值", "充值赠送"};
        for (int k = 0; k < 4; ++k) {
            deposit({card(i), amounts[k], QString::fromUtf8(kinds[k]), op, when});
            balance[i] += amounts[k];
        }
    }
    // Sales have four lines each, so a remainder is dropped: 1,000,001 lines make 250,000 sales.
    const qint64 sales = lines / 4;
    for (qint64 j = 0; j < sales; ++j) {
        const qint64 i = j % cards;
        const QString liushh = QStringLiteral("%1").arg(j + 1, 12, 10, QLatin1Char('0'));
        double total = 0;
        for (int k = 0; k < 4; ++k) {
            // For sale j = 0 the prices are 0.5, 0.75, 1.0 and 1.25, with quantities 1, 2, 1, 2
            // and 0.95 on the last line. The total is 0.5 + 1.5 + 1.0 + 2.375 = 5.375. The last
            // value bound is price × discount; quantity enters only the sale total.
            const double price = 0.5 + ((j + k) % 9) * 0.25;
            const double discount = k == 3 ? 0.95 : 1.0;
            const int quantity = 1 + k % 2;
            line({liushh, card(i), QStringLiteral("%1").arg(k + 1, 4, 10, QLatin1Char('0')), price,
                  quantity, discount, price * discount});
            total += price * discount * quantity;
        }
        balance[i] -= total;
        header({liushh, card(i), total, when, QString(QLatin1String("")), op, balance[i]});
        // On the first sale of every tenth card, the points rows carry the number with its first
        // digit replaced by 8 (card 0000000001 becomes 8000000001). held still counts those points
        // to the card itself.
        const bool oldNumber = i % 10 == 0 && !sold[i];
        const QString holder = oldNumber ? QStringLiteral("8") + card(i).mid(1) : card(i);
        // Rounds half up to whole points: 5.375 gives 5, and 5.5 would give 6.
        const qint64 earned = static_cast<qint64>(std::floor(total + 0.5));
        points({holder, earned, QStringLiteral("消费积分"), op, when, liushh});
        held[i] += earned;
        // Every tenth sale also adds 5 gift points.
        if (j % 10 == 0) {
            points({holder, 5, QStringLiteral("赠送积分"), op, when, liushh});
            held[i] += 5;
        }
        sold[i] = true;
    }
    for (qint64 i = 0; i < cards; ++i) {
        // Every fifth card that holds points redeems one point, and the row stores the points
        // left.
        if (i % 5 == 0 && held[i] > 0) {
            held[i] -= 1;
            redeem({card(i), 1, when, QStringLiteral("兑换"), op, held[i]});
        }
        member({card(i), QStringLiteral("会员"), QStringLiteral("13800000000"), QString(QLatin1String("")),
                QString(QLatin1String("")), balance[i], QStringLiteral("580247"), QString(QLatin1String("")),
                when, QStringLiteral("正常卡"), held[i], QStringLiteral("0314")});
    }
    // There is one cash sale per five card sales. Each has a serial of 9 followed by 11 digits,
    // while card-sale serials are 12 digits that begin with 0. Each totals 12.5 (5 × 2 + 2.5),
    // with 20 paid and 7.5 change.
    for (qint64 j = 0; j < sales / 5; ++j) {
        const QString liushh = QStringLiteral("9%1").arg(j + 1, 11, 10, QLatin1Char('0'));
        cash({liushh, 12.5, 20.0, 7.5, when, op});
        cashLine({liushh, QStringLiteral("0001"), 5.0, 2, 1.0, 5.0});
        cashLine({liushh, QStringLiteral("9999"), 2.5, 1, 1.0, 2.5});
    }
    tx.commit();
}

// Benchmark functions receive only State, so the session reaches them through this pointer, set in
// main before the benchmarks run.
DbSession* g_dm = nullptr;

// The counters are overwritten on each iteration, so they show the last report.
void BM_CheckBooks(benchmark::State& state) {
    for (auto _ : state) {
        BooksReport report = checkBooks(*g_dm);
        benchmark::DoNotOptimize(report);
        state.counters["cards"] = static_cast<double>(report.cards);
        state.counters["lines"] = static_cast<double>(report.cardSaleLines);
        state.counters["faults"] = static_cast<double>(report.faults.size());
    }
}
// The iteration count is fixed at 3, since one check over a million lines is long.
BENCHMARK(BM_CheckBooks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 cards = envNumber("VELSTRA_BENCH_CARDS", 100000);
    const qint64 lines = envNumber("VELSTRA_BENCH_LINES", 1000000);
    // The temporary directory is always created but used only when VELSTRA_BENCH_DB is empty. It
    // is removed at exit together with the database generated in it.
    QTemporaryDir dir;
    QString path = QString::fromLocal8Bit(qgetenv("VELSTRA_BENCH_DB"));
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("bench.db"));
    }
    ConnectionSettings settings;
    settings.engine = Engine::SQLite;
    settings.databaseName = path;
    DbSession dm(QStringLiteral("bench"));
    try {
        // Data is generated only when the file is missing. An existing file is opened as it
        // stands, even one built with other counts.
        if (!QFile::exists(path)) {
            // The temporary QFile creates an empty file and closes it at the end of the statement.
            QFile(path).open(QIODevice::WriteOnly);
            dm.open(settings);
            initDatabase(dm, InitOptions{});
            QElapsedTimer timer;
            timer.start();
            generate(dm, cards, lines);
            std::printf("generated %lld cards, %lld card sale lines in %s: %.1f s\n",
                        static_cast<long long>(cards), static_cast<long long>(lines),
                        qPrintable(path), timer.elapsed() / 1000.0);
        } else {
            dm.open(settings);
        }
        g_dm = &dm;
        // One untimed check runs and its summary is printed before the timed runs.
        const BooksReport report = checkBooks(dm);
        std::printf("%s", qPrintable(booksSummaryText(report)));
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
