/*
 * ShopBooks holds a DbSession reference and a private clock; every write goes through the primary
 * statement and every card read through the secondary one, keeping the two apart. Card actions
 * read the card's balance or points first and write back the value they computed from it, so calls
 * must run one after another for the books to add up. The clock moves 61 seconds on each now()
 * call, giving each row a later time and each default sale serial a different minute and second.
 * writeShop strings the actions into one fixed shop whose totals are worked through below.
 */
#pragma once
// Test support for velstra-admin: running it as a process, a confg.ini for a
// connection, and a shop's books written with the statements the card and till
// actions send, each action reading the card as its screen shows it.

#include "core/app_context.h"
#include "core/db_session.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVector>

namespace velstra::test {

// Holds the exit code and everything the process printed; json() gives an empty object when the
// output is not a single JSON object, e.g. when stderr text is mixed in.
struct AdminRun {
    int exitCode;
    QString output;
    QJsonObject json() const { return QJsonDocument::fromJson(output.toUtf8()).object(); }
};

// Merges stderr into stdout and waits up to three minutes for the program to finish.
inline AdminRun runAdmin(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELSTRA_ADMIN_PATH), args);
    p.waitForFinished(180000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// Only stdout: what --json prints.
inline AdminRun runAdminStdout(const QStringList& args) {
    // stderr stays on its own channel and is not read, so json() sees only what the program
    // printed to stdout.
    QProcess p;
    p.start(QStringLiteral(VELSTRA_ADMIN_PATH), args);
    p.waitForFinished(180000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// Writes one key per call into the DataBaseConfig section, taking the driver name from the engine.
inline void writeConfig(const QString& path, const ConnectionSettings& s) {
    IniFile ini(path);
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("Driver"), engineName(s.engine));
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("DataSource"), s.dataSource);
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("port"), s.port);
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("DataBaseName"), s.databaseName);
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("UserID"), s.userId);
    ini.write(QStringLiteral("DataBaseConfig"), QStringLiteral("PassWord"), s.password);
}

// discount is a factor, so 0.95 charges 95 percent of price; a line costs price × discount ×
// quantity.
struct SaleLine {
    QString item;
    double price;
    int quantity;
    double discount;
};

class ShopBooks {
public:
    explicit ShopBooks(DbSession& dm) : m_dm(dm) {}

    // Advances 61 seconds before returning, so two calls never share a minute or a second; the
    // start's milliseconds ride along but the serial format drops them.
    QDateTime now() {
        m_time = m_time.addSecs(61);
        return m_time;
    }

