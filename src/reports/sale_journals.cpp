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

// Reads a journal's lines into rows and adds up their totals: cellsFor() finds
// the report's columns once the statement is open and gives the function
// making each line's cells.
JournalTotals readJournal(DbSession& dm, const ReportStatement& statement, ReportRows& rows,
                          const Progress& progress,
                          const std::function<LineCells(Statement&)>& cellsFor) {
    Statement& st = dm.primary;
    statement.open(st);
    JournalTotals totals;
    if (!st.isEmpty()) {
        const int je = st.indexOf(QStringLiteral("je")), shuol = st.indexOf(QStringLiteral("shuol")),
                  zhje = st.indexOf(QStringLiteral("zhje"));
        const LineCells cells = cellsFor(st);
        forEachRow(st, progress, [&] {
            const JournalLine line{st.money(je), st.integer(shuol), st.money(zhje)};
            cells(line, rows);
            totals.amount += line.subtotal();
            totals.discounted += line.discountedSubtotal();
            ++totals.count;
        });
    }
    st.close();
    return totals;
}

// The name a journal shows for a line's item: 自助消费 for the self-service
// code, else the catalog's name joined to the line (empty once the item has
// left the catalog).
class ItemNameCell {
public:
    ItemNameCell(Statement& st, const QString& codeColumn)
        : m_st(st),
          m_code(st.indexOf(codeColumn)),
          m_name(st.indexOf(QStringLiteral("kemmingch"))) {}
    std::string_view operator()(std::string& buffer) const {
        static const std::string selfServiceCode = kSelfServiceItemCode.toStdString();
        static const std::string selfServiceName = kSelfServiceName.toStdString();
        return m_st.textBytes(m_code, buffer) == selfServiceCode ? std::string_view(selfServiceName)
                                                                 : m_st.textBytes(m_name, buffer);
    }

private:
    Statement& m_st;
    int m_code;
    int m_name;
};

}  // namespace

// The server joins the member's and the item's names to the lines (card
// numbers and item codes are unique keys of their tables), so the journal is
// one statement read once, whatever the engine. A line whose card has no
// member, or whose item has left the catalog, keeps empty names.
JournalTotals queryCardJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress) {
    const ReportStatement statement =
        journalStatement(dm.lookups,
                         // The columns the journal shows and adds up, and no others.
                         "select l.liushh,l.bianh,h.xingm,h.damwmingch,l.xiaofliebhao,x.kemmingch,"
                         "l.je,l.shuol,l.zk,l.zhje,m.sj,m.caozhyuandaim "
                         "from xiaofmingxliush l join xiaofmingx m on l.liushh=m.liushh "
                         "left join huiyjibxinx h on h.bianh=l.bianh "
                         "left join xiaofxiangm x on x.kembianh=l.xiaofliebhao "
                         "where m.sj>=:a1 and m.sj<=:a2",
                         " and l.xiaofliebhao=:a3", " and m.caozhyuandaim=:a4", f);
    return readJournal(dm.read, statement, rows, progress, [](Statement& st) -> LineCells {
        const int liushh = st.indexOf(QStringLiteral("liushh")),
                  bianh = st.indexOf(QStringLiteral("bianh")),
                  xingm = st.indexOf(QStringLiteral("xingm")),
                  unit = st.indexOf(QStringLiteral("damwmingch")),
                  sj = st.indexOf(QStringLiteral("sj")),
                  op = st.indexOf(QStringLiteral("caozhyuandaim")),
                  zk = st.indexOf(QStringLiteral("zk"));
        return [&st, liushh, bianh, xingm, unit,
                item = ItemNameCell(st, QStringLiteral("xiaofliebhao")), sj, op, zk,
                buffer = std::string()](const JournalLine& line, ReportRows& out) mutable {
            out.addCell(std::string_view());
            out.addCell(st.textBytes(liushh, buffer));
            out.addCell(st.textBytes(bianh, buffer));
            out.addCell(st.textBytes(xingm, buffer));
            out.addCell(st.textBytes(unit, buffer));
            out.addCell(item(buffer));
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
    });
}

JournalTotals queryCashJournal(ReportSessions dm, const JournalFilter& f, ReportRows& rows,
                               const Progress& progress) {
    const ReportStatement statement =
        journalStatement(dm.lookups,
                         "select l.liushh,l.xiaofleibhao,x.kemmingch,l.je,l.shuol,l.zk,l.zhje,m.sj "
                         "from xianjxiaofmingxlius l join xianjxiaofmingx m on l.liushh=m.liushh "
                         "left join xiaofxiangm x on x.kembianh=l.xiaofleibhao "
                         "where m.sj>=:a1 and m.sj<=:a2",
                         " and l.xiaofleibhao=:a3", " and m.caozhyuandaim=:a4", f);
    return readJournal(dm.read, statement, rows, progress, [](Statement& st) -> LineCells {
        const int liushh = st.indexOf(QStringLiteral("liushh")),
                  zk = st.indexOf(QStringLiteral("zk")), sj = st.indexOf(QStringLiteral("sj"));
        return [&st, liushh, item = ItemNameCell(st, QStringLiteral("xiaofleibhao")), zk, sj,
                buffer = std::string()](const JournalLine& line, ReportRows& out) mutable {
            out.addCell(st.textBytes(liushh, buffer));
            out.addCell(item(buffer));
            out.addCell(moneyBytes(line.price));
            out.addNumber(line.quantity);
            out.addCell(moneyBytes(st.money(zk)));
            out.addCell(moneyBytes(line.discounted));
            out.addCell(moneyBytes(line.discountedSubtotal()));
            out.addCell(st.textBytes(sj, buffer));
            out.endRow();
        };
    });
}

}  // namespace velstra
