#include "admin/books_check.h"

#include "core/db_read.h"
#include "core/helpers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <thread>
#include <utility>

namespace velstra {

namespace {

struct CardBook {
    Money balance;
    qint64 points = 0;
    Money deposits;
    Money sales;
    qint64 pointsLedger = 0;  // earned minus redeemed under this number
    int rows = 0;             // rows of huiyjibxinx with this number
    qint64 issues = 0;        // its 发卡 rows
    QString number;
};

// The cards by number, in the order of their numbers. The sums read after the
// cards come grouped by card number, on every engine mostly in that same
// order, so a look-up first tries the card after the one found last, and only
// then searches.
class CardTable {
public:
    // While the cards are read: one row of huiyjibxinx.
    CardBook& add(const QString& number) {
        m_cards.push_back(CardBook{});
        m_cards.back().number = number;
        ++m_cards.back().rows;
        return m_cards.back();
    }
    // Once they are read: in order, one entry per number (the last row read
    // holds the balance, as before; rows counts them all).
    void sort() {
        std::stable_sort(m_cards.begin(), m_cards.end(),
                         [](const CardBook& a, const CardBook& b) { return a.number < b.number; });
        std::vector<CardBook> merged;
        merged.reserve(m_cards.size());
        for (CardBook& card : m_cards) {
            if (!merged.empty() && merged.back().number == card.number) {
                card.rows += merged.back().rows;
                merged.back() = std::move(card);
            } else {
                merged.push_back(std::move(card));
            }
        }
        m_cards = std::move(merged);
    }

    CardBook* find(const QString& number) {
        if (m_next < m_cards.size() && m_cards[m_next].number == number) {
            return &m_cards[m_next++];
        }
        const auto it = std::lower_bound(
            m_cards.begin(), m_cards.end(), number,
            [](const CardBook& card, const QString& n) { return card.number < n; });
        if (it == m_cards.end() || it->number != number) {
            return nullptr;
        }
        m_next = static_cast<std::size_t>(it - m_cards.begin()) + 1;
        return &*it;
    }
    bool contains(const QString& number) { return find(number) != nullptr; }

    std::vector<CardBook>::iterator begin() { return m_cards.begin(); }
    std::vector<CardBook>::iterator end() { return m_cards.end(); }

private:
    std::vector<CardBook> m_cards;
    std::size_t m_next = 0;
};

QString text(const QSqlQuery& q, int column) { return q.value(column).toString(); }
double real(const QSqlQuery& q, int column) { return q.value(column).toDouble(); }
// An amount, or the engine's sum() of one card's amounts, to the nearest
// ten-thousandth. The sum of one card's rows carries a binary error far below
// half a ten-thousandth (a thousand rows of ten thousand yuan: about 1e-6), so
// rounding gives the exact sum; the cards' sums are then added exactly.
Money amount(const QSqlQuery& q, int column) { return Money::fromStored(real(q, column)); }
qint64 integer(const QSqlQuery& q, int column) { return q.value(column).toLongLong(); }

QString money(Money x) { return x.text(); }

// The sales half of the check: the sale records against one another, the
// points rows per sale counted, the deposit pairs.
struct SaleHalf {
    bool read = false;
    QList<BooksFault> records;  // headers, lines, serials and totals
    qint64 cashSaleCount = 0;
    qint64 cashSaleLines = 0;
    qint64 cardSaleLines = 0;
    // Serial numbers with several 消费积分 rows or several 赠送积分 rows.
    qint64 serialsWithSeveralPointsRows = 0;
};

// PostgreSQL, for the check's transaction only:
// - no compiling to machine code: the check's few large statements are costed
//   high enough for it, and it takes longer (about 1.5 s for the points
//   owners) than running them;
// - no parallel workers: the check already reads on two sessions, one for each core,
//   and a statement's workers would only take the other session's core.
void asOneOfTwo(DbSession& dm) {
    dm.execDirect(QStringLiteral("set local jit = off"));
    dm.execDirect(QStringLiteral("set local max_parallel_workers_per_gather = 0"));
}

// The read transaction's snapshot, for a second session to take; its first
// statement. Throws DbError when the server cannot export it.
QString exportedSnapshot(DbSession& dm) {
    const QString id = selectValue(dm, QStringLiteral("select pg_export_snapshot()")).toString();
    static const QRegularExpression kSnapshotId(QStringLiteral("^[0-9A-Fa-f-]+$"));
    return kSnapshotId.match(id).hasMatch() ? id : QString();
}

// Reads the sales half on a session of its own, on another thread, seeing the
// same moment as the first session's read transaction:
// - SQLite: the first session's read began with the database's write lock
//   (begin immediate) and holds it until the end, so nothing is committed
//   while the second session reads;
// - PostgreSQL: the second transaction takes the first one's exported snapshot.
// Where that cannot be had (SQL Server, a file the second session cannot open,
// a server refusing the snapshot), result() is empty and the first session
// reads the half itself. Must be destroyed before the first session's read
// transaction ends.
class SecondReader {
public:
    // snapshot: PostgreSQL's exported snapshot of the first session.
    SecondReader(DbSession& dm, const QString& snapshot);
    ~SecondReader() { join(); }
    SecondReader(const SecondReader&) = delete;
    SecondReader& operator=(const SecondReader&) = delete;

