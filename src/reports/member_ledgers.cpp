/*
 * Queries the three member ledgers (deposits, points and card sales), each joined with
 * huiyjibxinx, and the details of one card sale. The three ledger functions differ only in a
 * static LedgerShape: the base query, the clauses for card, kind and operator, the columns to show
 * and the column to total. queryLedger builds the statement from that shape and the filter, writes
 * one blank cell and then the shape's columns per row, and sums the amount column either as whole
 * points or as money. cardSaleLines and cardSalePoints read one sale's lines and points rows on
 * the secondary statement.
 */
#include "reports/member_ledgers.h"

#include "core/helpers.h"

namespace velstra {

namespace {

// One ledger's query and layout; the clause strings are appended to base and use the bind names
// a3, a5 and a6 that queryLedger binds.
struct LedgerShape {
    const char* base;
    const char* cardClause;
    const char* kindClause;      // nullptr: no kind filter
    const char* operatorClause;
    QStringList columns;         // read in this order after the empty first cell
    const char* amountColumn;
    bool wholeAmount;
};

LedgerTotals queryLedger(ReportSessions dm, const LedgerShape& shape, const MemberLedgerFilter& f,
                         ReportRows& rows, const Progress& progress) {
    // Each filter field adds its clause only when not empty, so an empty filter lists every row of
    // the range; the unit clause is shared because every base joins huiyjibxinx.
    ReportStatement statement(QString::fromUtf8(shape.base), &f.range);
    if (!f.card.isEmpty()) {
        statement.add(QString::fromUtf8(shape.cardClause), QStringLiteral("a3"), f.card);
    }
    if (!f.unit.isEmpty()) {
        statement.add(QStringLiteral(" and huiyjibxinx.damwmingch=:a4"), QStringLiteral("a4"), f.unit);
    }
    if (shape.kindClause && !f.kind.isEmpty()) {
        statement.add(QString::fromUtf8(shape.kindClause), QStringLiteral("a5"), f.kind);
    }
    if (!f.operatorName.isEmpty()) {
        // The operator column holds a code, so the name is turned into its code before binding.
        statement.add(QString::fromUtf8(shape.operatorClause), QStringLiteral("a6"),
                      operatorCodeByName(dm.lookups, f.operatorName));
    }
    Statement& st = dm.read.primary;
    statement.open(st);
    LedgerTotals totals;
    // An empty result returns zero totals and adds no rows.
    if (st.isEmpty()) {
        st.close();
        return totals;
    }
    // Amounts are shown to the ten-thousandth they hold, whatever binary noise
    // an older row was written with.
    static const QStringList moneyColumns = {QStringLiteral("kae"), QStringLiteral("xiaofe"),
                                             QStringLiteral("ye")};
    QList<int> at;
    QList<bool> money;
    // Positions and money flags are found once per query, in the shape's column order; for
    // deposits that is seven cells after the blank one, eight in all, matching the deposit
    // screen's eight captions.
    for (const QString& c : shape.columns) {
        at << st.indexOf(c);
        money << moneyColumns.contains(c);
    }
    const int amountAt = st.indexOf(QString::fromUtf8(shape.amountColumn));
    std::string buffer;
    forEachRow(st, progress, [&] {
        rows.addCell(std::string_view());
        for (qsizetype k = 0; k < at.size(); ++k) {
            rows.addCell(money.at(k) ? moneyBytes(st.money(at.at(k))) : st.textBytes(at.at(k), buffer));
        }
        rows.endRow();
        // wholeAmount picks the total: the points ledger adds jf as integers into points, the
        // others add kae or xiaofe as money into amount, and the unused total stays at zero.
        if (shape.wholeAmount) {
            totals.points += st.integer(amountAt);
        } else {
            totals.amount += st.money(amountAt);
        }
        ++totals.count;
    });
    st.close();
    return totals;
}

}  // namespace

LedgerTotals queryDepositDetails(ReportSessions dm, const MemberLedgerFilter& f, ReportRows& rows,
                                 const Progress& progress) {
    // Built on the first call and kept for every later call.
    static const LedgerShape shape{
        "select * from cunkmingx,huiyjibxinx where cunkmingx.bianh=huiyjibxinx.bianh and rq>=:a1 "
        "and rq<=:a2",
        " and cunkmingx.bianh=:a3", " and cunkmingx.cunkleib=:a5", " and cunkmingx.caozyuandma=:a6",
        {"bianh", "xingm", "damwmingch", "kae", "cunkleib", "caozyuandma", "rq"}, "kae", false};
    return queryLedger(dm, shape, f, rows, progress);
}

LedgerTotals queryPointsDetails(ReportSessions dm, const MemberLedgerFilter& f, ReportRows& rows,
                                const Progress& progress) {
    static const LedgerShape shape{
        "select * from jifmingx,huiyjibxinx where jifmingx.bianh=huiyjibxinx.bianh and sj>=:a1 and "
        "sj<=:a2",
        " and jifmingx.bianh=:a3", " and jifmingx.jflb=:a5", " and jifmingx.caozyuandaim=:a6",
        {"bianh", "xingm", "damwmingch", "jf", "jflb", "caozyuandaim", "sj"}, "jf", true};
    return queryLedger(dm, shape, f, rows, progress);
}

LedgerTotals queryCardSales(ReportSessions dm, const MemberLedgerFilter& f, ReportRows& rows,
                            const Progress& progress) {
    static const LedgerShape shape{
        "select * from xiaofmingx,huiyjibxinx where xiaofmingx.bianh=huiyjibxinx.bianh and sj>=:a1 "
        "and sj<=:a2",
        " and xiaofmingx.bianh=:a3", nullptr, " and xiaofmingx.caozhyuandaim=:a6",
        {"liushh", "bianh", "xingm", "damwmingch", "xiaofe", "ye", "caozhyuandaim", "sj"}, "xiaofe",
        false};
    return queryLedger(dm, shape, f, rows, progress);
}

QList<QStringList> cardSaleLines(DbSession& dm, const QString& liushh) {
    QList<QStringList> lines;
    ItemNameLookup itemName(dm.lookup, QStringLiteral("select * from xiaofxiangm  where kembianh=:b"),
                            QStringLiteral("b"));
    Statement& st = dm.secondary;
    st.setSql(QStringLiteral("select * from xiaofmingxliush where liushh=:a")).bindText(QStringLiteral("a"), liushh);
    st.open();
    for (; !st.eof(); st.next()) {
        lines << QStringList{QString(), st.text(QStringLiteral("liushh")),
                             st.text(QStringLiteral("xiaofliebhao")),
                             moneyText(st.money(QStringLiteral("je"))),
                             QString::number(st.integer(QStringLiteral("shuol"))),
                             moneyText(st.money(QStringLiteral("zk"))),
                             moneyText(st.money(QStringLiteral("zhje")))};
    }
    st.close();
    // Item codes in column 2, after the blank cell and the 流水号, are resolved in one batch and then
    // replaced by their names.
    itemName.answerAll(cellsOf(lines, 2));
    for (QStringList& line : lines) {
        line[2] = itemName(line.at(2));
    }
    return lines;
}

QList<QStringList> cardSalePoints(DbSession& dm, const QString& liushh) {
    QList<QStringList> points;
    Statement& st = dm.secondary;
    st.setSql(QStringLiteral("select * from jifmingx where liushh=:a")).bindText(QStringLiteral("a"), liushh);
    st.open();
    for (; !st.eof(); st.next()) {
        // Unlike the lines, the points values are taken as text with no lookup.
        points << QStringList{QString(), st.text(QStringLiteral("liushh")), st.text(QStringLiteral("jf")),
                              st.text(QStringLiteral("jflb"))};
    }
    st.close();
    return points;
}

}  // namespace velstra
