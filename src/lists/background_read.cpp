/*
 * Runs a report read on a worker thread and hands its rows back to the owner's thread in blocks.
 * Each start or stop bumps a shared generation counter; the job compares its own number against it
 * to notice that it was stopped, and Relay drops anything from an older generation. Rows and the
 * final result travel as queued calls to the relay, which lives on the owner's thread and calls
 * the handlers while the owner exists. The two database sessions are kept between reads as long as
 * the settings key stays the same.
 */
#include "lists/background_read.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace velstra {

namespace {

// Function-local statics: one lock and one hook shared by every BackgroundRead.
QMutex& hookLock() {
    static QMutex lock;
    return lock;
}

std::function<void(qint64)>& afterBlockHook() {
    static std::function<void(qint64)> hook;
    return hook;
}

// What tells two sets of settings apart, for keeping connections between reads.
QString settingsKey(const ConnectionSettings& s) {
    // The fields are joined with a NUL character, so ("ab", "c") and ("a", "bc") give different
    // keys; a changed password also opens new sessions.
    return QStringList{engineName(s.engine), s.dataSource, s.port, s.databaseName, s.userId, s.password,
                       QString::number(s.lockTimeoutMs), s.sslMode, s.sslRootCert, s.sslCert, s.sslKey,
                       s.targetSessionAttrs}
        .join(QChar(0));
}

}  // namespace

// The reading thread's two connections: the main statement and its look-ups.
struct BackgroundRead::Connections {
    std::unique_ptr<DbSession> read;
    std::unique_ptr<DbSession> lookups;
    QString key;

    void open(const ConnectionSettings& settings) {
        const QString wanted = settingsKey(settings);
        // Reuse needs both sessions, the same key and both still open; reconnectIfLost then deals
        // with a dropped line.
        if (read && lookups && key == wanted && read->isOpen() && lookups->isOpen()) {
            read->reconnectIfLost();
            lookups->reconnectIfLost();
            return;
        }
        close();
        static std::atomic<int> made{0};
        // The atomic counter gives every new pair its own session names.
        const QString name = QStringLiteral("velstra-list-read-%1").arg(++made);
        auto r = std::make_unique<DbSession>(name);
        auto l = std::make_unique<DbSession>(name + QStringLiteral("-lookups"));
        r->open(settings);
        l->open(settings);
        // Members are set only after both opens succeed; if an open throws, they stay empty and
        // the key stays cleared, so the next read tries again.
        read = std::move(r);
        lookups = std::move(l);
        key = wanted;
    }
    // After a read that stopped or failed half-way: no statement stays open.
    void closeStatements() {
        for (DbSession* dm : {read.get(), lookups.get()}) {
            // A session may be missing when opening it failed.
            if (dm) {
                dm->primary.close();
                dm->secondary.close();
                dm->lookup.close();
            }
        }
    }
    void close() {
        read.reset();
        lookups.reset();
        key.clear();
    }
};

// Lives on the owner's thread and hands it what the reading thread sends, as
// long as that read is the current one and the owner is there.
class BackgroundRead::Relay : public QObject {
public:
    explicit Relay(QObject* owner) : m_owner(owner) {}

    void begin(quint64 generation, Handlers handlers) {
        m_generation = generation;
        m_handlers = std::move(handlers);
        m_reading = true;
    }
    void forget() {
        m_reading = false;
        m_handlers = {};
    }
    bool reading() const { return m_reading; }

    void rows(quint64 generation, ReportRows& block) {
        if (current(generation) && m_handlers.rows) {
            m_handlers.rows(std::move(block));
        }
    }
    void end(quint64 generation, const QString& error, const Finish& finish) {
        if (!current(generation)) {
            return;
        }
        // The handlers are taken and forgotten before they are called, so a handler can start a
        // new read without its handlers being overwritten.
        const Handlers handlers = std::move(m_handlers);
        forget();
        // An error calls failed, otherwise the job's finish runs; ended follows in both cases.
        if (!error.isEmpty()) {
            if (handlers.failed) {
                handlers.failed(error);
            }
        } else if (finish) {
            finish();
        }
        if (handlers.ended) {
            handlers.ended();
        }
    }

private:
    // A gone owner or a newer generation drops every block and the final result.
    bool current(quint64 generation) const { return m_reading && generation == m_generation && m_owner; }