    SaleHalf result() {
        join();
        return std::move(m_half);
    }

private:
    void join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void read(const ConnectionSettings& settings, const QString& name, const QString& snapshot);

    SaleHalf m_half;
    std::thread m_thread;
};

class BooksReader {
public:
    explicit BooksReader(DbSession& dm) : m_dm(dm) {}

    BooksReport run() {
        std::optional<ReadSnapshot> snapshot(std::in_place, m_dm);
        QString exported;
        if (m_dm.engine() == Engine::PostgreSQL) {
            try {
                exported = exportedSnapshot(m_dm);
            } catch (const DbError&) {
                // A server that cannot hand its snapshot on: the transaction
                // is spoilt, so it begins again and reads everything itself.
                snapshot.reset();
                snapshot.emplace(m_dm);
            }
            asOneOfTwo(m_dm);
        }
        // The sale records and deposit pairs are read on a second session at
        // the same moment, beside the cards' sums read here.
        SecondReader second(m_dm, exported);
        readCards();
        readDeposits();
        readCardSales();
        readPoints();
        readRedemptions();
        readMessages();
        SaleHalf sales = second.result();
        m_report.readSessions = sales.read ? 2 : 1;
        if (!sales.read) {
            sales = BooksReader(m_dm).readSaleHalf();
        }
        m_report.cashSaleCount = sales.cashSaleCount;
        m_report.cashSaleLines = sales.cashSaleLines;
        m_report.cardSaleLines = sales.cardSaleLines;
        m_report.faults += sales.records;
        readSalePoints(sales);
        readDepositPairs();
        readDepositKinds();
        linkReissues();
        compareCards();
        return std::move(m_report);
    }

    // What the sales half of the check found, in the order it is reported.
    SaleHalf readSaleHalf() {
        SaleHalf half;
        readSaleRecords();
        half.records = std::exchange(m_report.faults, {});
        half.serialsWithSeveralPointsRows =
            selectValue(m_dm, QStringLiteral(
                                  "select count(*) from (select liushh from jifmingx where jflb in "
                                  "('消费积分','赠送积分') group by liushh having "
                                  "sum(case when jflb = '消费积分' then 1 else 0 end) > 1 or "
                                  "sum(case when jflb = '赠送积分' then 1 else 0 end) > 1) d"))
                .toLongLong();
        half.cardSaleLines =
            selectValue(m_dm, QStringLiteral("select count(*) from xiaofmingxliush")).toLongLong();
        half.cashSaleCount = m_report.cashSaleCount;
        half.cashSaleLines = m_report.cashSaleLines;
        half.read = true;
        return half;
    }

private:
    static BooksFault makeFault(QString kind, QString card, QString liushh, QString table,
                                double recorded, double expected, QString line,
                                QStringList rows = {}) {
        if (rows.isEmpty() && !liushh.isEmpty()) {
            rows << QStringLiteral("liushh=") + liushh;
        } else if (rows.isEmpty() && !card.isEmpty()) {
            rows << QStringLiteral("bianh=") + card;
        }
        return BooksFault{std::move(kind), std::move(card), std::move(liushh), std::move(table),
                          recorded,        expected,        std::move(line),   std::move(rows)};
    }

    void fault(QString kind, QString card, QString liushh, QString table, double recorded,
               double expected, QString line, QStringList rows = {}) {
        m_report.faults.append(makeFault(std::move(kind), std::move(card), std::move(liushh),
                                         std::move(table), recorded, expected, std::move(line),
                                         std::move(rows)));
    }

    void readCards() {
        QSqlQuery q = selectRows(m_dm, QStringLiteral("select bianh,kaye,jfye from huiyjibxinx"));
        while (q.next()) {
            CardBook& card = m_cards.add(text(q, 0));
            card.balance = amount(q, 1);
            card.points = integer(q, 2);
            m_report.moneyHeld += card.balance;
            m_report.pointsHeld += card.points;
            ++m_report.cards;
        }
        m_cards.sort();
        for (const CardBook& card : m_cards) {
            if (card.rows > 1) {
                fault(QStringLiteral("duplicate_card"), card.number, QString(),
                      QStringLiteral("huiyjibxinx"), card.rows, 1,
                      QStringLiteral("card %1 is issued %2 times").arg(card.number).arg(card.rows));
            }
        }
    }

    // A row of a table that reissue moves to the new number must name a card.
    void unknownCard(const QString& table, const QString& number, qint64 rows, Money amount) {
        fault(QStringLiteral("unknown_card"), number, QString(), table, amount.toStored(), 0,
              QStringLiteral("%1 rows of %2 name card %3, which does not exist (amount %4)")
                  .arg(rows)
                  .arg(table, number, money(amount)));
    }

