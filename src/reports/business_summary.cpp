/*
 * Builds the business summary and its per-day takings from three row statements (deposits, card
 * sales and cash sales), each of which can be narrowed to one operator's code. Both queries run
 * these statements one after another on the session's primary Statement, binding the same date
 * range and filters. Amounts are added row by row in Money. queryBusinessSummary counts and totals
 * each line; queryDailyTakings spreads the same amounts over the days of the range.
 */
#include "reports/business_summary.h"

namespace velstra {

namespace {

// The rows of one line of the summary. Their amounts are added up exactly as
// they are read: the engine's sum() over doubles drifts (92.3999999999999 for
// 28 sales of 3.3), so no sum() is asked of it.
struct Selection {
    // The full statement: :a1 and :a2 are the range bounds, and for deposits :a3 is the kind.
    QString rowsSql;
    // The column read as Money from each row.
    const char* amountColumn;
};

// The statements of the summary, with the operator's clause when one is chosen.
struct Selections {
    Selection deposits{
        QStringLiteral("select *  from cunkmingx where rq>=:a1 and rq<=:a2 and cunkleib=:a3"), "kae"};
    Selection cardSales{QStringLiteral("select *  from xiaofmingx where sj>=:a1 and sj<=:a2"), "xiaofe"};
    Selection cashSales{QStringLiteral("select *  from xianjxiaofmingx where sj>=:a1 and sj<=:a2"),
                        "ysje"};
    bool byOperator = false;
    QString operatorCode;

    // The operator name is turned into a code once, here. The deposit table and the sale tables
    // name their operator columns differently, so each gets its own clause, both bound as :a4.
    Selections(DbSession& dm, const QString& operatorName) {
        byOperator = !operatorName.isEmpty();
        if (!byOperator) {
            return;
        }
        operatorCode = operatorCodeByName(dm, operatorName);
        const QString depositClause = QStringLiteral(" and caozyuandma=:a4");
        const QString saleClause = QStringLiteral(" and caozhyuandaim=:a4");
        deposits.rowsSql += depositClause;
        for (Selection* s : {&cardSales, &cashSales}) {
            s->rowsSql += saleClause;
        }
    }

    // An empty kind leaves :a3 unbound, which suits the sale statements since they have no :a3;
    // every deposit query in this file passes a kind.
    void bind(Statement& st, const DateRange& range, const QString& kind) const {
        st.bindDateTime(QStringLiteral("a1"), range.first());
        st.bindDateTime(QStringLiteral("a2"), range.last());
        if (!kind.isEmpty()) {
            st.bindText(QStringLiteral("a3"), kind);
        }
        if (byOperator) {
            st.bindText(QStringLiteral("a4"), operatorCode);
        }
    }
};

// Counts the rows of one line of the summary and adds up their amounts.
SummaryRow summaryRow(DbSession& dm, const QString& category, const Selection& s,
                      const Selections& all, const DateRange& range, const QString& kind) {
    SummaryRow row{category, 0, Money()};
    // The session's one primary statement serves every line in turn; each function closes it
    // before returning, so the next setSql starts afresh.
    Statement& st = dm.primary;
    st.setSql(s.rowsSql);
    all.bind(st, range, kind);
    st.open();
    // An empty result keeps the count at 0 and the amount at Money(), without looking up the
    // amount column.
    if (!st.isEmpty()) {
        const int amount = st.indexOf(QLatin1String(s.amountColumn));
        for (; !st.eof(); st.next()) {
            ++row.count;
            row.amount += st.money(amount);
        }
    }
    st.close();
    return row;
}

// Adds the amounts of a row statement's rows to their days.
void addPerDay(DbSession& dm, const Selection& s, const Selections& all, const DateRange& range,
               const QString& kind, const char* timeColumn, const char* amountColumn,
               QList<DailyTakings>& days, Money DailyTakings::*into) {
    Statement& st = dm.primary;
    st.setSql(s.rowsSql);
    all.bind(st, range, kind);
    st.open();
    for (; !st.eof(); st.next()) {
        // The index counts days from range.start to the row's date: a row dated two days after the
        // start adds to days[2], and rows outside the list are skipped.
        const qint64 index = range.start.daysTo(st.dateTime(QLatin1String(timeColumn)).date());
        if (index >= 0 && index < days.size()) {
            // into picks which Money of the day takes the amount, such as &DailyTakings::deposits.
            days[index].*into += st.money(QLatin1String(amountColumn));
        }
    }
    st.close();
}

}  // namespace

QList<SummaryRow> queryBusinessSummary(DbSession& dm, const DateRange& range,
                                       const QString& operatorName) {
    const Selections all(dm, operatorName);
    QList<SummaryRow> rows;
    // Four deposit lines, each being the deposit statement bound with its own kind as :a3.
    for (const QString& kind : {QStringLiteral("发卡"), QStringLiteral("发卡赠送"),
                               QStringLiteral("充值"), QStringLiteral("充值赠送")}) {
        rows << summaryRow(dm, kind, all.deposits, all, range, kind);
    }
    const SummaryRow card =
        summaryRow(dm, QStringLiteral("储值卡消费"), all.cardSales, all, range, QString());
    const SummaryRow cash =
        summaryRow(dm, QStringLiteral("现金消费"), all.cashSales, all, range, QString());
    // 合计消费 adds up the card and cash lines already computed, so it needs no further query.
    rows << card << cash
         << SummaryRow{QStringLiteral("合计消费"), card.count + cash.count, card.amount + cash.amount};
    return rows;
}

QList<DailyTakings> queryDailyTakings(DbSession& dm, const DateRange& range,
                                      const QString& operatorName) {
    QList<DailyTakings> days;
    // One entry per calendar day, from start to end inclusive: 3 to 5 March gives three days. An
    // invalid start, or an end before the start, gives none, and the function returns before any
    // query.
    for (QDate d = range.start; d.isValid() && d <= range.end; d = d.addDays(1)) {
        days.append(DailyTakings{d, {}, {}, {}});
    }
    if (days.isEmpty()) {
        return days;
    }
    const Selections all(dm, operatorName);
    // Only 发卡 and 充值 go into deposits; the two bonus kinds of the summary are not queried here.
    for (const QString& kind : {QStringLiteral("发卡"), QStringLiteral("充值")}) {
        addPerDay(dm, all.deposits, all, range, kind, "rq", "kae", days, &DailyTakings::deposits);
    }
    addPerDay(dm, all.cardSales, all, range, QString(), "sj", "xiaofe", days,
              &DailyTakings::cardSales);
    addPerDay(dm, all.cashSales, all, range, QString(), "sj", "ysje", days,
              &DailyTakings::cashSales);
    return days;
}

}  // namespace velstra
