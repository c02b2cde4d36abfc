/*
 * Maps a key text to the SessionValues field of the same name through a static table of names and
 * pointers to members, so settings code can copy a stored value into the session by key alone.
 */
#include "core/session_values.h"

namespace velstra {

QString* SessionValues::find(const QString& name) {
    struct Entry {
        const char* name;
        QString SessionValues::*member;
    };
    static const Entry entries[] = {
        {"czydm", &SessionValues::czydm},   {"czyxm", &SessionValues::czyxm},
        {"czykl", &SessionValues::czykl},   {"sydwmc", &SessionValues::sydwmc},
        {"kmmsn", &SessionValues::kmmsn},   {"jfdh", &SessionValues::jfdh},
        {"jfdhfs", &SessionValues::jfdhfs}, {"jfsn", &SessionValues::jfsn},
        {"xfdx", &SessionValues::xfdx},     {"xfdy", &SessionValues::xfdy},
        {"fkdy", &SessionValues::fkdy},     {"czdy", &SessionValues::czdy},
        {"qhpdy", &SessionValues::qhpdy},   {"hwbqdy", &SessionValues::hwbqdy},
        {"dm", &SessionValues::dm},         {"dyj", &SessionValues::dyj},
        {"bqdyj", &SessionValues::bqdyj},   {"dxzh", &SessionValues::dxzh},
        {"dxmm", &SessionValues::dxmm},     {"DatabaseName", &SessionValues::DatabaseName},
    };
    for (const Entry& e : entries) {
        // Names compare exactly, case included: "databasename" finds nothing and yields nullptr.
        if (name == QLatin1String(e.name)) {
            // The pointer is into this object and is good only as long as this SessionValues
            // lives.
            return &(this->*(e.member));
        }
    }
    return nullptr;
}

}  // namespace velstra