    // Each card's deposits, read by the moments they were written at: the
    // moments whose rows are not in pairs are counted on the way
    // (readDepositPairs).
    void readDeposits() {
        QSqlQuery q = selectRows(
            m_dm,
            QStringLiteral(
                "select bianh,sum(kae),sum(n),sum(fk),sum(other),"
                "sum(case when fk <> fkzs or cz <> czzs then 1 else 0 end) from ("
                "select bianh,sum(kae) kae,count(*) n,"
                "sum(case when cunkleib = '发卡' then 1 else 0 end) fk,"
                "sum(case when cunkleib = '发卡赠送' then 1 else 0 end) fkzs,"
                "sum(case when cunkleib = '充值' then 1 else 0 end) cz,"
                "sum(case when cunkleib = '充值赠送' then 1 else 0 end) czzs,"
                "sum(case when cunkleib in ('发卡','发卡赠送','充值','充值赠送') "
                "then 0 else 1 end) other from cunkmingx group by bianh,rq) d group by bianh"));
        while (q.next()) {
            const QString number = text(q, 0);
            const Money sum = amount(q, 1);
            m_report.deposits += sum;
            m_unknownKinds = m_unknownKinds || integer(q, 4) > 0;
            m_unpairedDeposits = m_unpairedDeposits || integer(q, 5) > 0;
            CardBook* card = m_cards.find(number);
            if (!card) {
                unknownCard(QStringLiteral("cunkmingx"), number, integer(q, 2), sum);
            } else {
                card->deposits = sum;
                card->issues = integer(q, 3);
            }
        }
        // A card is issued once: one 发卡 row (and its partner, below).
        for (const CardBook& card : m_cards) {
            if (card.issues != 1) {
                fault(QStringLiteral("issue_deposits"), card.number, QString(),
                      QStringLiteral("cunkmingx"), card.issues, 1,
                      QStringLiteral("card %1 has %2 发卡 rows in cunkmingx; a card is issued once")
                          .arg(card.number)
                          .arg(card.issues),
                      {QStringLiteral("bianh=%1 cunkleib=发卡").arg(card.number)});
            }
        }
    }

    void readCardSales() {
        QSqlQuery q = selectRows(
            m_dm,
            QStringLiteral("select bianh,sum(xiaofe),count(*) from xiaofmingx group by bianh"));
        while (q.next()) {
            const QString number = text(q, 0);
            const Money sum = amount(q, 1);
            m_report.cardSales += sum;
            m_report.cardSaleCount += integer(q, 2);
            CardBook* card = m_cards.find(number);
            if (!card) {
                unknownCard(QStringLiteral("xiaofmingx"), number, integer(q, 2), sum);
            } else {
                card->sales = sum;
            }
        }

        // The till refuses a sale larger than the balance, so no sale leaves one below 0.
        q = selectRows(m_dm, QStringLiteral("select liushh,bianh,xiaofe,ye from xiaofmingx "
                                            "where ye < -0.000001 order by liushh"));
        while (q.next()) {
            fault(QStringLiteral("sale_overdrawn"), text(q, 1), text(q, 0),
                  QStringLiteral("xiaofmingx"), real(q, 3), 0,
                  QStringLiteral("sale %1 of %2 yuan left card %3 at %4 yuan")
                      .arg(text(q, 0), money(amount(q, 2)), text(q, 1), money(amount(q, 3))));
        }
    }

    LeftBehindNumber& leftBehind(const QString& number) {
        auto it = m_leftBehind.find(number);
        if (it == m_leftBehind.end()) {
            it = m_leftBehind.insert(number, LeftBehindNumber{});
            it->number = number;
        }
        return *it;
    }

    // Which card a points or redemption row belongs to. A sale's points row
    // belongs to the card its sale header names: the header moves with a
    // reissued card, its points rows keep the old number, and a new card may be
    // issued under the old number later. Any other row belongs to the card
    // holding its number, unless it is older than that card's issue (its 发卡
    // deposit): then, like a row whose number names no card, it was left behind
    // by a card that was reissued.
    //
    // With the points rows of sales, the same pass counts what the sale points
    // check needs (readSalePoints): 消费积分 rows that name a sale, and 消费积分
    // or 赠送积分 rows that name none.
    static QString ownedRows(const QString& table, const QString& amount, bool bySale) {
        // Looked up row by row through the indexes on the serial and the card
        // number: cheaper than grouping the headers and deposits first. A
        // serial two sales share is a fault of its own (duplicate_serial).
        const QString sale = bySale ? QStringLiteral("s.bianh") : QStringLiteral("null");
        const QString saleJoin =
            bySale ? QStringLiteral("left join xiaofmingx s on s.liushh = j.liushh") : QString();
        const QString counts =
            bySale ? QStringLiteral(
                         "case when s.liushh is not null and j.jflb = '消费积分' then 1 else 0 end e,"
                         "case when s.liushh is null and j.jflb in ('消费积分','赠送积分') "
                         "then 1 else 0 end u")
                   : QStringLiteral("0 e,0 u");
        return QStringLiteral(
                   "select owner,old,origin,sum(amount),count(*),sum(e),sum(u) from ("
                   "select case when %1 is not null then %1 else j.bianh end owner,j.bianh origin,"
                   "case when %1 is null and (not exists (select 1 from huiyjibxinx k "
                   "where k.bianh = j.bianh) or j.sj < (select min(c.rq) from cunkmingx c "
                   "where c.bianh = j.bianh and c.cunkleib = '发卡')) then 1 else 0 end old,"
                   "j.%2 amount,%5 from %3 j %4) t group by owner,old,origin")
            .arg(sale, amount, table, saleJoin, counts);
    }

