#include "cards/member_register.h"

#include "core/helpers.h"
#include "lists/report_query.h"

#include <QHash>
#include <functional>
#include <cmath>
#include <tuple>

namespace velstra {

QList<ReportColumn> registerColumns() {
    return {{QString(), 10},
            {QStringLiteral("卡号"), 90},
            {QStringLiteral("姓名"), 70},
            {QStringLiteral("单位"), 120},
            {QStringLiteral("地址"), 150},
            {QStringLiteral("电话"), 100},
            {QStringLiteral("卡额"), 70},
            {QStringLiteral("卡状态"), 60},
            {QStringLiteral("开卡日期"), 90},
            {QStringLiteral("积分"), 60},
            {QStringLiteral("会员生日"), 80}};
}

QString birthdayText(const QString& hysr) {
    return hysr.left(2) + QStringLiteral("月") + hysr.mid(2, 2) + QStringLiteral("日");
}

bool RegisterFilter::isEmpty() const {
    return number.isEmpty() && name.isEmpty() && unit.isEmpty() && state.isEmpty() &&
           phone.isEmpty();
}

RegisterStatement registerStatement(const RegisterFilter& filter) {
    QStringList lines{QStringLiteral("select * from huiyjibxinx")};
    RegisterStatement st;
    if (!filter.isEmpty()) {
        // Cards as issue writes them: the remark is the empty text.
        lines << QStringLiteral("where  beizh=:b");
        st.texts.append({QStringLiteral("b"), QString(QLatin1String(""))});
        const QList<std::tuple<QString, QString, QString>> clauses = {
            {filter.number, QStringLiteral(" and bianh=:a1"), QStringLiteral("a1")},
            {filter.name, QStringLiteral(" and xingm=:a2"), QStringLiteral("a2")},
            {filter.unit, QStringLiteral(" and damwmingch=:a3"), QStringLiteral("a3")},
            {filter.state, QStringLiteral(" and kazhtaidaim=:a4"), QStringLiteral("a4")},
            {filter.phone, QStringLiteral(" and dianhhaom=:a5"), QStringLiteral("a5")}};
        for (const auto& [value, clause, param] : clauses) {
            if (!value.isEmpty()) {
                lines << clause;
                st.texts.append({param, value});
            }
        }
    }
    lines << QStringLiteral(" order by bianh");
    st.sql = lines.join(QLatin1Char('\n'));
    return st;
}

namespace {

// Reads the open statement's rows into the register.
RegisterTotals fillRegister(Statement& st, ReportRows& rows, const Progress& progress) {
    const int number = st.indexOf(QStringLiteral("bianh"));
    const int name = st.indexOf(QStringLiteral("xingm"));
    const int unit = st.indexOf(QStringLiteral("damwmingch"));
    const int address = st.indexOf(QStringLiteral("danwdizh"));
    const int phone = st.indexOf(QStringLiteral("dianhhaom"));
    const int balance = st.indexOf(QStringLiteral("kaye"));
    const int state = st.indexOf(QStringLiteral("kazhtaidaim"));
    const int opened = st.indexOf(QStringLiteral("kaikriq"));
    const int points = st.indexOf(QStringLiteral("jfye"));
    const int birthday = st.indexOf(QStringLiteral("hysr"));

    // Text columns as stored (a missing value is the empty text).
    auto plain = [&st](int index) { return st.value(index).toString(); };
    // Many cards share an opening date: each stored form is turned into text once.
    QHash<QString, QString> openedTexts;
    RegisterTotals totals;
    QStringList cells;
    forEachRow(st, progress, [&] {
        const QString openedRaw = st.value(opened).toString();
        auto known = openedTexts.constFind(openedRaw);
        if (known == openedTexts.constEnd()) {
            known = openedTexts.insert(openedRaw, st.text(opened));
        }
        const Money kaye = st.money(balance);
        cells = {QString(),
                 plain(number),
                 plain(name),
                 plain(unit),
                 plain(address),
                 plain(phone),
                 moneyText(kaye),
                 plain(state),
                 known.value(),
                 st.text(points),
                 birthdayText(plain(birthday))};
        rows.append(cells);
        totals.balance += kaye;
        totals.points += st.integer(points);
        ++totals.count;
    });
    st.close();
    return totals;
}

}  // namespace

RegisterTotals queryRegister(DbSession& dm, const RegisterFilter& filter, ReportRows& rows,
                             const Progress& progress) {
    const RegisterStatement statement = registerStatement(filter);
    Statement& st = dm.primary;
    st.setSql(statement.sql);
    for (const auto& [param, value] : statement.texts) {
        st.bindText(param, value);
    }
    st.openStreaming();
    return fillRegister(st, rows, progress);
}

RegisterTotals queryBirthdays(DbSession& dm, const QString& from, const QString& to,
                              ReportRows& rows, const Progress& progress) {
    Statement& st = dm.primary;
    st.setSql(QStringLiteral(
        "select * from huiyjibxinx where hysr between :a and :b order by bianh"));
    st.bindText(QStringLiteral("a"), from);
    st.bindText(QStringLiteral("b"), to);
    st.openStreaming();
    return fillRegister(st, rows, progress);
}

QString memberPoints(DbSession& dm, const QString& number) {
    Statement& st = dm.secondary;
    st.setSql(QStringLiteral("select * from huiyjibxinx where bianh=:a"));
    st.bindText(QStringLiteral("a"), number);
    st.open();
    const QString points = st.isEmpty() ? QString() : st.text(QStringLiteral("jfye"));
    st.close();
    return points;
}

namespace {

// The member's rows of a history table, each made into list cells by cells().
QList<QStringList> historyRows(DbSession& dm, const QString& sql, const QString& number,
                               const std::function<QStringList(const Statement&)>& cells) {
    Statement& st = dm.secondary;
    st.setSql(sql);
    st.bindText(QStringLiteral("a"), number);
    st.open();
    QList<QStringList> history;
    for (; !st.eof(); st.next()) {
        history.append(cells(st));
    }
    st.close();
    return history;
}

}  // namespace

QList<QStringList> redemptionHistory(DbSession& dm, const QString& number) {
    return historyRows(dm, QStringLiteral("select * from jifduihmingx where bianh=:a"), number,
                       [](const Statement& st) -> QStringList {
                           return {QString(), st.text(QStringLiteral("dhjf")),
                                   QString::number(st.integer(QStringLiteral("jfye"))),
                                   st.text(QStringLiteral("sj")), st.text(QStringLiteral("beiz")),
                                   st.text(QStringLiteral("caozyuandma"))};
                       });
}

QList<QStringList> smsHistory(DbSession& dm, const QString& number) {
    return historyRows(dm, QStringLiteral("select * from shengrtix where bianh=:a"), number,
                       [](const Statement& st) -> QStringList {
                           return {QString(), st.text(QStringLiteral("beiz")),
                                   st.text(QStringLiteral("sj")),
                                   st.text(QStringLiteral("caozyuandma"))};
                       });
}

}  // namespace velstra