    // Writes the card with balance deposit + bonus and no points, then the two deposit rows:
    // issue(card, 100, 20) gives kaye 120 and rows of 100 and 20. A zero bonus still writes its
    // zero row.
    void issue(const QString& card, double deposit, double bonus) {
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral(
            "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,"
            "beizh,kaikriq,kazhtaidaim,jfye,hysr) values "
            "(:a1,:a2,:a3,:a4,:a5,:a6,:a7,:a8,:a9,:a10,:a11,:a12)"));
        q.bindText("a1", card).bindText("a2", QStringLiteral("会员") + card.right(2));
        q.bindText("a3", "13800000000").bindText("a4", "").bindText("a5", "");
        q.bindFloat("a6", deposit + bonus).bindText("a7", "580247").bindText("a8", "");
        // The opening date is midnight of the clock's day; the deposit rows take the next tick.
        q.bindDateTime("a9", QDateTime(now().date(), QTime(0, 0)));
        q.bindText("a10", QStringLiteral("正常卡")).bindInt("a11", 0).bindText("a12", "0314");
        q.exec();
        const QDateTime t = now();
        deposit_(card, deposit, QStringLiteral("发卡"), t);
        deposit_(card, bonus, QStringLiteral("发卡赠送"), t);
    }

    // Reads the balance before writing, then stores balance + amount + bonus: card 0000000002 at
    // 50 plus 35.5 and 4.5 becomes 90.
    void recharge(const QString& card, double amount, double bonus) {
        const double balance = read(card).first;
        const QDateTime t = now();
        deposit_(card, amount, QStringLiteral("充值"), t);
        deposit_(card, bonus, QStringLiteral("充值赠送"), t);
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("update huiyjibxinx set kaye=:a where bianh=:b"));
        q.bindFloat("a", balance + amount + bonus).bindText("b", card);
        q.exec();
    }

    // A card sale; returns its serial number. Points earned are the rounded total.
    QString sale(const QString& card, const QVector<SaleLine>& lines, int gift = 0,
                 QString liushh = QString()) {
        // A given serial is kept; otherwise it is the sale time as yyMMddHHmmss, which differs
        // between sales because each tick moves the clock a minute and a second.
        const QDateTime t = now();
        if (liushh.isEmpty()) {
            liushh = t.toString(QStringLiteral("yyMMddHHmmss"));
        }
        double total = 0;
        for (const SaleLine& l : lines) {
            total += l.price * l.discount * l.quantity;
        }
        const auto [balance, points] = read(card);
        // Adding 0.5 and truncating rounds half up: writeShop's first sale, 20 × 0.95 × 2 + 3.3 =
        // 41.3, earns 41 points.
        const int earned = static_cast<int>(total + 0.5);
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("insert into xiaofmingx (liushh,bianh,xiaofe,sj,beiz,caozhyuandaim,ye) "
                                "values (:a1,:a2,:a3,:a4,:a5,:a6,:a7)"));
        q.bindText("a1", liushh).bindText("a2", card).bindFloat("a3", total).bindDateTime("a4", t);
        // ye gets the balance after the sale; card 0000000001 goes from 120 to 78.7.
        q.bindText("a5", "").bindText("a6", "0001").bindFloat("a7", balance - total);
        q.exec();
        for (const SaleLine& l : lines) {
            q.setSql(QStringLiteral("insert into xiaofmingxliush (liushh,bianh,xiaofliebhao,je,shuol,zk,zhje) "
                                    "values (:a1,:a2,:a3,:a4,:a5,:a6,:a7)"));
            q.bindText("a1", liushh).bindText("a2", card).bindText("a3", l.item);
            q.bindFloat("a4", l.price).bindInt("a5", l.quantity).bindFloat("a6", l.discount);
            // zhje holds the discounted unit price, not the line total.
            q.bindFloat("a7", l.price * l.discount);
            q.exec();
        }
        // Earned and gift points are separate rows carrying the sale's time and serial.
        points_(card, QString::number(earned), QStringLiteral("消费积分"), t, liushh);
        if (gift > 0) {
            points_(card, QString::number(gift), QStringLiteral("赠送积分"), t, liushh);
        }
        q.setSql(QStringLiteral("update huiyjibxinx set kaye=:a,jfye=:c where bianh=:b"));
        // The points are bound as text; 0 + 41 + 5 gives 46 after the first sale.
        q.bindFloat("a", balance - total).bindText("c", QString::number(points + earned + gift));
        q.bindText("b", card);
        q.exec();
        return liushh;
    }

    // Cash sales touch no card: the amount received is fixed at 100 and change is 100 − total,
    // e.g. 12.5 × 2 + 7 = 32 leaves 68.
    void cashSale(const QString& liushh, const QVector<SaleLine>& lines) {
        double total = 0;
        for (const SaleLine& l : lines) {
            total += l.price * l.discount * l.quantity;
        }
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("insert into xianjxiaofmingx (liushh,ysje,skje,zlje,sj,caozhyuandaim) "
                                "values (:a1,:a2,:a3,:a4,:a5,:a6)"));
        q.bindText("a1", liushh).bindFloat("a2", total).bindFloat("a3", 100);
        q.bindFloat("a4", 100 - total).bindDateTime("a5", now()).bindText("a6", "0001");
        q.exec();
        for (const SaleLine& l : lines) {
            q.setSql(QStringLiteral("insert into xianjxiaofmingxlius (liushh,xiaofleibhao,je,shuol,zk,zhje) "
                                    "values (:a1,:a3,:a4,:a5,:a6,:a7)"));
            q.bindText("a1", liushh).bindText("a3", l.item).bindFloat("a4", l.price);
            q.bindInt("a5", l.quantity).bindFloat("a6", l.discount).bindFloat("a7", l.price * l.discount);
            q.exec();
        }
    }

    // Moves the card number in the card, deposit and sale tables only; points, redemption and
    // reminder rows keep the old number.
    void reissue(const QString& oldCard, const QString& newCard) {
        for (const char* table : {"huiyjibxinx", "cunkmingx", "xiaofmingx", "xiaofmingxliush"}) {
            Statement& q = m_dm.primary;
            q.setSql(QStringLiteral("update %1 set bianh=:a where bianh=:b").arg(QLatin1String(table)));
            q.bindText("a", newCard).bindText("b", oldCard);
            q.exec();
        }
    }

    // Reads the points, stores them less the redeemed amount and records the remainder with the
    // redemption: 76 − 10 leaves 66 on card 0000000001.
    void redeem(const QString& card, int points) {
        const qint64 balance = read(card).second;
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("update huiyjibxinx set jfye=:a where bianh=:b"));
        q.bindInt("a", balance - points).bindText("b", card);
        q.exec();
        q.setSql(QStringLiteral("insert into jifduihmingx (bianh,dhjf,sj,beiz,caozyuandma,jfye) "
                                "values (:a1,:a2,:a3,:a4,:a5,:a6)"));
        q.bindText("a1", card).bindInt("a2", points).bindDateTime("a3", now());
        // The remark contains a line break.
        q.bindText("a4", QStringLiteral("兑换\n礼品")).bindText("a5", "0001").bindInt("a6", balance - points);
        q.exec();
    }

    // Adds to the stored points, then writes a points row under the serial of twelve zeros, as it
    // belongs to no sale.
    void freePoints(const QString& card, int points) {
        const qint64 balance = read(card).second;
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("update huiyjibxinx set jfye=:a where bianh=:b"));
        q.bindInt("a", balance + points).bindText("b", card);
        q.exec();
        points_(card, QString::number(points), QStringLiteral("自由积分"), now(),
                QStringLiteral("000000000000"));
    }

    // Writes one reminder row for the card at the next clock tick.
    void message(const QString& card) {
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("insert into shengrtix (bianh,beiz,caozyuandma,sj) values (:a1,:a2,:a3,:a4)"));
        q.bindText("a1", card).bindText("a2", QStringLiteral("生日快乐")).bindText("a3", "0001");
        q.bindDateTime("a4", now());
        q.exec();
    }

    // A small shop's books: issues, recharges, card sales with gift points, a
    // reissue after sales, sales and a redemption on the new number, cash sales.
    void writeShop() {
        // Card 0000000003's amounts 0.1, 0.2 and 1/3 are not exact in binary. Card 0000000011
        // takes over 78.7 and 66 points, then spends 11.25, earns 11 and redeems 7, ending at
        // 67.45 and 70 points.
        issue("0000000001", 100, 20);
        issue("0000000002", 50, 0);
        issue("0000000003", 0.1, 0.2);
        recharge("0000000002", 35.5, 4.5);
        sale("0000000001", {{"0001", 20, 2, 0.95}, {"9999", 3.3, 1, 1}}, 5);
        freePoints("0000000001", 30);
        redeem("0000000001", 10);
        message("0000000001");
        reissue("0000000001", "0000000011");
        sale("0000000011", {{"0002", 12.5, 1, 0.9}});
        redeem("0000000011", 7);
        sale("0000000002", {{"0001", 20, 1, 1}}, 0);
        recharge("0000000003", 1.0 / 3, 0);
        cashSale("260314120000", {{"0002", 12.5, 2, 1}, {"9999", 7, 1, 1}});
    }