    // A row of ownedRows(): owner, old, the number the rows carry, points, rows.
    void addOwnedPoints(const QSqlQuery& q, qint64 sign, bool redemptions) {
        const QString number = text(q, 0);
        const bool old = integer(q, 1) != 0;
        const qint64 points = integer(q, 3);
        CardBook* card = m_cards.find(number);
        if (!old && card) {
            card->pointsLedger += sign * points;
            // A sale's points rows under another number than its header's: that
            // number became this card.
            if (text(q, 2) != number) {
                m_saleLinks[text(q, 2)].insert(number);
            }
            return;
        }
        LeftBehindNumber& behind = leftBehind(number);
        (redemptions ? behind.redemptionRows : behind.pointsRows) += integer(q, 4);
        behind.points += sign * points;
    }

    void readPoints() {
        QSqlQuery q = selectRows(m_dm, ownedRows(QStringLiteral("jifmingx"), QStringLiteral("jf"), true));
        while (q.next()) {
            m_report.pointsEarned += integer(q, 3);
            m_saleEarnRows += integer(q, 5);
            m_pointsRowsWithoutSale += integer(q, 6);
            addOwnedPoints(q, 1, false);
        }
    }

    void readRedemptions() {
        QSqlQuery q = selectRows(
            m_dm, ownedRows(QStringLiteral("jifduihmingx"), QStringLiteral("dhjf"), false));
        while (q.next()) {
            m_report.pointsRedeemed += integer(q, 3);
            addOwnedPoints(q, -1, true);
        }
        // A redemption larger than the points balance is refused.
        q = selectRows(m_dm, QStringLiteral("select bianh,dhjf,jfye,sj from jifduihmingx "
                                            "where jfye < 0 order by sj"));
        while (q.next()) {
            fault(QStringLiteral("redemption_overdrawn"), text(q, 0), QString(),
                  QStringLiteral("jifduihmingx"), real(q, 2), 0,
                  QStringLiteral("redeeming %1 points left card %2 at %3 points")
                      .arg(text(q, 1), text(q, 0), text(q, 2)));
        }
    }

    void readMessages() {
        QSqlQuery q = selectRows(
            m_dm, QStringLiteral("select bianh,count(*) from shengrtix group by bianh"));
        while (q.next()) {
            if (!m_cards.contains(text(q, 0))) {
                leftBehind(text(q, 0)).messageRows += integer(q, 1);
            }
        }
    }

    // Each kind of sale (card, cash) in one pass over its lines grouped by
    // serial number, beside its headers: headers without lines, lines without
    // a header, a header's total against its lines' (each the price after
    // discount times the quantity, to the ten-thousandth), and the lines' card
    // against the header's (a reissue moves both). Then the serial numbers
    // used twice. Reported in that order: headers without lines, serials,
    // then lines and totals.
    void readSaleRecords() {
        m_report.cashSaleCount = selectValue(m_dm, QStringLiteral("select count(*) from xianjxiaofmingx")).toLongLong();
        m_report.cashSaleLines = selectValue(m_dm, QStringLiteral("select count(*) from xianjxiaofmingxlius")).toLongLong();

        struct Sale {
            const char* header;
            const char* lines;
            const char* total;
            const char* lineCard;  // min and max of the lines' card numbers
            const char* card;
        };
        QList<BooksFault> totals;
        for (const Sale& t :
             {Sale{"xiaofmingx", "xiaofmingxliush", "xiaofe", "min(bianh) c1,max(bianh) c2", "h.bianh"},
              Sale{"xianjxiaofmingx", "xianjxiaofmingxlius", "ysje", "'' c1,'' c2", "''"}}) {
            const QString header = QLatin1String(t.header);
            const QString lines = QLatin1String(t.lines);
            QSqlQuery q = selectRows(
                m_dm,
                QStringLiteral("select coalesce(l.liushh,h.liushh) s,%5,h.%3,l.total,l.n,h.liushh,"
                               "l.c1,l.c2 from (select liushh,sum(zhje*shuol) total,count(*) n,%4 "
                               "from %2 group by liushh) l full join %1 h on h.liushh = l.liushh "
                               "where l.liushh is null or h.liushh is null "
                               "or abs(h.%3 - l.total) > 0.00005 "
                               "or l.c1 <> %5 or l.c2 <> %5 order by s")
                    .arg(header, lines, QLatin1String(t.total), QLatin1String(t.lineCard),
                         QLatin1String(t.card)));
            // Headers without lines go to the report now, the rest after the serials.
            while (q.next()) {
                if (q.value(4).isNull()) {
                    fault(QStringLiteral("header_without_lines"), text(q, 1), text(q, 0), header, 0,
                          0,
                          QStringLiteral("sale %1 in %2 has no lines in %3")
                              .arg(text(q, 0), header, lines));
                    continue;
                }
                if (q.value(5).isNull()) {
                    totals.append(
                        makeFault(QStringLiteral("line_without_header"), QString(), text(q, 0),
                                  lines, integer(q, 4), 0,
                                  QStringLiteral("%1 lines of sale %2 in %3 have no header in %4")
                                      .arg(text(q, 4), text(q, 0), lines, header)));
                } else {
                    compareSale(q, header, lines, totals);
                }
            }
        }
        readSharedSerials();
        m_report.faults += totals;
    }

