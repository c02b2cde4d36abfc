/*
 * Gives the program's time: the workstation clock plus a stored offset, or a fixed time when one
 * is set.
 */
#include "core/clock.h"

namespace velstra {

QDateTime Clock::now() const {
    if (m_fixed) {
        return *m_fixed;
    }
    return QDateTime::currentDateTime().addMSecs(m_offsetMs);
}

void Clock::alignTo(const QDateTime& serverTime) {
    if (!serverTime.isValid()) {
        return;
    }
    // Milliseconds are cut: a server time of 10:00:05.730 gives the target 10:00:05.000, and a
    // fixed time moves to that target as well.
    QDateTime target = serverTime;
    target.setTime(QTime(serverTime.time().hour(), serverTime.time().minute(),
                         serverTime.time().second(), 0));
    m_offsetMs = QDateTime::currentDateTime().msecsTo(target);
    if (m_fixed) {
        m_fixed = target;
    }
}

}  // namespace velstra