    QPointer<QObject> m_owner;
    quint64 m_generation = 0;
    Handlers m_handlers;
    bool m_reading = false;
};

// The relay is shared with the worker's tasks, so whichever holder releases it last deletes it.
BackgroundRead::BackgroundRead(QObject* owner)
    : m_connections(std::make_shared<Connections>()),
      m_relay(new Relay(owner),
              [](Relay* relay) {
                  // The last holder may be the reading thread.
                  if (QThread::currentThread() == relay->thread()) {
                      delete relay;
                  } else {
                      relay->deleteLater();
                  }
              }),
      m_generation(std::make_shared<std::atomic<quint64>>(0)) {
    // Moved to the owner's thread so the queued calls run there.
    m_relay->moveToThread(owner->thread());
}

BackgroundRead::~BackgroundRead() { stopAndClose(); }

void BackgroundRead::setAfterBlockHook(std::function<void(qint64)> hook) {
    QMutexLocker locker(&hookLock());
    afterBlockHook() = std::move(hook);
}

bool BackgroundRead::reading() const { return m_relay->reading(); }

void BackgroundRead::stop() {
    // The running job's stopped() turns true, and queued blocks for the old generation stop
    // counting as current.
    ++*m_generation;
    m_relay->forget();
}

void BackgroundRead::stopAndClose() {
    stop();
    // The sessions are closed by a task on the worker, where they are used.
    m_worker.post([connections = m_connections] { connections->close(); });
}

bool BackgroundRead::waitUntilIdle(int timeoutMs) { return m_worker.waitUntilIdle(timeoutMs); }

void BackgroundRead::start(const ConnectionSettings& settings, int columns, Job job, Handlers handlers) {
    const quint64 generation = ++*m_generation;
    // The handlers are stored before the task is posted, so nothing from the worker can arrive
    // before them.
    m_relay->begin(generation, std::move(handlers));
    m_worker.post([connections = m_connections, relay = m_relay, current = m_generation, generation, settings,
                   columns, job = std::move(job)] {
        // Reads the shared counter each time, so a stop or a newer start is seen in the middle of
        // the job.
        const auto stopped = [&] { return current->load() != generation; };
        if (stopped()) {
            return;
        }
        ReportRows rows(columns);
        qint64 handed = 0;
        QElapsedTimer sinceBlock;
        sinceBlock.start();
        const auto handOver = [&] {
            if (rows.isEmpty()) {
                return;
            }
            handed += rows.rowCount();
            // The block goes into a shared_ptr so the queued lambda can be copied, and a fresh
            // ReportRows takes its place.
            auto block = std::make_shared<ReportRows>(std::move(rows));
            rows = ReportRows(columns);
            QMetaObject::invokeMethod(
                relay.get(), [relay, generation, block] { relay->rows(generation, *block); }, Qt::QueuedConnection);
            sinceBlock.restart();
            // The hook is copied under the lock and called outside it, so a hook that sets a new
            // hook does not deadlock.
            std::function<void(qint64)> hook;
            {
                QMutexLocker locker(&hookLock());
                hook = afterBlockHook();
            }
            if (hook) {
                hook(handed);
            }
        };
        const Progress progress = [&](qint64) {
            if (stopped()) {
                return false;
            }
            // The first block goes out as soon as it holds kFirstBlockRows rows; later blocks go
            // out once kBlockIntervalMs has passed since the last one.
            if (handed == 0 ? rows.rowCount() >= kFirstBlockRows : sinceBlock.elapsed() >= kBlockIntervalMs) {
                handOver();
            }
            // False tells the job to stop reading.
            return !stopped();
        };
        QString error;
        Finish finish;
        try {
            connections->open(settings);
            finish = job(ReportSessions(*connections->read, *connections->lookups), rows, progress);
        } catch (const DbError& e) {
            error = e.text();
        }
        // A read stopped or failed half-way leaves nothing open on the server.
        connections->closeStatements();
        // A stopped read sends neither its last rows nor an end, because the relay has already
        // forgotten it.
        if (stopped()) {
            return;
        }
        // Both calls are queued to the same relay from this thread, so the last block arrives
        // before the end.
        handOver();
        QMetaObject::invokeMethod(
            relay.get(), [relay, generation, error, finish] { relay->end(generation, error, finish); },
            Qt::QueuedConnection);
    });
}

}  // namespace velstra