    // A sale read by readSaleRecords() that has both lines and a header.
    static void compareSale(const QSqlQuery& q, const QString& header, const QString& lines,
                            QList<BooksFault>& out) {
        if (text(q, 6) != text(q, 1) || text(q, 7) != text(q, 1)) {
            out << makeFault(
                QStringLiteral("line_card_mismatch"), text(q, 1), text(q, 0), lines, integer(q, 4),
                0,
                QStringLiteral("lines of sale %1 in %2 name card %3%4; its header names %5")
                    .arg(text(q, 0), lines, text(q, 6),
                         text(q, 7) == text(q, 6) ? QString() : QStringLiteral(" to ") + text(q, 7),
                         text(q, 1)));
        }
        const Money recorded = amount(q, 2);
        const Money added = amount(q, 3);
        if (recorded != added) {
            out << makeFault(
                QStringLiteral("sale_total_mismatch"), text(q, 1), text(q, 0), header,
                recorded.toStored(), added.toStored(),
                QStringLiteral("sale %1 in %2 is %3 yuan; its %4 lines in %5 add to %6")
                    .arg(text(q, 0), header, money(recorded), text(q, 4), lines, money(added)));
        }
    }

    // A serial number stands for one sale, card or cash. Card sales sharing
    // one come out of the serial index; the cash sales, far fewer, are each
    // looked up among the card sales too.
    void readSharedSerials() {
        std::map<QString, qint64> shared;  // serial -> sales, in order
        QSqlQuery q =
            selectRows(m_dm, QStringLiteral("select c.liushh,count(*),(select count(*) from "
                                            "xiaofmingx h where h.liushh = c.liushh) from "
                                            "xianjxiaofmingx c group by c.liushh having "
                                            "count(*) > 1 or exists (select 1 from xiaofmingx h "
                                            "where h.liushh = c.liushh)"));
        while (q.next()) {
            shared[text(q, 0)] = integer(q, 1) + integer(q, 2);
        }
        q = selectRows(
            m_dm,
            QStringLiteral(
                "select liushh,count(*) from xiaofmingx group by liushh having count(*) > 1"));
        while (q.next()) {
            shared.try_emplace(text(q, 0), integer(q, 1));
        }
        for (const auto& [serial, sales] : shared) {
            fault(QStringLiteral("duplicate_serial"), QString(), serial,
                  QStringLiteral("xiaofmingx,xianjxiaofmingx"), static_cast<double>(sales), 1,
                  QStringLiteral("serial number %1 is used by %2 sales").arg(serial).arg(sales));
        }
    }

    // Every card sale writes one 消费积分 row (0 points too) and at most one
    // 赠送积分 row under its serial number; no such row is written otherwise.
    void readSalePoints(const SaleHalf& sales) {
        // Books that hold show without a look at each sale: no serial number
        // with two 消费积分 or two 赠送积分 rows (the sales half counts those), so
        // the 消费积分 rows naming a sale (readPoints() counts them) are as many
        // as the sales that have one, and that is every sale; and no such row
        // naming no sale. Otherwise the sales at fault are found.
        if (m_saleEarnRows == m_report.cardSaleCount && m_pointsRowsWithoutSale == 0 &&
            sales.serialsWithSeveralPointsRows == 0) {
            return;
        }
        QSqlQuery q = selectRows(
            m_dm, QStringLiteral(
                      "select h.liushh,h.bianh,coalesce(p.earned,0),coalesce(p.gift,0) "
                      "from xiaofmingx h left join (select liushh,"
                      "sum(case when jflb = '消费积分' then 1 else 0 end) earned,"
                      "sum(case when jflb = '赠送积分' then 1 else 0 end) gift "
                      "from jifmingx group by liushh) p on p.liushh = h.liushh "
                      "where coalesce(p.earned,0) <> 1 or coalesce(p.gift,0) > 1 order by h.liushh"));
        while (q.next()) {
            fault(QStringLiteral("sale_points_rows"), text(q, 1), text(q, 0),
                  QStringLiteral("jifmingx"), integer(q, 2), 1,
                  QStringLiteral("card sale %1 has %2 消费积分 rows and %3 赠送积分 rows in "
                                 "jifmingx; it should have one and at most one")
                      .arg(text(q, 0), text(q, 2), text(q, 3)));
        }
        q = selectRows(m_dm, QStringLiteral(
                                 "select j.liushh,j.bianh,j.jflb,count(*) from jifmingx j "
                                 "where j.jflb in ('消费积分','赠送积分') and not exists "
                                 "(select 1 from xiaofmingx h where h.liushh = j.liushh) "
                                 "group by j.liushh,j.bianh,j.jflb order by j.liushh"));
        while (q.next()) {
            fault(QStringLiteral("points_without_sale"), text(q, 1), text(q, 0),
                  QStringLiteral("jifmingx"), integer(q, 3), 0,
                  QStringLiteral("%1 %2 rows of card %3 name sale %4, which is not in xiaofmingx")
                      .arg(text(q, 3), text(q, 2), text(q, 1), text(q, 0)));
        }
    }