private:
    // Reads through the secondary statement and closes it again, so the caller's primary statement
    // is left as it was.
    std::pair<double, qint64> read(const QString& card) {
        Statement& q = m_dm.secondary;
        q.setSql(QStringLiteral("select kaye,jfye from huiyjibxinx where bianh=:a"));
        q.bindText("a", card);
        q.open();
        const std::pair<double, qint64> values{q.real("kaye"), q.integer("jfye")};
        q.close();
        return values;
    }

    // The pair of rows an issue or a recharge writes at one moment.
    void deposit_(const QString& card, double amount, const QString& kind, const QDateTime& t) {
        // The caller passes one time for both rows, so a deposit and its bonus share a moment.
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values (:a1,:a2,:a3,:a4,:a5)"));
        q.bindText("a1", card).bindFloat("a2", amount).bindText("a3", kind).bindText("a4", "0001");
        q.bindDateTime("a5", t);
        q.exec();
    }

    // The points arrive as text and go to jf unchanged; liushh ties the row to a sale or to the
    // zero serial.
    void points_(const QString& card, const QString& points, const QString& kind,
                 const QDateTime& t, const QString& liushh) {
        Statement& q = m_dm.primary;
        q.setSql(QStringLiteral("insert into jifmingx (bianh,jf,jflb,caozyuandaim,sj,liushh) values (:a1,:a2,:a3,:a4,:a5,:a6)"));
        q.bindText("a1", card).bindText("a2", points).bindText("a3", kind).bindText("a4", "0001");
        q.bindDateTime("a5", t).bindText("a6", liushh);
        q.exec();
    }

    DbSession& m_dm;
    // The clock's start; now() moves past it before returning, so no row carries this exact time.
    QDateTime m_time{QDate(2026, 3, 14), QTime(9, 0, 0, 123)};
};

}  // namespace velstra::test
