#include "reports/sale_journals.h"

#include "core/helpers.h"
#include "core/item_codes.h"

namespace velstra {

namespace {

// The item and operator clauses (a3, a4) common to both journals.
ReportStatement journalStatement(DbSession& dm, const char* base, const char* itemClause,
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

// One line of a journal as read: its price, quantity and discounted price, and
// what they come to.
struct JournalLine {
    Money price;
    qint64 quantity = 0;
    Money discounted;
    Money subtotal() const { return price * quantity; }
    Money discountedSubtotal() const { return discounted * quantity; }
};

// Appends the row of the line the open statement stands on, its cells the
// engine's UTF-8 as read.
using LineCells = std::function<void(const JournalLine&, ReportRows&)>;

// Reads a journal's lines and adds up their totals: cellsFor() finds the
// report's columns once the statement is open and gives the function making
// each line's cells, its keys still codes; lookUp() answers the keys of a block
// of such rows and rewrite() names each row's looked-up cells (readAndName).
// Without lookUp the rows are whole as read and go straight into rows.
JournalTotals readJournal(ReportSessions dm, const ReportStatement& statement, ReportRows& rows,
                          const Progress& progress, const std::function<LineCells(Statement&)>& cellsFor,
                          const std::function<void(const ReportRows&)>& lookUp,
                          const std::function<void(const ReportRows&, qsizetype, CellChanges&)>& rewrite) {
    Statement& st = dm.read.primary;
    statement.open(st);
    JournalTotals totals;
    if (!st.isEmpty()) {
        const int je = st.indexOf(QStringLiteral("je")), shuol = st.indexOf(QStringLiteral("shuol")),
                  zhje = st.indexOf(QStringLiteral("zhje"));
        const LineCells cells = cellsFor(st);
        const auto row = [&](ReportRows& into) {
            const JournalLine line{st.money(je), st.integer(shuol), st.money(zhje)};
            cells(line, into);
            totals.amount += line.subtotal();
            totals.discounted += line.discountedSubtotal();
            ++totals.count;
        };
        if (lookUp) {
            readAndName(st, dm.lookUpBeside(), rows, progress, row, lookUp, rewrite);
        } else {
            forEachRow(st, progress, [&] { row(rows); });
        }
    }
    st.close();
    return totals;
}

// The card journal on PostgreSQL: the server joins the member's and the item's
// names to the lines (their codes are unique keys), so the program reads one
// stream and sends no look-ups. A line whose card has no member, or whose item
// left the catalog, keeps empty names, as the look-ups leave them.
JournalTotals queryJoinedCardJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                                     const Progress& progress) {
    const ReportStatement statement = journalStatement(
        dm.lookups,
        "select "
        "l.liushh,l.bianh,h.xingm,h.damwmingch,l.xiaofliebhao,x.kemmingch,l.je,l.shuol,l.zk,l.zhje,"
        "m.sj,"
        "m.caozhyuandaim from xiaofmingxliush l join xiaofmingx m on l.liushh=m.liushh "
        "left join huiyjibxinx h on h.bianh=l.bianh left join xiaofxiangm x on "
        "x.kembianh=l.xiaofliebhao "
        "where m.sj>=:a1 and m.sj<=:a2",
        " and l.xiaofliebhao=:a3", " and m.caozhyuandaim=:a4", f);
    return readJournal(
        dm, statement, rows, progress,
        [](Statement& st) -> LineCells {
            const int liushh = st.indexOf(QStringLiteral("liushh")),
                      bianh = st.indexOf(QStringLiteral("bianh")),
                      xingm = st.indexOf(QStringLiteral("xingm")),
                      unit = st.indexOf(QStringLiteral("damwmingch")),
                      code = st.indexOf(QStringLiteral("xiaofliebhao")),
                      item = st.indexOf(QStringLiteral("kemmingch")),
                      sj = st.indexOf(QStringLiteral("sj")),
                      op = st.indexOf(QStringLiteral("caozhyuandaim")),
                      zk = st.indexOf(QStringLiteral("zk"));
            static const std::string selfServiceCode = kSelfServiceItemCode.toStdString();
            static const std::string selfService = kSelfServiceName.toStdString();
            return [&st, liushh, bianh, xingm, unit, code, item, sj, op, zk,
                    buffer = std::string()](const JournalLine& line, ReportRows& out) mutable {
                out.addCell(std::string_view());
                out.addCell(st.textBytes(liushh, buffer));
                out.addCell(st.textBytes(bianh, buffer));
                out.addCell(st.textBytes(xingm, buffer));
                out.addCell(st.textBytes(unit, buffer));
                out.addCell(st.textBytes(code, buffer) == selfServiceCode
                                ? std::string_view(selfService)
                                : st.textBytes(item, buffer));
                out.addCell(moneyBytes(line.price));
                out.addNumber(line.quantity);
                out.addCell(moneyBytes(line.subtotal()));
                out.addCell(st.textBytes(sj, buffer));
                out.addCell(st.textBytes(op, buffer));
                out.addCell(moneyBytes(st.money(zk)));
                out.addCell(moneyBytes(line.discounted));
                out.addCell(moneyBytes(line.discountedSubtotal()));
                out.endRow();
            };
        },
        {}, {});
}

}  // namespace

JournalTotals queryCardJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress) {
    if (dm.read.engine() == Engine::PostgreSQL) {
        return queryJoinedCardJournal(dm, f, rows, progress);
    }
    const ReportStatement statement = journalStatement(
        dm.lookups,
        // The columns the journal shows and adds up, and no others.
        "select xiaofmingxliush.liushh,xiaofmingxliush.bianh,xiaofliebhao,je,shuol,zk,zhje,sj,caozhyuandaim "
        "from xiaofmingxliush,xiaofmingx where xiaofmingxliush.liushh=xiaofmingx.liushh "
        "and sj>=:a1 and sj<=:a2",
        " and xiaofmingxliush.xiaofliebhao=:a3", " and xiaofmingx.caozhyuandaim=:a4", f);
    KeyedLookup member(dm.lookups.secondary, QStringLiteral("select * from huiyjibxinx where bianh=:c1"),
                       QStringLiteral("c1"), {QStringLiteral("xingm"), QStringLiteral("damwmingch")});
    ItemNameLookup itemName(dm.lookups.secondary, QStringLiteral("select * from xiaofxiangm where kembianh=:d1"),
                            QStringLiteral("d1"));
    JournalTotals totals = readJournal(
        dm, statement, rows, progress,
        [](Statement& st) -> LineCells {
            const int liushh = st.indexOf(QStringLiteral("liushh")), bianh = st.indexOf(QStringLiteral("bianh")),
                      code = st.indexOf(QStringLiteral("xiaofliebhao")), sj = st.indexOf(QStringLiteral("sj")),
                      op = st.indexOf(QStringLiteral("caozhyuandaim")), zk = st.indexOf(QStringLiteral("zk"));
            return [&st, liushh, bianh, code, sj, op, zk, buffer = std::string()](const JournalLine& line,
                                                                               ReportRows& raw) mutable {
                raw.addCell(std::string_view());
                raw.addCell(st.textBytes(liushh, buffer));
                raw.addCell(st.textBytes(bianh, buffer));
                raw.addCell(std::string_view());
                raw.addCell(std::string_view());
                raw.addCell(st.textBytes(code, buffer));
                raw.addCell(moneyBytes(line.price));
                raw.addNumber(line.quantity);
                raw.addCell(moneyBytes(line.subtotal()));
                raw.addCell(st.textBytes(sj, buffer));
                raw.addCell(st.textBytes(op, buffer));
                raw.addCell(moneyBytes(st.money(zk)));
                raw.addCell(moneyBytes(line.discounted));
                raw.addCell(moneyBytes(line.discountedSubtotal()));
                raw.endRow();
            };
        },
        [&](const ReportRows& raw) {
            member.answerAll(raw, 2);
            itemName.answerAll(raw, 5);
        },
        [&](const ReportRows& r, qsizetype row, CellChanges& c) {
            const KeyedLookup::Answer& who = member(r.cellBytes(row, 2));
            c.assign({{3, who[0]}, {4, who[1]}, {5, itemName(r.cellBytes(row, 5))}});
        });
    totals.lookups = member.statementsRun() + itemName.statementsRun();
    return totals;
}