    // A card is issued once: one 发卡 row and its 发卡赠送 row. A recharge writes
    // a 充值 row and its 充值赠送 row (0 without a bonus) at the same moment; two
    // workstations may recharge one card within the same millisecond, so a
    // moment may hold several pairs, never a row without its partner. No other
    // kind of deposit exists.
    void readDepositPairs() {
        if (!m_unpairedDeposits) {
            return;
        }
        QSqlQuery q = selectRows(
            m_dm, QStringLiteral(
                      "select bianh,rq,sum(case when cunkleib = '发卡' then 1 else 0 end),"
                      "sum(case when cunkleib = '发卡赠送' then 1 else 0 end),"
                      "sum(case when cunkleib = '充值' then 1 else 0 end),"
                      "sum(case when cunkleib = '充值赠送' then 1 else 0 end) from cunkmingx "
                      "group by bianh,rq having "
                      "sum(case when cunkleib = '发卡' then 1 else 0 end) <> "
                      "sum(case when cunkleib = '发卡赠送' then 1 else 0 end) or "
                      "sum(case when cunkleib = '充值' then 1 else 0 end) <> "
                      "sum(case when cunkleib = '充值赠送' then 1 else 0 end) "
                      "order by bianh,rq"));
        while (q.next()) {
            const QString at = q.value(1).isNull() ? QStringLiteral("(no time)") : text(q, 1);
            fault(QStringLiteral("deposit_pairs"), text(q, 0), QString(), QStringLiteral("cunkmingx"),
                  integer(q, 2) + integer(q, 4), integer(q, 3) + integer(q, 5),
                  QStringLiteral("card %1 at %2: %3 发卡 and %4 发卡赠送 rows, %5 充值 and %6 "
                                 "充值赠送 rows; each is written with its partner")
                      .arg(text(q, 0), at, text(q, 2), text(q, 3), text(q, 4), text(q, 5)),
                  {QStringLiteral("bianh=%1 rq=%2").arg(text(q, 0), at)});
        }
    }

    void readDepositKinds() {
        if (!m_unknownKinds) {
            return;
        }
        QSqlQuery q = selectRows(m_dm, QStringLiteral(
                                 "select bianh,cunkleib,count(*),sum(kae) from cunkmingx where "
                                 "cunkleib is null or cunkleib not in ('发卡','发卡赠送','充值','充值赠送') "
                                 "group by bianh,cunkleib order by bianh"));
        while (q.next()) {
            fault(QStringLiteral("deposit_kind"), text(q, 0), QString(), QStringLiteral("cunkmingx"),
                  amount(q, 3).toStored(), 0,
                  QStringLiteral("%1 rows of card %2 in cunkmingx are of the unknown kind “%3”")
                      .arg(text(q, 2), text(q, 0), text(q, 1)),
                  {QStringLiteral("bianh=%1 cunkleib=%2").arg(text(q, 0), text(q, 1))});
        }
    }

    // A sale's points rows keep the old number while its header moves to the new
    // one: that pair says which card an old number became.
    void linkReissues() {
        for (auto it = m_saleLinks.cbegin(); it != m_saleLinks.cend(); ++it) {
            if (!m_leftBehind.contains(it.key())) {
                continue;
            }
            // Two sales in one second on two tills share a serial number; an old
            // number that points at two cards is left unlinked.
            if (it->size() == 1) {
                LeftBehindNumber& old = m_leftBehind[it.key()];
                old.movedTo = *it->cbegin();
                old.linkedBy = QStringLiteral("sale");
                // A number the sale links to is a card (addOwnedPoints).
                if (CardBook* card = m_cards.find(old.movedTo)) {
                    card->pointsLedger += old.points;
                }
            }
        }
    }

