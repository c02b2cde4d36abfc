#pragma once
// Generated ledgers for the report benchmarks: members, items, operators and
// card sales of three lines each, written by the database itself in a few
// statements (a recursive count on SQLite, generate_series on PostgreSQL).

#include "core/db_session.h"

#include <QString>
#include <QStringList>

namespace velstra::bench {

inline QString serial(Engine e, const QString& expr, int width) {
    return e == Engine::SQLite
               ? QStringLiteral("printf('%0") + QString::number(width) + QStringLiteral("d', ") + expr +
                     QLatin1Char(')')
               : QStringLiteral("lpad((%1)::text, %2, '0')").arg(expr).arg(width);
}

inline QString counting(Engine e, qint64 n) {
    return e == Engine::SQLite
               ? QStringLiteral("with recursive n(i) as (select 0 union all select i+1 from n where i<%1) ")
                     .arg(n - 1)
               : QString();
}

inline QString fromCount(Engine e, qint64 n) {
    return e == Engine::SQLite ? QStringLiteral(" from n")
                               : QStringLiteral(" from generate_series(0,%1) as n(i)").arg(n - 1);
}

inline QString instant(Engine e, const QString& seconds) {
    return e == Engine::SQLite
               ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S.000','2025-01-01','+'||(") + seconds +
                     QStringLiteral(")||' seconds')")
               : QStringLiteral("timestamp '2025-01-01' + (%1) * interval '1 second'").arg(seconds);
}

// The shape of a generated ledger: sale lines, cards (a hundredth of them
// without a member row, as cards issued and never registered) and items.
struct LedgerShape {
    qint64 lines = 1000000;
    qint64 cards = 100000;
    qint64 items = 200;
    // A name for the files and databases holding this shape.
    QString tag() const { return QStringLiteral("%1-%2c-%3i").arg(lines).arg(cards).arg(items); }
};

// Sale lines: shape.lines rows in xiaofmingxliush, lines/3 sales spread over
// the cards, a tenth of the lines self-service, five operators.
inline void generateLedger(DbSession& dm, const LedgerShape& shape) {
    const Engine e = dm.engine();
    const qint64 lines = shape.lines;
    const qint64 sales = (lines + 2) / 3;
    const QString cards = QString::number(shape.cards), items = QString::number(shape.items);
    auto insert = [&](const QString& head, qint64 n, const QString& select) {
        const QString sql = e == Engine::SQLite
                                ? counting(e, n) + head + QStringLiteral(" select ") + select + fromCount(e, n)
                                : head + QStringLiteral(" select ") + select + fromCount(e, n);
        dm.execDirect(sql);
    };
    dm.beginTransaction();
    insert("insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs)", 5,
           serial(e, "i+2", 4) + QStringLiteral(",'操作员'||i,'',") +
               (e == Engine::SQLite ? "0" : "false"));
    insert("insert into xiaofxiangm (kembianh,kemmingch,danj,beizh)", shape.items,
           serial(e, "i+1", 4) + QStringLiteral(",'项目'||i,i+1,''"));
    insert("insert into huiyjibxinx (bianh,xingm,damwmingch,kaye,jfye)", shape.cards - shape.cards / 100,
           serial(e, "i", 10) + QStringLiteral(",'会员'||i,'单位'||(i%20),100,0"));
    insert("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye)", sales,
           serial(e, "i", 12) + "," + serial(e, "i%" + cards, 10) + ",(i%100)+0.5," +
               instant(e, "i*90") + ",''," + serial(e, "i%5+2", 4) + ",100");
    insert("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje)", lines,
           serial(e, "i/3", 12) + "," + serial(e, "(i/3)%" + cards, 10) +
               ",case when i%10=0 then '9999' else " + serial(e, "i%" + items + "+1", 4) +
               " end,i%20+1,i%3+1,0.9,(i%20+1)*0.9");
    dm.commit();
}

// Cash sale lines: as many as the card sale lines, lines/3 sales of three
// lines each, a tenth of the lines self-service, five operators. Written once
// beside the card sales of a ledger made before they were part of it.
inline void generateCashLedger(DbSession& dm, const LedgerShape& shape) {
    const Engine e = dm.engine();
    const qint64 lines = shape.lines;
    const qint64 sales = (lines + 2) / 3;
    const QString items = QString::number(shape.items);
    auto insert = [&](const QString& head, qint64 n, const QString& select) {
        dm.execDirect(counting(e, n) + head + QStringLiteral(" select ") + select +
                      fromCount(e, n));
    };
    dm.beginTransaction();
    insert("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim)", sales,
           serial(e, "i+500000000000", 12) + ",(i%100)+0.5,(i%100)+1,0.5," + instant(e, "i*90+45") +
               "," + serial(e, "i%5+2", 4));
    insert("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje)", lines,
           serial(e, "i/3+500000000000", 12) + ",case when i%10=0 then '9999' else " +
               serial(e, "i%" + items + "+1", 4) + " end,i%20+1,i%3+1,0.9,(i%20+1)*0.9");
    dm.commit();
}

// The cash consumption journal over every date for the shells: the 8 columns
// the list shows, the item's name looked up by a join.
inline QString cashJournalShellStatement() {
    return QStringLiteral(
        "select l.liushh, case when l.xiaofleibhao='9999' then '自助消费' else x.kemmingch end, "
        "l.je, l.shuol, l.zk, l.zhje, l.zhje*l.shuol, m.sj "
        "from xianjxiaofmingxlius l join xianjxiaofmingx m on l.liushh=m.liushh "
        "left join xiaofxiangm x on x.kembianh=l.xiaofleibhao "
        "where m.sj>='2000-01-01 00:00:00.000' and m.sj<='2100-12-31 23:59:59.999'");
}

// The card consumption journal over every date as one joined statement for
// the shells: the 13 columns the list shows (its first column is a blank
// marker), the member's name and unit and the item's name looked up by joins,
// the two subtotals multiplied out.
inline QString journalShellStatement() {
    return QStringLiteral(
        "select l.liushh, l.bianh, h.xingm, h.damwmingch, "
        "case when l.xiaofliebhao='9999' then '自助消费' else x.kemmingch end, "
        "l.je, l.shuol, l.je*l.shuol, m.sj, m.caozhyuandaim, l.zk, l.zhje, l.zhje*l.shuol "
        "from xiaofmingxliush l join xiaofmingx m on l.liushh=m.liushh "
        "left join huiyjibxinx h on h.bianh=l.bianh "
        "left join xiaofxiangm x on x.kembianh=l.xiaofliebhao "
        "where m.sj>='2000-01-01 00:00:00.000' and m.sj<='2100-12-31 23:59:59.999'");
}

}  // namespace velstra::bench
