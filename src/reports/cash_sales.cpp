/*
 * Reads the cash sales of a period, optionally narrowed to one operator, into report rows and
 * totals, and lists the item lines of one sale. queryCashSales turns the operator name into its
 * code before building the query, writes six cells per row, then swaps the operator code in cell 5
 * for the user name through a keyed lookup. cashSaleLines reads one sale's lines on the secondary
 * statement and resolves their item codes to names in one batch after the read.
 */
#include "reports/cash_sales.h"

#include "core/helpers.h"

namespace velstra {

CashSalesTotals queryCashSales(ReportSessions dm, const DateRange& range, const QString& operatorName,
                               ReportRows& rows, const Progress& progress) {
    ReportStatement list(QStringLiteral("select * from xianjxiaofmingx where sj>=:a1 and sj<=:a2"), &range);
    // An empty operator name adds no clause, so every operator's sales are listed.
    if (!operatorName.isEmpty()) {
        const QString code = operatorCodeByName(dm.lookups, operatorName);
        list.add(QStringLiteral(" and caozhyuandaim=:a6"), QStringLiteral("a6"), code);
    }
    // The total due is added up from the rows as they are read, exactly: the
    // engine's sum() over doubles drifts (92.3999999999999 for 28 sales of 3.3).
    CashSalesTotals totals;
    Money due;

    KeyedLookup operatorOf(dm.lookups.secondary, QStringLiteral("select * from yonghdaim where yonghdaim=:a1"),
                           QStringLiteral("a1"), {QStringLiteral("yonghmingch")});
    Statement& st = dm.read.primary;
    list.open(st);
    if (!st.isEmpty()) {
        // Column positions are looked up once, before the rows are read, rather than by name for
        // each row.
        const int liushh = st.indexOf(QStringLiteral("liushh")), ysje = st.indexOf(QStringLiteral("ysje")),
                  skje = st.indexOf(QStringLiteral("skje")), zlje = st.indexOf(QStringLiteral("zlje")),
                  sj = st.indexOf(QStringLiteral("sj")), op = st.indexOf(QStringLiteral("caozhyuandaim"));
        std::string buffer;
        readAndName(st, dm.lookUpBeside(), rows, progress, [&](ReportRows& raw) {
            // ysje is read once and used both for the cell and for the running total, so the
            // listed amounts and the sum come from the same value.
            const Money rowDue = st.money(ysje);
            raw.addCell(st.textBytes(liushh, buffer));
            raw.addCell(moneyBytes(rowDue));
            raw.addCell(moneyBytes(st.money(skje)));
            raw.addCell(moneyBytes(st.money(zlje)));
            raw.addCell(st.textBytes(sj, buffer));
            raw.addCell(st.textBytes(op, buffer));
            raw.endRow();
            due += rowDue;
            ++totals.count;
        }, [&](const ReportRows& raw) { operatorOf.answerAll(raw, 5); },
        [&](const ReportRows& r, qsizetype row, CellChanges& c) {
            // Cell 5 holds the operator code written above; it is replaced by the first and only
            // column the lookup asks for, yonghmingch.
            c.assign({{5, operatorOf(r.cellBytes(row, 5))[0]}});
        });
    }
    st.close();
    totals.amountDue = due.text();
    return totals;
}

QList<QStringList> cashSaleLines(DbSession& dm, const QString& liushh) {
    QList<QStringList> lines;
    ItemNameLookup itemName(dm.lookup, QStringLiteral("select * from xiaofxiangm  where kembianh=:b"),
                            QStringLiteral("b"));
    Statement& st = dm.secondary;
    st.setSql(QStringLiteral("select * from xianjxiaofmingxlius where liushh=:a1"))
        .bindText(QStringLiteral("a1"), liushh);
    st.open();
    for (; !st.eof(); st.next()) {
        lines << QStringList{st.text(QStringLiteral("liushh")), st.text(QStringLiteral("xiaofleibhao")),
                             moneyText(st.money(QStringLiteral("je"))),
                             QString::number(st.integer(QStringLiteral("shuol"))),
                             moneyText(st.money(QStringLiteral("zhje")))};
    }
    st.close();
    // Item codes in column 1 are resolved together after the statement is closed, then each code
    // is overwritten with its name.
    itemName.answerAll(cellsOf(lines, 1));
    for (QStringList& line : lines) {
        line[1] = itemName(line.at(1));
    }
    return lines;
}

}  // namespace velstra
