#pragma once
// How long a thread went without taking its events: a timer ticks every 10 ms
// on it, and the widest gap between two ticks is kept. A click would have
// waited that long.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace velstra::bench {

class LongestBusy {
public:
    LongestBusy() {
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_tick.start();
    }
    qint64 ms() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

}  // namespace velstra::bench