    void compareCards() {
        // Points left behind by a reissue that no sale links to a card (free
        // points, redemptions) are the difference of the card they became: a
        // card whose points differ from its ledgers by exactly what such an old
        // number holds is taken to be that card.
        QHash<qint64, QStringList> unlinked;  // points -> old numbers
        for (const LeftBehindNumber& old : std::as_const(m_leftBehind)) {
            if (old.movedTo.isEmpty() && old.points != 0) {
                unlinked[old.points] << old.number;
            }
        }
        for (const CardBook& card : m_cards) {
            const QString& number = card.number;
            const Money expected = card.deposits - card.sales;
            if (card.balance != expected) {
                fault(QStringLiteral("balance_mismatch"), number, QString(),
                      QStringLiteral("huiyjibxinx"), card.balance.toStored(), expected.toStored(),
                      QStringLiteral("card %1 holds %2 yuan; deposits %3 minus card sales %4 "
                                     "give %5 (difference %6)")
                          .arg(number, money(card.balance), money(card.deposits),
                               money(card.sales), money(expected),
                               money(card.balance - expected)));
            }
            ++m_report.cardsPointsChecked;
            if (card.points == card.pointsLedger) {
                continue;
            }
            QStringList& olds = unlinked[card.points - card.pointsLedger];
            if (!olds.isEmpty()) {
                if (olds.size() == 1) {
                    m_leftBehind[olds.first()].movedTo = number;
                    m_leftBehind[olds.first()].linkedBy = QStringLiteral("points");
                    olds.clear();
                } else {
                    // Several old numbers hold as many points: which one this
                    // card was is not known, only that one of them fits.
                    m_report.pointsCheckedOverallOnly << number;
                    --m_report.cardsPointsChecked;
                }
                continue;
            }
            fault(QStringLiteral("points_mismatch"), number, QString(),
                  QStringLiteral("huiyjibxinx"), static_cast<double>(card.points),
                  static_cast<double>(card.pointsLedger),
                  QStringLiteral("card %1 holds %2 points; the points ledgers give %3")
                      .arg(number)
                      .arg(card.points)
                      .arg(card.pointsLedger));
        }
        const qint64 ledger = m_report.pointsEarned - m_report.pointsRedeemed;
        if (m_report.pointsHeld != ledger) {
            fault(QStringLiteral("points_total_mismatch"), QString(), QString(),
                  QStringLiteral("huiyjibxinx"), static_cast<double>(m_report.pointsHeld),
                  static_cast<double>(ledger),
                  QStringLiteral("the cards hold %1 points; points earned %2 minus redeemed %3 "
                                 "give %4")
                      .arg(m_report.pointsHeld)
                      .arg(m_report.pointsEarned)
                      .arg(m_report.pointsRedeemed)
                      .arg(ledger));
        }
        QStringList old = m_leftBehind.keys();
        std::sort(old.begin(), old.end());
        for (const QString& number : old) {
            m_report.leftBehind << m_leftBehind[number];
        }
    }

    DbSession& m_dm;
    BooksReport m_report;
    CardTable m_cards;
    QHash<QString, LeftBehindNumber> m_leftBehind;
    // Old number -> the cards its sales' headers now name.
    QHash<QString, QSet<QString>> m_saleLinks;
    bool m_unknownKinds = false;  // a deposit of a kind that does not exist
    bool m_unpairedDeposits = false;  // a moment whose deposits are not in pairs
    // Counted by readPoints() for readSalePoints().
    qint64 m_saleEarnRows = 0;
    qint64 m_pointsRowsWithoutSale = 0;
};

std::function<void()>& beforeSecondSession() {
    static std::function<void()> hook;
    return hook;
}

SecondReader::SecondReader(DbSession& dm, const QString& snapshot) {
    const bool shared = dm.engine() == Engine::SQLite ||
                        (dm.engine() == Engine::PostgreSQL && !snapshot.isEmpty());
    if (!dm.isOpen() || !shared) {
        return;
    }
    static std::atomic<int> sessions{0};
    const QString name = QStringLiteral("%1-books-%2").arg(dm.connectionName()).arg(++sessions);
    m_thread = std::thread(&SecondReader::read, this, dm.settings(), name, snapshot);
}

void SecondReader::read(const ConnectionSettings& settings, const QString& name,
                        const QString& snapshot) {
    try {
        if (beforeSecondSession()) {
            beforeSecondSession()();
        }
        DbSession second(name);
        second.open(settings);
        if (settings.engine == Engine::PostgreSQL) {
            ReadSnapshot transaction(second);
            second.execDirect(QStringLiteral("set transaction snapshot '%1'").arg(snapshot));
            asOneOfTwo(second);
            m_half = BooksReader(second).readSaleHalf();
        } else {
            // Plain reads: the first session keeps every writer out meanwhile.
            m_half = BooksReader(second).readSaleHalf();
        }
    } catch (const DbError&) {
        m_half = SaleHalf{};
    }
}

}  // namespace

void setBeforeSecondBooksSession(std::function<void()> hook) { beforeSecondSession() = std::move(hook); }

BooksReport checkBooks(DbSession& dm) {
    // The embedded database lets a reader in only between writers: with many
    // tills selling, the wait for the file can run past the session's own lock
    // wait. The whole read is then begun again, for at most kBooksLockWaitMs;
    // each try reads one consistent moment, so a retry never mixes two.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            return BooksReader(dm).run();
        } catch (const DbError& e) {
            const bool locked = e.text().contains(QLatin1String("database is locked")) ||
                                e.text().contains(QLatin1String("database table is locked"));
            if (dm.engine() != Engine::SQLite || !locked || waited.elapsed() > kBooksLockWaitMs) {
                throw;
            }
            QThread::msleep(50);
        }
    }
}

