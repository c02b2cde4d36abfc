#pragma once
// What the card screen tests share: a second workstation's connection, a
// statement made to fail on purpose, member rows, and the card number field.

#include "support/db_fixture.h"
#include "support/widget_driver.h"

#include "core/helpers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace velstra::test {

// Another workstation on the same database.
class SecondWorkstation {
public:
    explicit SecondWorkstation(Engine engine) : m_dm(QStringLiteral("velstra-second")) {
        m_dm.open(testConnection(engine));
    }
    ~SecondWorkstation() { m_dm.close(); }
    void exec(const QString& sql) {
        QSqlQuery q(m_dm.database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    DbSession& dm() { return m_dm; }

private:
    DbSession m_dm;
};

// Makes every insert or update of table whose new row meets condition fail,
// until the end of the scope: a database failure between two statements.
class FailingStatement {
public:
    FailingStatement(DbSession& dm, const QString& event, const QString& table,
                     const QString& condition)
        : m_dm(dm), m_table(table) {
        if (dm.engine() == Engine::SQLite) {
            run(QStringLiteral("create trigger velstra_fail before %1 on %2 when %3 "
                               "begin select raise(abort, 'injected failure'); end")
                    .arg(event, table, condition));
        } else {
            run(QStringLiteral("create function velstra_fail() returns trigger language plpgsql "
                               "as $$ begin raise exception 'injected failure'; end $$"));
            run(QStringLiteral("create trigger velstra_fail before %1 on %2 for each row "
                               "when (%3) execute function velstra_fail()")
                    .arg(event, table, condition));
        }
    }
    ~FailingStatement() {
        if (m_dm.engine() == Engine::SQLite) {
            run(QStringLiteral("drop trigger velstra_fail"));
        } else {
            run(QStringLiteral("drop trigger velstra_fail on ") + m_table);
            run(QStringLiteral("drop function velstra_fail()"));
        }
    }
    FailingStatement(const FailingStatement&) = delete;
    FailingStatement& operator=(const FailingStatement&) = delete;

private:
    void run(const QString& sql) {
        QSqlQuery q(m_dm.database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    DbSession& m_dm;
    QString m_table;
};

// A member row as issue writes it, with the given number, balance and state.
inline QString memberInsert(const QString& number, double balance,
                            const QString& state = QStringLiteral("正常卡"), int points = 0) {
    return QStringLiteral(
               "insert into huiyjibxinx (bianh,xingm,dianhhaom,danwdizh,damwmingch,kaye,zhifmim,"
               "beizh,kaikriq,kazhtaidaim,jfye,hysr) values ('%1','张三','13800000000',"
               "'学府路1号','市一中',%2,'580247','','2026-01-05 00:00:00.000','%3',%4,'0315')")
        .arg(number)
        .arg(balance)
        .arg(state)
        .arg(points);
}

// Every row of a query, its columns joined by "|"; amounts in the program's
// float-to-text form, so that they read the same on every engine.
inline QStringList rows(DbSession& dm, const QString& sql) {
    QStringList out;
    QSqlQuery q(dm.database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            cells << (v.metaType().id() == QMetaType::Double ? floatToText(v.toDouble())
                                                             : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// A card number field: digits only, typed or pasted, 11 at most. Leaves it empty.
inline void expectCardNumberField(QLineEdit* edit) {
    edit->clear();
    typeText(edit, QStringLiteral("1a2;-"));
    EXPECT_EQ(edit->text(), "12");
    edit->clear();
    edit->insert("12a4");  // what a paste does
    EXPECT_EQ(edit->text(), "");
    typeText(edit, "123456789012");
    EXPECT_EQ(edit->text(), "12345678901");
    edit->clear();
}

}  // namespace velstra::test
