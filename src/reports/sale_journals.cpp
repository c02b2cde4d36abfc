#include "reports/sale_journals.h"

#include "app/helpers.h"

namespace velstra {

namespace {

// The item and operator clauses (a3, a4) common to both journals.
ReportStatement journalStatement(Tf_dm& dm, const char* base, const char* itemClause,
                                 const char* operatorClause, const JournalFilter& f) {
    ReportStatement statement(QString::fromUtf8(base), &f.range);
    if (!f.itemName.isEmpty()) {
        statement.add(QString::fromUtf8(itemClause), QStringLiteral("a3"), itemCodeByName(dm, f.itemName));
    }
    if (!f.operatorName.isEmpty()) {
        statement.add(QString::fromUtf8(operatorClause), QStringLiteral("a4"),
                      operatorCodeByName(dm, f.operatorName));
    }
    return statement;
}

}  // namespace

JournalTotals queryCardJournal(Tf_dm& dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress) {
    const ReportStatement statement = journalStatement(
        dm,
        "select * from xiaofmingxliush,xiaofmingx where xiaofmingxliush.liushh=xiaofmingx.liushh "
        "and sj>=:a1 and sj<=:a2",
        " and xiaofmingxliush.xiaofliebhao=:a3", " and xiaofmingx.caozhyuandaim=:a4", f);
    KeyedLookup member(dm.ADOQuery2, QStringLiteral("select * from huiyjibxinx where bianh=:c1"),
                       QStringLiteral("c1"), {QStringLiteral("xingm"), QStringLiteral("damwmingch")});
    ItemNameLookup itemName(dm.ADOQuery2, QStringLiteral("select * from xiaofxiangm where kembianh=:d1"),
                            QStringLiteral("d1"));
    Statement& st = dm.ADOQuery1;
    statement.open(st);
    JournalTotals totals;
    MoneySum amountSum, discountedSum;
    if (!st.isEmpty()) {
        const int liushh = st.indexOf(QStringLiteral("liushh")), bianh = st.indexOf(QStringLiteral("bianh")),
                  code = st.indexOf(QStringLiteral("xiaofliebhao")), je = st.indexOf(QStringLiteral("je")),
                  shuol = st.indexOf(QStringLiteral("shuol")), sj = st.indexOf(QStringLiteral("sj")),
                  op = st.indexOf(QStringLiteral("caozhyuandaim")), zk = st.indexOf(QStringLiteral("zk")),
                  zhje = st.indexOf(QStringLiteral("zhje"));
        ReportRows raw(rows.columnCount());
        QStringList cells;
        const bool read = forEachRow(st, progress, [&] {
            const QString card = st.text(bianh);
            const double price = st.real(je), discounted = st.real(zhje);
            const qint64 quantity = st.integer(shuol);
            const double subtotal = price * quantity, discountedSubtotal = discounted * quantity;
            cells = {QString(), st.text(liushh), card, QString(), QString(), st.text(code),
                     floatToText(price), QString::number(quantity), floatToText(subtotal), st.text(sj),
                     st.text(op), st.text(zk), st.text(zhje), floatToText(discountedSubtotal)};
            raw.append(cells);
            amountSum.add(subtotal);
            discountedSum.add(discountedSubtotal);
            ++totals.count;
        });
        st.close();
        if (read) {
            member.answerAll(raw, 2);
            itemName.answerAll(raw, 5);
            rewriteRows(raw, rows, progress, [&](const ReportRows& r, qsizetype row, CellChanges& c) {
                const QStringList& who = member(r.cellBytes(row, 2));
                c = {{3, who.at(0)}, {4, who.at(1)}, {5, itemName(r.cellBytes(row, 5))}};
            });
        }
    }
    st.close();
    totals.amount = amountSum.value();
    totals.discounted = discountedSum.value();
    totals.lookups = member.statementsRun() + itemName.statementsRun();
    return totals;
}

JournalTotals queryCashJournal(Tf_dm& dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress) {
    const ReportStatement statement = journalStatement(
        dm,
        "select * from xianjxiaofmingxlius,xianjxiaofmingx where "
        "xianjxiaofmingxlius.liushh=xianjxiaofmingx.liushh and sj>=:a1 and sj<=:a2",
        " and xianjxiaofmingxlius.xiaofleibhao=:a3", " and xianjxiaofmingx.caozhyuandaim=:a4", f);
    ItemNameLookup itemName(dm.ADOQuery2, QStringLiteral("select * from xiaofxiangm where kembianh=:d1"),
                            QStringLiteral("d1"));
    Statement& st = dm.ADOQuery1;
    statement.open(st);
    JournalTotals totals;
    MoneySum amountSum, discountedSum;
    if (!st.isEmpty()) {
        const int liushh = st.indexOf(QStringLiteral("liushh")), code = st.indexOf(QStringLiteral("xiaofleibhao")),
                  je = st.indexOf(QStringLiteral("je")), shuol = st.indexOf(QStringLiteral("shuol")),
                  zk = st.indexOf(QStringLiteral("zk")), zhje = st.indexOf(QStringLiteral("zhje")),
                  sj = st.indexOf(QStringLiteral("sj"));
        ReportRows raw(rows.columnCount());
        QStringList cells;
        const bool read = forEachRow(st, progress, [&] {
            const double price = st.real(je), discounted = st.real(zhje);
            const qint64 quantity = st.integer(shuol);
            const double discountedSubtotal = discounted * quantity;
            cells = {st.text(liushh), st.text(code), floatToText(price), QString::number(quantity),
                     st.text(zk), st.text(zhje), floatToText(discountedSubtotal), st.text(sj)};
            raw.append(cells);
            amountSum.add(price * quantity);
            discountedSum.add(discountedSubtotal);
            ++totals.count;
        });
        st.close();
        if (read) {
            itemName.answerAll(raw, 1);
            rewriteRows(raw, rows, progress, [&](const ReportRows& r, qsizetype row, CellChanges& c) {
                c = {{1, itemName(r.cellBytes(row, 1))}};
            });
        }
    }
    st.close();
    totals.amount = amountSum.value();
    totals.discounted = discountedSum.value();
    totals.lookups = itemName.statementsRun();
    return totals;
}

}  // namespace velstra
