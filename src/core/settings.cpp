/*
 * Saves settings to their stores, then copies them into the session: shared keys go to table sys
 * in one transaction, and workstation keys go to confg.ini in one write. Session copies change
 * only after the store has taken the values; keys that find does not know are stored but not
 * copied.
 */
#include "core/settings.h"

#include "core/config_file.h"

#include "core/settings_table.h"

namespace velstra {

void saveSharedSettings(AppContext& app, const QList<SettingValue>& values) {
    Transaction transaction(app.dm);
    for (const SettingValue& v : values) {
        writeSetting(app.dm, v.key, v.value);
    }
    transaction.commit();
    for (const SettingValue& v : values) {
        if (QString* session = app.session.find(v.key)) {
            *session = v.value;
        }
    }
}

WorkstationSave saveWorkstationSettings(AppContext& app, const QString& section,
                                        const QList<SettingValue>& values) {
    QList<IniEntry> entries;
    for (const SettingValue& v : values) {
        // The first value that fails stops the save and names its key, before confg.ini is
        // touched.
        if (!fitsGbk(v.value)) {
            return {WorkstationSave::Outcome::Unstorable, v.key};
        }
        entries.append({section, v.key, v.value});
    }
    if (!app.config.write(entries)) {
        return {WorkstationSave::Outcome::FileNotWritten, {}};
    }
    for (const SettingValue& v : values) {
        if (QString* session = app.session.find(v.key)) {
            *session = v.value;
        }
    }
    return {};
}

QString balanceFromUserInfo(const QString& reply) {
    // Example: "x/y/12.50/z" skips past two slashes to "12.50/z" and returns "12.50"; "x/y" leaves
    // "y", which has no slash, and returns empty.
    QString rest = reply.left(255);
    for (int i = 0; i < 2; ++i) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            rest = rest.mid(slash + 1);
        }
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rest.left(slash);
}

}  // namespace velstra
