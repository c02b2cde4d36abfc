#pragma once
// Saving the settings screen's groups: shared keys of table sys, this
// workstation's keys of confg.ini, and the session copies of both.

#include "core/app_context.h"

#include <QList>
#include <QString>

namespace velstra {

struct SettingValue {
    QString key;
    QString value;
};

// Writes the sys keys in the order given, all in one transaction, then sets the
// session values of the same names. A key without a row changes no row and
// raises no error; its session value still takes the new value.
void saveSharedSettings(AppContext& app, const QList<SettingValue>& values);

// What became of a save of workstation settings.
struct WorkstationSave {
    enum class Outcome { Saved, Unstorable, FileNotWritten };
    Outcome outcome = Outcome::Saved;
    QString key;  // Unstorable: the key whose value confg.ini cannot hold
    bool saved() const { return outcome == Outcome::Saved; }
};

// Writes the keys in the confg.ini section, all at once or none, then their
// session values. A value confg.ini cannot hold (a character outside GBK, such
// as an emoji) is refused before anything is written.
WorkstationSave saveWorkstationSettings(AppContext& app, const QString& section,
                                        const QList<SettingValue>& values);

// The account balance in a GetUserInfo reply: of its first 255 characters, the
// part between the second and the third "/"; empty when there is no third "/".
QString balanceFromUserInfo(const QString& reply);

}  // namespace velstra
