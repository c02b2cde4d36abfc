#include "reports/business_summary.h"

namespace velstra {

namespace {

struct Selection {
    QString sumSql;
    QString rowsSql;
};

// Runs the sum and the row statement of one line of the summary.
SummaryRow summaryRow(Tf_dm& dm, const QString& category, const Selection& s,
                      const DateRange& range, const QString& kind, const QString& operatorCode,
                      bool byOperator) {
    SummaryRow row{category, 0, 0.0};
    auto bindAll = [&](Statement& st) {
        st.bindDateTime(QStringLiteral("a1"), range.first());
        st.bindDateTime(QStringLiteral("a2"), range.last());
        if (!kind.isEmpty()) {
            st.bindText(QStringLiteral("a3"), kind);
        }
        if (byOperator) {
            st.bindText(QStringLiteral("a4"), operatorCode);
        }
    };
    Statement& st = dm.ADOQuery1;
    st.setSql(s.sumSql);
    bindAll(st);
    st.open();
    row.amount = st.isEmpty() ? 0.0 : st.real(0);
    st.setSql(s.rowsSql);
    bindAll(st);
    st.open();
    for (; !st.eof(); st.next()) {
        ++row.count;
    }
    st.close();
    return row;
}

}  // namespace

QList<SummaryRow> queryBusinessSummary(Tf_dm& dm, const DateRange& range,
                                       const QString& operatorName) {
    Selection deposits{
        QStringLiteral("select sum(kae) from cunkmingx where rq>=:a1 and rq<=:a2 and cunkleib=:a3"),
        QStringLiteral("select *  from cunkmingx where rq>=:a1 and rq<=:a2 and cunkleib=:a3")};
    Selection cardSales{QStringLiteral("select sum(xiaofe) from xiaofmingx where sj>=:a1 and sj<=:a2"),
                        QStringLiteral("select *  from xiaofmingx where sj>=:a1 and sj<=:a2")};
    Selection cashSales{
        QStringLiteral("select sum(ysje) from xianjxiaofmingx where sj>=:a1 and sj<=:a2"),
        QStringLiteral("select *  from xianjxiaofmingx where sj>=:a1 and sj<=:a2")};
    const bool byOperator = !operatorName.isEmpty();
    QString code;
    if (byOperator) {
        code = operatorCodeByName(dm, operatorName);
        const QString depositClause = QStringLiteral(" and caozyuandma=:a4");
        const QString saleClause = QStringLiteral(" and caozhyuandaim=:a4");
        deposits.sumSql += depositClause;
        deposits.rowsSql += depositClause;
        for (Selection* s : {&cardSales, &cashSales}) {
            s->sumSql += saleClause;
            s->rowsSql += saleClause;
        }
    }
    QList<SummaryRow> rows;
    for (const QString& kind : {QStringLiteral("发卡"), QStringLiteral("发卡赠送"),
                               QStringLiteral("充值"), QStringLiteral("充值赠送")}) {
        rows << summaryRow(dm, kind, deposits, range, kind, code, byOperator);
    }
    const SummaryRow card =
        summaryRow(dm, QStringLiteral("储值卡消费"), cardSales, range, QString(), code, byOperator);
    const SummaryRow cash =
        summaryRow(dm, QStringLiteral("现金消费"), cashSales, range, QString(), code, byOperator);
    rows << card << cash
         << SummaryRow{QStringLiteral("合计消费"), card.count + cash.count, card.amount + cash.amount};
    return rows;
}

}  // namespace velstra
