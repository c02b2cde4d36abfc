/*
 * Reads and writes the shared settings rows of table sys, where column bianlming holds the key and
 * shuoz its value. Single reads and writes run on the session's primary statement, replacing
 * whatever SQL it held. The login load builds one select per key from settingsKeys and takes the
 * answers back in that same order, so the list's order ties each statement to its answer.
 */
#include "core/settings_table.h"

namespace velstra {

const QStringList& settingsKeys() {
    static const QStringList keys = {
        QStringLiteral("sydwmc"), QStringLiteral("kmmsn"), QStringLiteral("jfdh"),
        QStringLiteral("jfdhfs"), QStringLiteral("jfsn"),  QStringLiteral("xfdx"),
        QStringLiteral("xfdy"),   QStringLiteral("fkdy"),  QStringLiteral("czdy"),
        QStringLiteral("qhpdy"),  QStringLiteral("hwbqdy")};
    return keys;
}

QString readSetting(DbSession& dm, const QString& key) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from sys where bianlming=:a1"));
    q.bindText(QStringLiteral("a1"), key);
    q.open();
    return q.isEmpty() ? QString(QLatin1String("")) : q.text(QStringLiteral("shuoz"));
}

void writeSetting(DbSession& dm, const QString& key, const QString& value) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("update sys set shuoz=:a where bianlming=:b"));
    q.bindText(QStringLiteral("a"), value);
    q.bindText(QStringLiteral("b"), key);
    q.exec();
}

std::vector<BatchStatement> settingsStatements() {
    std::vector<BatchStatement> batch;
    for (const QString& key : settingsKeys()) {
        batch.push_back({QStringLiteral("select * from sys where bianlming=:a1"), {{QStringLiteral("a1"), key}}});
    }
    return batch;
}

void takeSettings(const std::vector<BatchAnswer>& answers, size_t first, SessionValues& session) {
    const QStringList& keys = settingsKeys();
    for (qsizetype k = 0; k < keys.size(); ++k) {
        // Answer first+k belongs to keys[k], and a null value is stored as the empty text, as
        // readSetting does for a missing row; every key here is also in find's table, so the
        // dereference has a target.
        const QVariant value = answers.at(first + static_cast<size_t>(k)).rows.first(QStringLiteral("shuoz"));
        *session.find(keys.at(k)) = value.isNull() ? QString(QLatin1String("")) : value.toString();
    }
}

void loadSettings(DbSession& dm, SessionValues& session) {
    takeSettings(dm.runBatch(settingsStatements()), 0, session);
}

}  // namespace velstra
