// Load: N workstations at once on one database, each a process of its own with
// its own connection, doing a seeded mix of card issues, recharges, card and
// cash sales, free points and redemptions on a few shared cards. At the end the
// books are checked: every card's balance and points against its ledgers, no
// serial number twice. Then what the workstations were told is held against
// the rows: for each kind of action, the rows written must be the ones reported
// recorded, plus at most those whose outcome could not be found out (the link
// broke after the commit and stayed down): none lost, none doubled, none
// reported failed that was recorded. Exit status 0 only when every operation
// went through or was refused as the rules say (with --disrupt: whatever
// failed, failed honestly), the rows agree and the books hold.
//
//   load_bench --config confg.ini [--workers 8] [--operations 10000] [--seed 1]
//              [--cards 20] [--disrupt "command" --disrupt-every 5 [--disruptions N]]
//
// --disrupt runs the command (a server restart, say) every --disrupt-every
// seconds while the workstations work; with --disruptions the workstations
// stop after the N-th run instead of after their operations. A line
// "promoted <ms since the epoch>" in the command's output (a standby promoted
// to primary) is held against the workstations' sales: each must sell again
// within 10 s of it. A card sale whose outcome the link left unknown is
// pressed again, as at the till, until it is known.
//
// The connection is the one of that confg.ini (any engine). The database must
// hold the system's tables; the shared cards are issued when missing.

#include "core/app_context.h"
#include "admin/books_check.h"
#include "core/helpers.h"
#include "bench_cards.h"
#include "cards/card_issue.h"
#include "cards/recharge.h"
#include "cards/redemption.h"
#include "sales/card_settlement.h"
#include "sales/cash_sale.h"
#include "sales/free_points.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTextStream>
#include <algorithm>
#include <random>

using namespace velstra;

namespace {

const QString kOperator = QStringLiteral("0001");

QString sharedCard(int i) { return QStringLiteral("8%1").arg(i, 9, 10, QLatin1Char('0')); }

struct Options {
    QString config;
    int workers = 8;
    int operations = 10000;
    quint64 seed = 1;
    int cards = 20;
    QString disrupt;
    int disruptEverySeconds = 5;
    int disruptions = 0;  // 0: the workstations stop after their operations
    QString stopFile;     // the workstations stop when it exists
};

// How long a workstation may stay without a sale after a promotion.
constexpr qint64 kSellingAgainWithinMs = 10000;

// Each kind of action, the rows that record it, counted before and after.
struct RowCount {
    const char* kind;
    const char* sql;
};
const RowCount kRowCounts[] = {
    {"issue", "select count(*) from huiyjibxinx where bianh like '7%'"},
    {"recharge", "select count(*) from cunkmingx where cunkleib='充值'"},
    {"card_sale", "select count(*) from xiaofmingx"},
    {"cash_sale", "select count(*) from xianjxiaofmingx"},
    {"free_points", "select count(*) from jifmingx where jflb='自由积分'"},
    {"redemption", "select count(*) from jifduihmingx"},
};

QMap<QString, qint64> countRows(DbSession& dm) {
    QMap<QString, qint64> counts;
    for (const RowCount& r : kRowCounts) {
        Statement& q = dm.primary;
        q.setSql(QString::fromUtf8(r.sql));
        q.open();
        counts[QString::fromLatin1(r.kind)] = q.integer(0);
        q.close();
    }
    return counts;
}

bool openDatabase(const QString& config, DbSession& dm, QTextStream& err) {
    IniFile ini(config);
    ConnectionSettings settings;
    if (!ini.exists() || !readConnectionSettings(ini, &settings)) {
        err << "load_bench: no usable confg.ini at " << config << Qt::endl;
        return false;
    }
    try {
        dm.open(settings);
    } catch (const DbError& e) {
        err << "load_bench: " << e.text() << Qt::endl;
        return false;
    }
    return true;
}

// A basket of 1 to 10 lines and its total, as the till would show them.
struct Basket {
    QList<BasketLineText> lines;
    Money total;
};

Basket randomBasket(std::mt19937_64& rng) {
    Basket b;
    const int count = std::uniform_int_distribution<int>(1, 10)(rng);
    static const qint64 percents[] = {100, 95, 90, 80};
    for (int i = 0; i < count; ++i) {
        const Money price = Money::fromUnits(std::uniform_int_distribution<int>(100, 5000)(rng) * 100);
        const int quantity = std::uniform_int_distribution<int>(1, 3)(rng);
        const qint64 percent = percents[std::uniform_int_distribution<int>(0, 3)(rng)];
        const Money discounted = price.atPercent(percent);
        b.lines.append({padCode(QString::number(1 + i)), QStringLiteral("项目%1").arg(i),
                        price.text(), QString::number(quantity),
                        Money::fromUnits(percent * 100).text(), discounted.text()});
        b.total += discounted * quantity;
    }
    return b;
}


// One workstation: its operations, each kind counted by outcome, and the time
// of every sale.
int runWorker(const Options& o, int worker) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    DbSession dm(QStringLiteral("load-worker"));
    if (!openDatabase(o.config, dm, err)) {
        return 2;
    }
    std::mt19937_64 rng(o.seed * 1000003u + static_cast<quint64>(worker));
    std::uniform_int_distribution<int> pick(1, 100);
    std::uniform_int_distribution<int> card(1, o.cards);
    QJsonObject counts;
    QJsonArray saleMs;
    QJsonArray soldAt;  // ms since the epoch of each recorded sale
    QStringList failures;
    int issued = 0;
    auto count = [&](const QString& what) { counts[what] = counts[what].toInt() + 1; };

