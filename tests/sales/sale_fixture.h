#pragma once
// What the sale and points tests share: member cards with a deposit, a second
// workstation's connection, and a trigger that makes one write fail.

#include "core/helpers.h"
#include "support/db_fixture.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace velstra::test {

// Issues a card: its row and its opening deposit pair in the ledger.
inline void addCard(DbSession& dm, const QString& number, double balance, int points,
                    const QString& state = QStringLiteral("正常卡")) {
    Statement q(&dm);
    q.setSql(QStringLiteral(
        "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,beizh,"
        "kaikriq,kazhtaidaim,jfye,hysr) values (:a,'李四','13800138000','','',:b,'580247','',"
        "'2026-01-01',:c,:d,'0315')"));
    q.bindText(QStringLiteral("a"), number);
    q.bindFloat(QStringLiteral("b"), balance);
    q.bindText(QStringLiteral("c"), state);
    q.bindInt(QStringLiteral("d"), points);
    q.exec();
    q.setSql(QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
                            "(:a,:b,'发卡','0001','2026-01-01')"));
    q.bindText(QStringLiteral("a"), number);
    q.bindFloat(QStringLiteral("b"), balance);
    q.exec();
    // An issue writes its bonus row beside the deposit, 0 without a bonus.
    q.setSql(QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
                            "(:a,0,'发卡赠送','0001','2026-01-01')"));
    q.bindText(QStringLiteral("a"), number);
    q.exec();
}

// Another workstation on the same database.
inline std::unique_ptr<DbSession> secondWorkstation(Engine engine, const QString& name) {
    auto dm = std::make_unique<DbSession>(name);
    dm->open(testConnection(engine));
    return dm;
}

// A recharge as another workstation makes it: the 充值 row with its 充值赠送
// row of 0 at one moment and the balance raised from its current value, in one
// transaction.
inline void rechargeFrom(DbSession& dm, const QString& card, double amount) {
    const QDateTime now = QDateTime::currentDateTime();
    Transaction tx(dm);
    Statement q(&dm);
    q.setSql(QStringLiteral("update huiyjibxinx set kaye=kaye+:a where bianh=:b"));
    q.bindFloat(QStringLiteral("a"), amount);
    q.bindText(QStringLiteral("b"), card);
    q.exec();
    q.setSql(QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
                            "(:a,:b,'充值','0002',:c)"));
    q.bindText(QStringLiteral("a"), card);
    q.bindFloat(QStringLiteral("b"), amount);
    q.bindDateTime(QStringLiteral("c"), now);
    q.exec();
    q.setSql(QStringLiteral("insert into cunkmingx (bianh,kae,cunkleib,caozyuandma,rq) values "
                            "(:a,0,'充值赠送','0002',:c)"));
    q.bindText(QStringLiteral("a"), card);
    q.bindDateTime(QStringLiteral("c"), now);
    q.exec();
    tx.commit();
}

// Until the end of the scope, a write of `event` ("insert" or "update") on table
// fails whenever condition (over NEW and OLD) holds.
class FailingWrite {
public:
    FailingWrite(DbSession& dm, QString table, const QString& event, const QString& condition)
        : m_dm(dm), m_table(std::move(table)) {
        if (dm.engine() == Engine::SQLite) {
            dm.execDirect(QStringLiteral("create trigger velstra_fail before %1 on %2 for each row "
                                         "when %3 begin select raise(abort, 'injected failure'); end")
                              .arg(event, m_table, condition));
        } else {
            dm.execDirect(QStringLiteral(
                              "create function velstra_fail() returns trigger language plpgsql as "
                              "$$ begin if %1 then raise exception 'injected failure'; end if; "
                              "return new; end $$")
                              .arg(condition));
            dm.execDirect(QStringLiteral("create trigger velstra_fail before %1 on %2 for each row "
                                         "execute function velstra_fail()")
                              .arg(event, m_table));
        }
    }
    ~FailingWrite() {
        if (m_dm.engine() == Engine::SQLite) {
            m_dm.execDirect(QStringLiteral("drop trigger velstra_fail"));
        } else {
            m_dm.execDirect(QStringLiteral("drop trigger velstra_fail on ") + m_table);
            m_dm.execDirect(QStringLiteral("drop function velstra_fail()"));
        }
    }
    FailingWrite(const FailingWrite&) = delete;
    FailingWrite& operator=(const FailingWrite&) = delete;

private:
    DbSession& m_dm;
    QString m_table;
};

}  // namespace velstra::test

namespace velstra::test {

// The rows of a query, each as its columns joined by "|", amounts in the
// program's short form (the engines turn a double into text each their own way).
inline QStringList rowsOf(DbSession& dm, const QString& sql) {
    QSqlQuery q(dm.database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            cells << (v.metaType().id() == QMetaType::Double ? floatToText(v.toDouble())
                                                              : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

}  // namespace velstra::test
