/*
 * Reads the history table into report rows, filtered by the caozyuanxming column when an operator
 * name is given, and returns how many rows this call appended.
 */
#include "reports/operation_log.h"

namespace velstra {

qint64 queryOperationLog(DbSession& dm, const QString& operatorName, ReportRows& rows,
                         const Progress& progress) {
    Statement& st = dm.primary;
    // An empty name adds no filter, so every history row is read.
    if (!operatorName.isEmpty()) {
        st.setSql(QStringLiteral("select * from history where caozyuanxming=:a"))
            .bindText(QStringLiteral("a"), operatorName);
    } else {
        st.setSql(QStringLiteral("select * from history"));
    }
    st.openStreaming();
    qint64 count = 0;
    // On an empty result the column indexes are never looked up and 0 is returned; the statement
    // is still closed.
    if (!st.isEmpty()) {
        const int code = st.indexOf(QStringLiteral("chaozyuandaim")),
                  name = st.indexOf(QStringLiteral("caozyuanxming")), sj = st.indexOf(QStringLiteral("sj")),
                  what = st.indexOf(QStringLiteral("caozzhaiy"));
        forEachRow(st, progress, [&] {
            // The leading empty cell fills the screen's narrow blank first column.
            rows.append({QString(), st.text(code), st.text(name), st.text(sj), st.text(what)});
            ++count;
        });
    }
    st.close();
    return count;
}

}  // namespace velstra