    for (int op = 0; op < o.operations; ++op) {
        if (!o.stopFile.isEmpty() && QFile::exists(o.stopFile)) {
            break;
        }
        const int roll = pick(rng);
        const QString number = sharedCard(card(rng));
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer timer;
        timer.start();
        QString kind;
        try {
            if (roll <= 10) {
                kind = QStringLiteral("issue");
                NewCard c;
                c.number = QStringLiteral("7%1%2")
                               .arg(worker, 2, 10, QLatin1Char('0'))
                               .arg(++issued + o.seed % 100 * 100000, 7, 10, QLatin1Char('0'));
                c.name = QStringLiteral("会员%1").arg(c.number);
                c.deposit = Money::fromYuan(std::uniform_int_distribution<int>(100, 500)(rng));
                c.bonus = Money::fromYuan(std::uniform_int_distribution<int>(0, 50)(rng));
                c.paymentPassword = QStringLiteral("580247");
                c.operatorCode = kOperator;
                c.now = now;
                count(issueCard(dm, c) == CardIssue::Issued ? "issue" : "issue_refused");
            } else if (roll <= 30) {
                kind = QStringLiteral("recharge");
                const Recharge r{number, Money::fromYuan(std::uniform_int_distribution<int>(50, 300)(rng)),
                                 Money::fromYuan(std::uniform_int_distribution<int>(0, 30)(rng)),
                                 kOperator, now};
                count(rechargeCard(dm, r) ? "recharge" : "recharge_refused");
            } else if (roll <= 60) {
                kind = QStringLiteral("card_sale");
                const Basket b = randomBasket(rng);
                CardSale sale;
                sale.lookedUpCard = number;
                sale.cardNumber = number;
                sale.basket = b.lines;
                sale.total = b.total.text();
                sale.earnedPoints = QString::number(RoundHalfUp(b.total));
                sale.giftPoints = QString::number(std::uniform_int_distribution<int>(0, 1)(rng) * 5);
                sale.serialNumber = MakeLiushh(now);
                sale.operatorCode = kOperator;
                sale.now = now;
                CardSettlement s = settleCardSale(dm, sale);
                // The link broke after the commit went out: the operator
                // presses again, and the till looks the sale up first.
                for (int press = 0; press < 100 && s.outcome == CardSaleOutcome::Unconfirmed; ++press) {
                    QThread::msleep(100);
                    sale.unconfirmedSerial = s.serialNumber;
                    sale.unconfirmedAt = sale.now;
                    try {
                        s = settleCardSale(dm, sale);
                    } catch (const CommitOutcomeUnknown&) {
                        throw;
                    } catch (const DbError&) {
                        // Still no link: press again.
                    }
                }
                count(s.inBooks() ? "card_sale"
                      : s.outcome == CardSaleOutcome::Unconfirmed ? "card_sale_unconfirmed"
                                                                  : "card_sale_refused");
                if (s.inBooks()) {
                    soldAt.append(QDateTime::currentMSecsSinceEpoch());
                }
                saleMs.append(timer.nsecsElapsed() / 1e6);
            } else if (roll <= 75) {
                kind = QStringLiteral("cash_sale");
                const Basket b = randomBasket(rng);
                CashSale sale;
                sale.serialNumber = MakeLiushh(now);
                sale.basket = b.lines;
                sale.due = b.total;
                // The next ten yuan at or above the due as shown.
                const qint64 tenYuan = Money::fromYuan(10).units();
                sale.tendered = Money::fromUnits((sale.dueAsShown().units() + tenYuan - 1) / tenYuan * tenYuan);
                sale.operatorCode = kOperator;
                sale.now = now;
                const CashSettlement c = recordCashSale(dm, sale);
                count(c.recorded() ? "cash_sale"
                      : c.outcome == CashSaleOutcome::Unconfirmed ? "cash_sale_unconfirmed"
                                                                  : "cash_sale_refused");
                if (c.recorded()) {
                    soldAt.append(QDateTime::currentMSecsSinceEpoch());
                }
                saleMs.append(timer.nsecsElapsed() / 1e6);
            } else if (roll <= 90) {
                kind = QStringLiteral("free_points");
                const PointsGrant g{number, std::uniform_int_distribution<int>(1, 100)(rng),
                                    kOperator, now};
                count(grantFreePoints(dm, g).granted ? "free_points" : "free_points_refused");
            } else {
                kind = QStringLiteral("redemption");
                const Redemption r{number, std::uniform_int_distribution<int>(1, 50)(rng),
                                   QStringLiteral("负载"), kOperator, now};
                count(redeemPoints(dm, r).outcome == RedemptionOutcome::Redeemed ? "redemption"
                                                                                 : "redemption_refused");
            }
        } catch (const CommitOutcomeUnknown& e) {
            count(kind + QStringLiteral("_unconfirmed"));
            if (failures.size() < 5) {
                failures << e.text();
            }
        } catch (const DbError& e) {
            count("failed");
            count(kind + QStringLiteral("_failed"));
            if (failures.size() < 5) {
                failures << e.text();
            }
        }
    }
    QJsonObject result{{"worker", worker}, {"counts", counts}, {"saleMs", saleMs}, {"soldAt", soldAt},
                       {"failures", QJsonArray::fromStringList(failures)}};
    out << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

void ensureSharedCards(DbSession& dm, int cards) {
    for (int i = 1; i <= cards; ++i) {
        bench::issueCard(dm, sharedCard(i), QStringLiteral("共用卡%1").arg(i), Money::fromYuan(500),
                         QDateTime::currentDateTime());
    }
}

int runLoad(const Options& o, const QStringList& workerArgs) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    DbSession dm(QStringLiteral("load-main"));
    if (!openDatabase(o.config, dm, err)) {
        return 2;
    }
    try {
        ensureSharedCards(dm, o.cards);
    } catch (const DbError& e) {
        err << "load_bench: " << e.text() << Qt::endl;
        return 2;
    }

