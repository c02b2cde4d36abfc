#pragma once
// The program's clock: the workstation clock moved by the offset to the database
// server's time that login measured. Tests fix it.

#include <QDateTime>
#include <optional>

namespace velstra {

class Clock {
public:
    QDateTime now() const;
    // Makes now() follow the server: server time with milliseconds cut to 0.
    void alignTo(const QDateTime& serverTime);
    void setFixed(const QDateTime& t) { m_fixed = t; }
    void clearFixed() { m_fixed.reset(); }
    qint64 offsetMs() const { return m_offsetMs; }

private:
    qint64 m_offsetMs = 0;
    std::optional<QDateTime> m_fixed;
};

}  // namespace velstra
