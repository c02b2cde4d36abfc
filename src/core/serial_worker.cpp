/*
 * Each worker owns a thread with one object living on it and one object on the creating thread;
 * post queues a job to the first and, when the job ends, its done part to the second, so jobs run
 * in post order and done parts run on the home thread's event loop. A mutex-guarded registry of
 * live workers lets waitAllIdle reach all of them.
 */
#include "core/serial_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

namespace velstra {

namespace {

QMutex& registryLock() {
    static QMutex lock;
    return lock;
}

QList<SerialWorker*>& registry() {
    static QList<SerialWorker*> workers;
    return workers;
}

}  // namespace

SerialWorker::SerialWorker(const QString& name)
    : m_thread(new QThread), m_worker(new QObject), m_home(new QObject) {
    m_thread->setObjectName(name);
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QMutexLocker locker(&registryLock());
    registry().append(this);
}

SerialWorker::~SerialWorker() {
    {
        QMutexLocker locker(&registryLock());
        registry().removeAll(this);
    }
    m_thread->quit();  // after the jobs already queued
    if (m_thread->wait(kExitWaitMs)) {
        delete m_thread;
        delete m_home;
    }
    // Otherwise the thread and its objects stay: destroying a running thread
    // would end the process at once, and the process is ending anyway.
}

void SerialWorker::post(std::function<void()> job, std::function<void()> done) {
    // Counted before queuing, so waitUntilIdle cannot see zero while a job is on its way.
    ++*m_pending;
    QObject* home = m_home;
    std::shared_ptr<std::atomic<int>> pending = m_pending;
    QMetaObject::invokeMethod(
        m_worker,
        [job = std::move(job), done = std::move(done), home, pending]() mutable {
            job();
            QMetaObject::invokeMethod(
                home,
                [done = std::move(done), pending] {
                    if (done) {
                        done();
                    }
                    --*pending;
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SerialWorker::runOnHomeThread(const std::function<void()>& part) {
    if (QThread::currentThread() == m_home->thread()) {
        part();
        return;
    }
    // The calling thread blocks until part has run on the home thread; called from the home thread
    // itself that would never happen, which the check above avoids.
    QMetaObject::invokeMethod(m_home, part, Qt::BlockingQueuedConnection);
}

bool SerialWorker::waitUntilIdle(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (m_pending->load() > 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        // On the home thread the done parts, which lower the counter, arrive only through these
        // events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool SerialWorker::waitAllIdle(int timeoutMs) {
    QList<SerialWorker*> workers;
    {
        QMutexLocker locker(&registryLock());
        // The copy lets the wait run without holding the lock, while done parts may create or
        // destroy workers.
        workers = registry();
    }
    const QDeadlineTimer deadline(timeoutMs);
    bool idle = true;
    for (SerialWorker* worker : workers) {
        // One deadline serves all workers; waitUntilIdle is still called for each one after
        // another has timed out.
        idle = worker->waitUntilIdle(int(qMax<qint64>(0, deadline.remainingTime()))) && idle;
    }
    return idle;
}

}  // namespace velstra