    QMap<QString, qint64> rowsBefore;
    try {
        rowsBefore = countRows(dm);
    } catch (const DbError& e) {
        err << "load_bench: " << e.text() << Qt::endl;
        return 2;
    }
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < o.workers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 workerArgs + QStringList{QStringLiteral("--worker"), QString::number(w)});
        workers.push_back(std::move(p));
    }
    QJsonObject totals;
    std::vector<double> saleMs;
    std::vector<std::vector<qint64>> soldAt;
    QStringList failures;
    bool workersOk = true;
    int disruptions = 0;
    std::vector<qint64> promotions;  // ms since the epoch
    if (!o.disrupt.isEmpty()) {
        // The workstations work on while the command disrupts them.
        auto running = [&] {
            return std::any_of(workers.begin(), workers.end(), [](const auto& p) {
                return p->state() != QProcess::NotRunning;
            });
        };
        QElapsedTimer since;
        since.start();
        while (running()) {
            for (auto& p : workers) {
                p->waitForFinished(100);
            }
            const bool more = o.disruptions == 0 || disruptions < o.disruptions;
            if (more && since.elapsed() >= qint64(o.disruptEverySeconds) * 1000 && running()) {
                QProcess command;
                command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                command.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), o.disrupt});
                command.waitForFinished(-1);
                for (const QByteArray& line : command.readAllStandardOutput().split('\n')) {
                    if (line.startsWith("promoted ")) {
                        promotions.push_back(line.mid(9).trimmed().toLongLong());
                    }
                }
                ++disruptions;
                if (o.disruptions > 0 && disruptions >= o.disruptions) {
                    // Some selling on the last primary, then the workstations stop.
                    QThread::msleep(qint64(o.disruptEverySeconds) * 1000);
                    QFile stop(o.stopFile);
                    stop.open(QIODevice::WriteOnly);
                }
                since.restart();
            }
        }
    }
    for (auto& p : workers) {
        p->waitForFinished(-1);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            workersOk = false;
        }
        const QJsonObject r = QJsonDocument::fromJson(p->readAllStandardOutput()).object();
        const QJsonObject counts = r.value("counts").toObject();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            totals[it.key()] = totals[it.key()].toInt() + it.value().toInt();
        }
        for (const QJsonValue v : r.value("saleMs").toArray()) {
            saleMs.push_back(v.toDouble());
        }
        soldAt.emplace_back();
        for (const QJsonValue v : r.value("soldAt").toArray()) {
            soldAt.back().push_back(static_cast<qint64>(v.toDouble()));
        }
        for (const QJsonValue v : r.value("failures").toArray()) {
            failures << v.toString();
        }
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    std::sort(saleMs.begin(), saleMs.end());
    const double p99 =
        saleMs.empty() ? 0 : saleMs[std::min(saleMs.size() - 1, saleMs.size() * 99 / 100)];
    // Operations done (workstations told to stop may do fewer than asked).
    qint64 operations = 0;
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        operations += it.key() == QLatin1String("failed") ? 0 : it.value().toInt();
    }

    BooksReport books;
    QMap<QString, qint64> rowsAfter;
    try {
        dm.reconnectIfLost();
        books = checkBooks(dm);
        rowsAfter = countRows(dm);
    } catch (const DbError& e) {
        err << "load_bench: the book check failed: " << e.text() << Qt::endl;
        return 1;
    }
    const int failed = totals.value("failed").toInt();
    out << "workers " << o.workers << " x operations " << o.operations << " (seed " << o.seed
        << ", " << o.cards << " shared cards) on " << engineName(dm.engine()) << "\n";
    out << "wall " << QString::number(seconds, 'f', 1) << " s, "
        << QString::number(operations / seconds, 'f', 1) << " operations/s, sales p99 "
        << QString::number(p99, 'f', 1) << " ms\n";
    out << "outcomes " << QJsonDocument(totals).toJson(QJsonDocument::Compact) << "\n";
    if (!o.disrupt.isEmpty()) {
        out << "disruptions: " << disruptions << " x " << o.disrupt << "\n";
    }
    // What the workstations were told against the rows.
    bool agree = true;
    for (const RowCount& r : kRowCounts) {
        const QString kind = QString::fromLatin1(r.kind);
        const qint64 rows = rowsAfter.value(kind) - rowsBefore.value(kind);
        const qint64 told = totals.value(kind).toInt();
        const qint64 unknown = totals.value(kind + QStringLiteral("_unconfirmed")).toInt();
        const qint64 failedKind = totals.value(kind + QStringLiteral("_failed")).toInt();
        const bool ok = rows >= told && rows <= told + unknown;
        agree = agree && ok;
        out << "  " << kind << ": reported recorded " << told << ", rows " << rows
            << ", outcome unknown " << unknown << ", reported failed " << failedKind
            << (ok ? "" : (rows < told ? "  LOST" : "  RECORDED BUT REPORTED FAILED, OR DOUBLED"))
            << "\n";
    }
    out << (agree ? "What the workstations were told agrees with the rows.\n"
                  : "What the workstations were told DOES NOT agree with the rows.\n");
    // After each promotion, each workstation's first sale.
    bool sellingAgain = true;
    if (!promotions.empty()) {
        qint64 worst = 0;
        int late = 0;
        for (const qint64 promoted : promotions) {
            for (const std::vector<qint64>& sales : soldAt) {
                const auto next = std::lower_bound(sales.begin(), sales.end(), promoted);
                const qint64 gap = next == sales.end() ? -1 : *next - promoted;
                if (gap < 0 || gap > kSellingAgainWithinMs) {
                    ++late;
                }
                worst = std::max(worst, gap);
            }
        }
        sellingAgain = late == 0;
        out << "promotions: " << promotions.size() << "; every workstation's first sale after "
            << "a promotion came at most " << worst << " ms after it; " << late
            << " times not within " << kSellingAgainWithinMs << " ms\n";
    }
    for (const QString& f : failures) {
        out << "failed: " << f << "\n";
    }
    out << booksSummaryText(books) << Qt::endl;
    const bool failuresAllowed = !o.disrupt.isEmpty();
    return workersOk && (failed == 0 || failuresAllowed) && agree && sellingAgain && books.holds() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption config("config", "confg.ini of the database.", "path");
    const QCommandLineOption workers("workers", "Workstation processes.", "n", "8");
    const QCommandLineOption operations("operations", "Operations per workstation.", "n", "10000");
    const QCommandLineOption seed("seed", "Seed of the mix.", "n", "1");
    const QCommandLineOption cards("cards", "Shared cards.", "n", "20");
    const QCommandLineOption worker("worker", "Run as workstation i (internal).", "i");
    const QCommandLineOption disrupt("disrupt", "Shell command run while the load runs.", "command");
    const QCommandLineOption disruptEvery("disrupt-every", "Seconds between two runs of it.", "s", "5");
    const QCommandLineOption disruptions("disruptions", "Stop after this many runs of it.", "n", "0");
    const QCommandLineOption stopFile("stop-file", "Stop when this file exists (internal).", "path");
    parser.addOptions({config, workers, operations, seed, cards, worker, disrupt, disruptEvery,
                       disruptions, stopFile});
    parser.addHelpOption();
    parser.process(app);
    Options o;
    o.config = parser.value(config);
    o.workers = std::max(1, parser.value(workers).toInt());
    o.operations = std::max(1, parser.value(operations).toInt());
    o.seed = parser.value(seed).toULongLong();
    o.cards = std::max(1, parser.value(cards).toInt());
    o.disrupt = parser.value(disrupt);
    o.disruptEverySeconds = std::max(1, parser.value(disruptEvery).toInt());
    o.disruptions = std::max(0, parser.value(disruptions).toInt());
    o.stopFile = parser.value(stopFile);
    if (o.config.isEmpty()) {
        QTextStream(stderr) << "load_bench: --config is required" << Qt::endl;
        return 2;
    }
    if (parser.isSet(worker)) {
        return runWorker(o, parser.value(worker).toInt());
    }
    QTemporaryDir scratch;
    if (o.disruptions > 0) {
        o.stopFile = scratch.filePath(QStringLiteral("stop"));
    }
    QStringList workerArgs = {"--config", o.config, "--operations", QString::number(o.operations),
                              "--seed", QString::number(o.seed), "--cards", QString::number(o.cards)};
    if (!o.stopFile.isEmpty()) {
        workerArgs << QStringLiteral("--stop-file") << o.stopFile;
    }
    return runLoad(o, workerArgs);
}