JournalTotals queryCashJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress) {
    const ReportStatement statement = journalStatement(
        dm.lookups,
        "select xianjxiaofmingxlius.liushh,xiaofleibhao,je,shuol,zk,zhje,sj from xianjxiaofmingxlius,xianjxiaofmingx "
        "where xianjxiaofmingxlius.liushh=xianjxiaofmingx.liushh and sj>=:a1 and sj<=:a2",
        " and xianjxiaofmingxlius.xiaofleibhao=:a3", " and xianjxiaofmingx.caozhyuandaim=:a4", f);
    ItemNameLookup itemName(dm.lookups.secondary, QStringLiteral("select * from xiaofxiangm where kembianh=:d1"),
                            QStringLiteral("d1"));
    JournalTotals totals = readJournal(
        dm, statement, rows, progress,
        [](Statement& st) -> LineCells {
            const int liushh = st.indexOf(QStringLiteral("liushh")),
                      code = st.indexOf(QStringLiteral("xiaofleibhao")), zk = st.indexOf(QStringLiteral("zk")),
                      sj = st.indexOf(QStringLiteral("sj"));
            return [&st, liushh, code, zk, sj, buffer = std::string()](const JournalLine& line,
                                                                     ReportRows& raw) mutable {
                raw.addCell(st.textBytes(liushh, buffer));
                raw.addCell(st.textBytes(code, buffer));
                raw.addCell(moneyBytes(line.price));
                raw.addNumber(line.quantity);
                raw.addCell(moneyBytes(st.money(zk)));
                raw.addCell(moneyBytes(line.discounted));
                raw.addCell(moneyBytes(line.discountedSubtotal()));
                raw.addCell(st.textBytes(sj, buffer));
                raw.endRow();
            };
        },
        [&](const ReportRows& raw) { itemName.answerAll(raw, 1); },
        [&](const ReportRows& r, qsizetype row, CellChanges& c) { c.assign({{1, itemName(r.cellBytes(row, 1))}}); });
    totals.lookups = itemName.statementsRun();
    return totals;
}

}  // namespace velstra
