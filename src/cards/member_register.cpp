/*
 * Builds and runs the queries behind the member register. registerStatement turns a filter into
 * SQL with named text parameters. queryRegister and queryBirthdays open the primary statement for
 * streaming and hand it to fillRegister, which writes eleven cells per member and sums the
 * balance, points and count. memberPoints and the two history lists use the secondary statement,
 * and each opens, reads and closes it before returning.
 */
#include "cards/member_register.h"

#include "core/helpers.h"
#include "lists/report_query.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <tuple>

namespace velstra {

// The eleven columns follow the cell order fillRegister writes, starting with a narrow blank
// column.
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

// "0315" gives "03月15日", "05" gives "05月日" and empty text gives "月日".
QString birthdayText(const QString& hysr) {
    return hysr.left(2) + QStringLiteral("月") + hysr.mid(2, 2) + QStringLiteral("日");
}

bool RegisterFilter::isEmpty() const {
    return number.isEmpty() && name.isEmpty() && unit.isEmpty() && state.isEmpty() &&
           phone.isEmpty();
}

namespace {
// The columns the register shows, and no others (the remark and the payment
// password are not read).
const QString kRegisterSelect = QStringLiteral(
    "select bianh,xingm,damwmingch,danwdizh,dianhhaom,kaye,kazhtaidaim,kaikriq,jfye,hysr from huiyjibxinx");
}  // namespace

RegisterStatement registerStatement(const RegisterFilter& filter) {
    QStringList lines{kRegisterSelect};
    RegisterStatement st;
    // An empty filter adds no where clause, so every row is listed, whatever its remark.
    if (!filter.isEmpty()) {
        // Cards as issue writes them: the remark is the empty text.
        lines << QStringLiteral("where  beizh=:b");
        // The remark is bound as empty, non-null text.
        st.texts.append({QStringLiteral("b"), QString(QLatin1String(""))});
        const QList<std::tuple<QString, QString, QString>> clauses = {
            {filter.number, QStringLiteral(" and bianh=:a1"), QStringLiteral("a1")},
            {filter.name, QStringLiteral(" and xingm=:a2"), QStringLiteral("a2")},
            {filter.unit, QStringLiteral(" and damwmingch=:a3"), QStringLiteral("a3")},
            {filter.state, QStringLiteral(" and kazhtaidaim=:a4"), QStringLiteral("a4")},
            {filter.phone, QStringLiteral(" and dianhhaom=:a5"), QStringLiteral("a5")}};
        // Each non-empty filter field adds one " and" line and its parameter. Name and phone alone
        // give "where beizh=:b", " and xingm=:a2" and " and dianhhaom=:a5", joined by newlines.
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
    // Column positions are looked up once per query rather than for every row.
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

    RegisterTotals totals;
    // Each textBytes call reuses buffer, so every returned view goes to addCell before the next
    // read.
    std::string buffer;
    std::string shown;
    forEachRow(st, progress, [&] {
        const Money kaye = st.money(balance);
        rows.addCell(std::string_view());
        for (const int plain : {number, name, unit, address, phone}) {
            rows.addCell(st.textBytes(plain, buffer));
        }
        rows.addCell(moneyBytes(kaye));
        rows.addCell(st.textBytes(state, buffer));
        rows.addCell(st.textBytes(opened, buffer));
        const QVariant pointsValue = st.value(points);
        // Points held as a whole number are written as a number; any other value is written as its
        // text.
        const bool wholePoints = pointsValue.metaType().id() == QMetaType::LongLong;
        if (wholePoints) {
            rows.addNumber(pointsValue.toLongLong());  // as text() shows a whole number
        } else {
            rows.addCell(st.textBytes(points, buffer));
        }
        const std::string_view hysr = st.textBytes(birthday, buffer);
        // ASCII-only bytes are formatted directly. min keeps a text shorter than two bytes in
        // range, so "05" gives "05月日". Other text goes through QString, so left and mid count
        // characters rather than bytes.
        if (std::all_of(hysr.begin(), hysr.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            // birthdayText() on the bytes as they are.
            shown.assign(hysr.substr(0, 2)).append("月").append(hysr.substr(std::min<size_t>(2, hysr.size()), 2))
                .append("日");
            rows.addCell(std::string_view(shown));
        } else {
            rows.addCell(birthdayText(QString::fromUtf8(hysr.data(), static_cast<qsizetype>(hysr.size()))));
        }
        rows.endRow();
        totals.balance += kaye;
        // The same whole value feeds the total; otherwise the total takes the statement's integer
        // reading.
        totals.points += wholePoints ? pointsValue.toLongLong() : st.integer(points);
        ++totals.count;
    });
    // The statement is closed after the last row, leaving the primary statement free.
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
    // between compares text, so "0301" to "0331" selects the birthdays stored for March.
    st.setSql(kRegisterSelect + QStringLiteral(" where hysr between :a and :b order by bianh"));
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
    // A missing member gives an empty string; the points are read by column name from the full
    // row.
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
    // Every row is read into memory before the statement is closed.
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
                           // Each redemption row starts with an empty cell; the balance is read as
                           // an integer and written as its digits.
                           return {QString(), st.text(QStringLiteral("dhjf")),
                                   QString::number(st.integer(QStringLiteral("jfye"))),
                                   st.text(QStringLiteral("sj")), st.text(QStringLiteral("beiz")),
                                   st.text(QStringLiteral("caozyuandma"))};
                       });
}

QList<QStringList> smsHistory(DbSession& dm, const QString& number) {
    return historyRows(dm, QStringLiteral("select * from shengrtix where bianh=:a"), number,
                       [](const Statement& st) -> QStringList {
                           // Message rows also start with an empty cell, followed by the remark,
                           // the time and the operator code.
                           return {QString(), st.text(QStringLiteral("beiz")),
                                   st.text(QStringLiteral("sj")),
                                   st.text(QStringLiteral("caozyuandma"))};
                       });
}

}  // namespace velstra
