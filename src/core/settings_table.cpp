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

void loadSettings(DbSession& dm, SessionValues& session) {
    for (const QString& key : settingsKeys()) {
        *session.find(key) = readSetting(dm, key);
    }
}

}  // namespace velstra