QString booksSummaryText(const BooksReport& r) {
    QString out;
    out += QStringLiteral("cards: %1, money held: %2 yuan, points held: %3\n")
               .arg(r.cards)
               .arg(money(r.moneyHeld))
               .arg(r.pointsHeld);
    out += QStringLiteral("deposits: %1 yuan, card sales: %2 yuan (%3 sales, %4 lines), "
                          "cash sales: %5 (%6 lines)\n")
               .arg(money(r.deposits), money(r.cardSales))
               .arg(r.cardSaleCount)
               .arg(r.cardSaleLines)
               .arg(r.cashSaleCount)
               .arg(r.cashSaleLines);
    out += QStringLiteral("points earned: %1, redeemed: %2; points checked card by card: %3 "
                          "cards, overall only: %4\n")
               .arg(r.pointsEarned)
               .arg(r.pointsRedeemed)
               .arg(r.cardsPointsChecked)
               .arg(r.pointsCheckedOverallOnly.size());
    if (!r.leftBehind.isEmpty()) {
        out += QStringLiteral("numbers left behind by reissues (not faults): %1\n")
                   .arg(r.leftBehind.size());
        // All of them are in the JSON; a person needs a sample.
        const qsizetype shown = std::min<qsizetype>(r.leftBehind.size(), 20);
        for (const LeftBehindNumber& old : r.leftBehind.mid(0, shown)) {
            out += QStringLiteral("  %1 -> %2: %3 points rows, %4 redemptions, %5 messages, "
                                  "%6 points\n")
                       .arg(old.number,
                            old.movedTo.isEmpty() ? QStringLiteral("?") : old.movedTo)
                       .arg(old.pointsRows)
                       .arg(old.redemptionRows)
                       .arg(old.messageRows)
                       .arg(old.points);
        }
        if (shown < r.leftBehind.size()) {
            out += QStringLiteral("  ... and %1 more (see --json)\n").arg(r.leftBehind.size() - shown);
        }
    }
    if (r.holds()) {
        out += QStringLiteral("The books hold.\n");
    } else {
        out += QStringLiteral("faults: %1\n").arg(r.faults.size());
        for (const BooksFault& f : r.faults) {
            out += QStringLiteral("  [%1] %2\n").arg(f.kind, f.text);
        }
        out += QStringLiteral("The books do not hold.\n");
    }
    return out;
}

QByteArray booksJson(const BooksReport& r) {
    QJsonArray faults;
    for (const BooksFault& f : r.faults) {
        faults.append(QJsonObject{{QStringLiteral("kind"), f.kind},
                                  {QStringLiteral("card"), f.card},
                                  {QStringLiteral("liushh"), f.liushh},
                                  {QStringLiteral("table"), f.table},
                                  {QStringLiteral("recorded"), f.recorded},
                                  {QStringLiteral("expected"), f.expected},
                                  {QStringLiteral("text"), f.text},
                                  {QStringLiteral("rows"), QJsonArray::fromStringList(f.rows)}});
    }
    QJsonArray leftBehind;
    for (const LeftBehindNumber& old : r.leftBehind) {
        leftBehind.append(QJsonObject{{QStringLiteral("number"), old.number},
                                      {QStringLiteral("movedTo"), old.movedTo},
                                      {QStringLiteral("linkedBy"), old.linkedBy},
                                      {QStringLiteral("pointsRows"), old.pointsRows},
                                      {QStringLiteral("redemptionRows"), old.redemptionRows},
                                      {QStringLiteral("messageRows"), old.messageRows},
                                      {QStringLiteral("points"), old.points}});
    }
    const QJsonObject root{
        {QStringLiteral("holds"), r.holds()},
        {QStringLiteral("cards"), r.cards},
        {QStringLiteral("moneyHeld"), r.moneyHeld.toStored()},
        {QStringLiteral("deposits"), r.deposits.toStored()},
        {QStringLiteral("cardSales"), r.cardSales.toStored()},
        {QStringLiteral("pointsHeld"), r.pointsHeld},
        {QStringLiteral("pointsEarned"), r.pointsEarned},
        {QStringLiteral("pointsRedeemed"), r.pointsRedeemed},
        {QStringLiteral("cardSaleCount"), r.cardSaleCount},
        {QStringLiteral("cardSaleLines"), r.cardSaleLines},
        {QStringLiteral("cashSaleCount"), r.cashSaleCount},
        {QStringLiteral("cashSaleLines"), r.cashSaleLines},
        {QStringLiteral("cardsPointsChecked"), r.cardsPointsChecked},
        {QStringLiteral("pointsCheckedOverallOnly"),
         QJsonArray::fromStringList(r.pointsCheckedOverallOnly)},
        {QStringLiteral("leftBehind"), leftBehind},
        {QStringLiteral("faults"), faults}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace velstra
