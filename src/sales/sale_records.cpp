#include "sales/sale_records.h"

#include "core/helpers.h"

#include <QSet>

namespace velstra {

QString nextSerialNumber(const QString& serial) {
    if (serial.size() == 12 && isDigitsOnly(serial)) {
        const QDate date(2000 + serial.mid(0, 2).toInt(), serial.mid(2, 2).toInt(),
                         serial.mid(4, 2).toInt());
        const QTime time(serial.mid(6, 2).toInt(), serial.mid(8, 2).toInt(),
                         serial.mid(10, 2).toInt());
        if (date.isValid() && time.isValid()) {
            return MakeLiushh(QDateTime(date, time).addSecs(1));
        }
    }
    bool ok = false;
    const qulonglong n = serial.toULongLong(&ok);
    return padZeros(QString::number(ok ? n + 1 : 1), 12);
}

namespace {

// The serials from `from` up to and including `to` that a card or cash sale carries.
const char* const kTakenSerials[] = {"select liushh from xiaofmingx where liushh>=:a and liushh<=:b",
                                     "select liushh from xianjxiaofmingx where liushh>=:a and liushh<=:b"};
// The greatest serial from `from` on that a card or cash sale carries.
const char* const kLatestSerials[] = {"select max(liushh) as liushh from xiaofmingx where liushh>=:a",
                                      "select max(liushh) as liushh from xianjxiaofmingx where liushh>=:a"};

QSet<QString> takenSerials(DbSession& dm, const QString& from, const QString& to) {
    QSet<QString> taken;
    Statement& q = dm.primary;
    for (const char* sql : kTakenSerials) {
        q.setSql(QString::fromLatin1(sql));
        q.bindText(QStringLiteral("a"), from);
        q.bindText(QStringLiteral("b"), to);
        q.open();
        for (; !q.eof(); q.next()) {
            taken.insert(q.text(QStringLiteral("liushh")));
        }
        q.close();
    }
    return taken;
}

// Empty when none.
QString latestSerialFrom(DbSession& dm, const QString& from) {
    QString latest;
    Statement& q = dm.primary;
    for (const char* sql : kLatestSerials) {
        q.setSql(QString::fromLatin1(sql)).bindText(QStringLiteral("a"), from);
        q.open();
        const QString found = q.isEmpty() ? QString() : q.text(QStringLiteral("liushh"));
        q.close();
        latest = std::max(latest, found);
    }
    return latest;
}

// The serial to take, with the lock held: the one wanted when no sale carries
// it or a later one (latest empty) or it is free (wantedTaken false);
// otherwise the second after the latest.
QString serialAfterChecks(DbSession& dm, const QString& wanted, const QString& latest, bool wantedTaken) {
    // Most sales find their own second free: nothing carries it or a later one.
    if (latest.isEmpty() || !wantedTaken) {
        return wanted;
    }
    // Taken, and sales have run ahead of the clock (many in one second): the
    // second after the latest serial is free, found without reading the serials
    // in between, which grow with every sale of a busy day.
    const QString after = nextSerialNumber(latest);
    if (after.size() == latest.size() && after > latest) {
        return after;
    }
    // The latest serial has no next of its form: look for a free one an hour of
    // serials at a time.
    QString candidate = wanted;
    for (;;) {
        QString last = candidate;
        for (int i = 0; i < 3600; ++i) {
            last = nextSerialNumber(last);
        }
        const QSet<QString> taken = takenSerials(dm, candidate, last);
        while (candidate != last) {
            if (!taken.contains(candidate)) {
                return candidate;
            }
            candidate = nextSerialNumber(candidate);
        }
    }
}

}  // namespace

QString claimSerialNumber(DbSession& dm, const QString& wanted) {
    dm.lockUntilCommit(QStringLiteral("liushh"));
    const QString latest = latestSerialFrom(dm, wanted);
    return serialAfterChecks(dm, wanted, latest,
                             !latest.isEmpty() && !takenSerials(dm, wanted, wanted).isEmpty());
}

std::vector<BatchStatement> serialClaimStatements(DbSession& dm, const QString& wanted) {
    std::vector<BatchStatement> batch;
    if (std::optional<BatchStatement> lock = dm.lockStatement(QStringLiteral("liushh"))) {
        batch.push_back(std::move(*lock));
    }
    for (const char* sql : kLatestSerials) {
        batch.push_back({QString::fromLatin1(sql), {{QStringLiteral("a"), wanted}}});
    }
    for (const char* sql : kTakenSerials) {
        batch.push_back({QString::fromLatin1(sql), {{QStringLiteral("a"), wanted}, {QStringLiteral("b"), wanted}}});
    }
    return batch;
}

std::vector<BatchStatement> serialClaimOnServerStatements(DbSession& dm, const QString& wanted,
                                                         const QString& cardNumber) {
    std::vector<BatchStatement> batch;
    if (std::optional<BatchStatement> lock = dm.lockStatement(QStringLiteral("liushh"))) {
        batch.push_back(std::move(*lock));
    }
    // Read after the lock is taken (a statement of its own, so that it sees
    // every sale committed before), the serial is claimedSerial's for the two
    // usual cases: the one wanted when it is free or no later one is taken,
    // else the second after the latest when that is a date-time (t) whose next
    // second keeps the form. It is empty when the card's row was not changed
    // (kCardChangedHereSql) or in any other case; then 1/length divides by
    // zero and the rest of the batch does not run.
    batch.push_back(
        {QStringLiteral(
             "select liushh,1/length(liushh) as taken from ("
             "select set_config('velstra.liushh',case "
             "when not %1 then '' "
             "when latest is null or not taken then cast(:a as varchar) "
             "when to_char(t,'YYMMDDHH24MISS')=latest and to_char(t+interval '1 second','YYMMDDHH24MISS')>latest "
             "then to_char(t+interval '1 second','YYMMDDHH24MISS') "
             "else '' end,true) as liushh from ("
             "select latest,taken,case when latest ~ '^[0-9]{12}$' then case "
             "when substr(latest,3,2)::int between 1 and 12 and substr(latest,5,2)::int between 1 and 31 "
             "and substr(latest,7,2)::int<24 and substr(latest,9,2)::int<60 and substr(latest,11,2)::int<60 "
             "then make_date(2000+substr(latest,1,2)::int,substr(latest,3,2)::int,1)"
             "+make_interval(days=>substr(latest,5,2)::int-1,hours=>substr(latest,7,2)::int,"
             "mins=>substr(latest,9,2)::int,secs=>substr(latest,11,2)::int) end end as t from ("
             "select greatest((select max(liushh) from xiaofmingx where liushh>=:a),"
             "(select max(liushh) from xianjxiaofmingx where liushh>=:a)) as latest,"
             "exists (select 1 from xiaofmingx where liushh=:a) "
             "or exists (select 1 from xianjxiaofmingx where liushh=:a) as taken) s) s) c")
             .arg(kCardChangedHereSql),
         {{QStringLiteral("a"), wanted}, {QStringLiteral("b"), cardNumber}}});
    return batch;
}

QString claimedSerial(DbSession& dm, const QString& wanted, const std::vector<BatchAnswer>& answers) {
    // The reads are the last four answers, after the lock's.
    const size_t reads = answers.size() - 4;
    QString latest;
    for (size_t i = reads; i < reads + 2; ++i) {
        latest = std::max(latest, answers[i].rows.first(QStringLiteral("liushh")).toString());
    }
    const bool wantedTaken = !answers[reads + 2].rows.rows.empty() || !answers[reads + 3].rows.rows.empty();
    return serialAfterChecks(dm, wanted, latest, wantedTaken);
}

qint64 fieldInteger(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace velstra
