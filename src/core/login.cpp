/*
 * Decides which passwords the login field can take, reads the server's clock and the settings,
 * looks an operator up by code, and records logins and logouts. Reads go through the session's
 * primary or secondary statement; recordLogin runs as one transaction whose writes may be held
 * back and sent with the commit.
 */
#include "core/login.h"

#include "core/settings_table.h"

namespace velstra {

bool typableInPasswordField(const QString& password) {
    for (QChar c : password) {
        // A surrogate is half of a UTF-16 pair, so any character beyond the basic plane is
        // refused.
        if (c.isSurrogate()) {
            return false;  // beyond the basic plane: emoji and the like
        }
        switch (c.category()) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_PrivateUse:
            case QChar::Other_NotAssigned:
            case QChar::Symbol_Other:  // pictures: ☺ ✂ ⌚
            case QChar::Mark_NonSpacing:
            case QChar::Mark_Enclosing:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                return false;
            default:
                break;
        }
    }
    return true;
}

namespace {
const QString kServerTime = QStringLiteral("select getdate() as dt");
}  // namespace

QDateTime serverTime(DbSession& dm) {
    Statement& q = dm.secondary;
    q.setSql(kServerTime);
    q.open();
    // An empty result gives an invalid QDateTime rather than throwing.
    return q.isEmpty() ? QDateTime() : q.dateTime(QStringLiteral("dt"));
}

QDateTime serverTimeAndSettings(DbSession& dm, SessionValues& session) {
    // The clock read is answer 0, so takeSettings reads the settings' answers from index 1 on.
    std::vector<BatchStatement> batch{{kServerTime, {}}};
    for (BatchStatement& read : settingsStatements()) {
        batch.push_back(std::move(read));
    }
    const std::vector<BatchAnswer> answers = dm.runBatch(batch);
    takeSettings(answers, 1, session);
    return DbSession::parseDateTime(answers.front().rows.first(QStringLiteral("dt")));
}

OperatorRow lookupOperator(DbSession& dm, const QString& code) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from yonghdaim where yonghdaim=:a"));
    // The code is trimmed before the lookup, so surrounding blanks still match; only the first
    // row's name and password are taken.
    q.bindText(QStringLiteral("a"), code.trimmed());
    q.open();
    OperatorRow row;
    if (!q.isEmpty()) {
        row.found = true;
        row.name = q.text(QStringLiteral("yonghmingch"));
        row.password = q.text(QStringLiteral("yonghmim"));
    }
    q.close();
    return row;
}

void recordLogin(DbSession& dm, const QDateTime& when, const QString& code, const QString& name) {
    // The history row, the flag and the commit go in one round trip.
    Transaction tx(dm, DbSession::Begin::WithFirstStatement);
    Statement& q = dm.secondary;
    q.setSql(QStringLiteral(
        "insert into history (sj,chaozyuandaim,caozyuanxming,caozzhaiy) values (:a1,:a2,:a3,:a4)"));
    q.bindDateTime(QStringLiteral("a1"), when);
    q.bindText(QStringLiteral("a2"), code);
    q.bindText(QStringLiteral("a3"), name);
    q.bindText(QStringLiteral("a4"), QStringLiteral("登录系统"));
    // The insert's row count is not used; the flag update below goes through execDeferred because
    // it needs none either.
    q.exec();
    q.setSql(QStringLiteral("update yonghdaim set dlbs=:a1 where yonghdaim=:a2"));
    q.bindBool(QStringLiteral("a1"), true);
    q.bindText(QStringLiteral("a2"), code);
    q.execDeferred();
    tx.commit();
}

void recordLogout(DbSession& dm, const QString& code) {
    Statement& q = dm.secondary;
    // Runs on its own outside a transaction; a code with no row changes nothing and raises no
    // error.
    q.setSql(QStringLiteral("update yonghdaim set dlbs=:a1 where yonghdaim=:a2"));
    q.bindBool(QStringLiteral("a1"), false);
    q.bindText(QStringLiteral("a2"), code);
    q.exec();
}

}  // namespace velstra
