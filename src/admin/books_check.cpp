#include "admin/books_check.h"

#include "core/db_read.h"
#include "core/helpers.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace velstra {

namespace {

struct CardBook {
    Money balance;
    qint64 points = 0;
    Money deposits;
    Money sales;
    qint64 pointsLedger = 0;  // earned minus redeemed under this number
    int rows = 0;             // rows of huiyjibxinx with this number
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

class BooksReader {
public:
    explicit BooksReader(DbSession& dm) : m_dm(dm) {}

    BooksReport run() {
        ReadSnapshot snapshot(m_dm);
        readCards();
        readDeposits();
        readCardSales();
        readPoints();
        readRedemptions();
        readMessages();
        readSaleRecords();
        linkReissues();
        compareCards();
        return std::move(m_report);
    }

private:
    void fault(QString kind, QString card, QString liushh, QString table, double recorded,
               double expected, QString line) {
        m_report.faults.append(BooksFault{std::move(kind), std::move(card), std::move(liushh),
                                          std::move(table), recorded, expected, std::move(line)});
    }

    void readCards() {
        QSqlQuery q = selectRows(m_dm, QStringLiteral("select bianh,kaye,jfye from huiyjibxinx"));
        while (q.next()) {
            CardBook& card = m_cards[text(q, 0)];
            card.balance = amount(q, 1);
            card.points = integer(q, 2);
            ++card.rows;
            m_report.moneyHeld += card.balance;
            m_report.pointsHeld += card.points;
            ++m_report.cards;
        }
        for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
            if (it->rows > 1) {
                fault(QStringLiteral("duplicate_card"), it.key(), QString(),
                      QStringLiteral("huiyjibxinx"), it->rows, 1,
                      QStringLiteral("card %1 is issued %2 times").arg(it.key()).arg(it->rows));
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

    void readDeposits() {
        QSqlQuery q = selectRows(
            m_dm,
            QStringLiteral("select bianh,sum(kae),count(*) from cunkmingx group by bianh"));
        while (q.next()) {
            const QString number = text(q, 0);
            const Money sum = amount(q, 1);
            m_report.deposits += sum;
            auto card = m_cards.find(number);
            if (card == m_cards.end()) {
                unknownCard(QStringLiteral("cunkmingx"), number, integer(q, 2), sum);
            } else {
                card->deposits = sum;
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
            auto card = m_cards.find(number);
            if (card == m_cards.end()) {
                unknownCard(QStringLiteral("xiaofmingx"), number, integer(q, 2), sum);
            } else {
                card->sales = sum;
            }
        }

        q = selectRows(m_dm,
                       QStringLiteral("select bianh,count(*) from xiaofmingxliush group by bianh"));
        while (q.next()) {
            m_report.cardSaleLines += integer(q, 1);
            if (!m_cards.contains(text(q, 0))) {
                unknownCard(QStringLiteral("xiaofmingxliush"), text(q, 0), integer(q, 1), Money());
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

    void readPoints() {
        QSqlQuery q = selectRows(
            m_dm, QStringLiteral("select bianh,sum(jf),count(*) from jifmingx group by bianh"));
        while (q.next()) {
            const QString number = text(q, 0);
            const qint64 points = integer(q, 1);
            m_report.pointsEarned += points;
            auto card = m_cards.find(number);
            if (card != m_cards.end()) {
                card->pointsLedger += points;
            } else {
                LeftBehindNumber& old = leftBehind(number);
                old.pointsRows += integer(q, 2);
                old.points += points;
            }
        }
    }

    void readRedemptions() {
        QSqlQuery q = selectRows(
            m_dm,
            QStringLiteral("select bianh,sum(dhjf),count(*) from jifduihmingx group by bianh"));
        while (q.next()) {
            const QString number = text(q, 0);
            const qint64 points = integer(q, 1);
            m_report.pointsRedeemed += points;
            auto card = m_cards.find(number);
            if (card != m_cards.end()) {
                card->pointsLedger -= points;
            } else {
                LeftBehindNumber& old = leftBehind(number);
                old.redemptionRows += integer(q, 2);
                old.points -= points;
            }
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

    void readSaleRecords() {
        m_report.cashSaleCount = selectValue(m_dm, QStringLiteral("select count(*) from xianjxiaofmingx")).toLongLong();
        m_report.cashSaleLines = selectValue(m_dm, QStringLiteral("select count(*) from xianjxiaofmingxlius")).toLongLong();

        struct Pair {
            QString header;
            QString lines;
        };
        for (const Pair& t : {Pair{QStringLiteral("xiaofmingx"), QStringLiteral("xiaofmingxliush")},
                              Pair{QStringLiteral("xianjxiaofmingx"),
                                   QStringLiteral("xianjxiaofmingxlius")}}) {
            QSqlQuery q = selectRows(
                m_dm, QStringLiteral("select l.liushh,count(*) from %1 l where not exists "
                                     "(select 1 from %2 h where h.liushh = l.liushh) "
                                     "group by l.liushh order by l.liushh")
                          .arg(t.lines, t.header));
            while (q.next()) {
                fault(QStringLiteral("line_without_header"), QString(), text(q, 0), t.lines,
                      integer(q, 1), 0,
                      QStringLiteral("%1 lines of sale %2 in %3 have no header in %4")
                          .arg(text(q, 1), text(q, 0), t.lines, t.header));
            }
            const bool card = t.header == QLatin1String("xiaofmingx");
            q = selectRows(m_dm, QStringLiteral("select h.liushh,%3 from %1 h where not exists "
                                                "(select 1 from %2 l where l.liushh = h.liushh) "
                                                "order by h.liushh")
                                     .arg(t.header, t.lines,
                                          card ? QStringLiteral("h.bianh")
                                               : QStringLiteral("''")));
            while (q.next()) {
                fault(QStringLiteral("header_without_lines"), text(q, 1), text(q, 0), t.header, 0,
                      0, QStringLiteral("sale %1 in %2 has no lines in %3")
                             .arg(text(q, 0), t.header, t.lines));
            }
        }

        // A serial number stands for one sale, card or cash.
        QSqlQuery q = selectRows(
            m_dm, QStringLiteral("select liushh,count(*) from (select liushh from xiaofmingx "
                                 "union all select liushh from xianjxiaofmingx) s "
                                 "group by liushh having count(*) > 1 order by liushh"));
        while (q.next()) {
            fault(QStringLiteral("duplicate_serial"), QString(), text(q, 0),
                  QStringLiteral("xiaofmingx,xianjxiaofmingx"), integer(q, 1), 1,
                  QStringLiteral("serial number %1 is used by %2 sales")
                      .arg(text(q, 0), text(q, 1)));
        }
    }

    // A sale's points rows keep the old number while its header moves to the new
    // one: that pair says which card an old number became.
    void linkReissues() {
        if (m_leftBehind.isEmpty()) {
            return;
        }
        QHash<QString, QSet<QString>> targets;
        QSqlQuery q = selectRows(
            m_dm, QStringLiteral("select distinct j.bianh,h.bianh from jifmingx j "
                                 "join xiaofmingx h on h.liushh = j.liushh "
                                 "where j.bianh <> h.bianh"));
        while (q.next()) {
            if (m_leftBehind.contains(text(q, 0)) && m_cards.contains(text(q, 1))) {
                targets[text(q, 0)].insert(text(q, 1));
            }
        }
        for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
            // Two sales in one second on two tills share a serial number; an old
            // number that points at two cards is left unlinked.
            if (it->size() == 1) {
                LeftBehindNumber& old = m_leftBehind[it.key()];
                old.movedTo = *it->cbegin();
                m_cards[old.movedTo].pointsLedger += old.points;
            }
        }
    }

    void compareCards() {
        bool unlinkedPoints = false;
        for (const LeftBehindNumber& old : std::as_const(m_leftBehind)) {
            unlinkedPoints = unlinkedPoints || (old.movedTo.isEmpty() &&
                                                old.points != 0);
        }
        QStringList numbers = m_cards.keys();
        std::sort(numbers.begin(), numbers.end());
        for (const QString& number : numbers) {
            const CardBook& card = m_cards[number];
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
            if (card.points == card.pointsLedger) {
                ++m_report.cardsPointsChecked;
            } else if (unlinkedPoints) {
                m_report.pointsCheckedOverallOnly << number;
            } else {
                ++m_report.cardsPointsChecked;
                fault(QStringLiteral("points_mismatch"), number, QString(),
                      QStringLiteral("huiyjibxinx"), static_cast<double>(card.points),
                      static_cast<double>(card.pointsLedger),
                      QStringLiteral("card %1 holds %2 points; the points ledgers give %3")
                          .arg(number)
                          .arg(card.points)
                          .arg(card.pointsLedger));
            }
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
    QHash<QString, CardBook> m_cards;
    QHash<QString, LeftBehindNumber> m_leftBehind;
};

}  // namespace

BooksReport checkBooks(DbSession& dm) { return BooksReader(dm).run(); }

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
                                  {QStringLiteral("text"), f.text}});
    }
    QJsonArray leftBehind;
    for (const LeftBehindNumber& old : r.leftBehind) {
        leftBehind.append(QJsonObject{{QStringLiteral("number"), old.number},
                                      {QStringLiteral("movedTo"), old.movedTo},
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
