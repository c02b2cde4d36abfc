#pragma once
// One background thread that runs jobs one after another, in the order they
// were posted, and hands each job's end back to the thread that posted it.
// It is for work that may wait on a device or a server (a printer, a print
// server): the screen that asks goes on at once and hears the result when it
// is known.
//
// A job runs on the worker thread and must touch nothing a screen holds: it
// gets copies. Its done part runs later on the posting thread's event loop,
// where it may show a message.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace velstra {

class SerialWorker {
public:
    explicit SerialWorker(const QString& name);
    // Lets the jobs already posted finish, for at most kExitWaitMs; a job
    // still waiting on a device after that is left to the end of the process.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    static constexpr int kExitWaitMs = 15000;

    void post(std::function<void()> job, std::function<void()> done = {});

    // Runs part of a job on the thread that made the worker and waits for it
    // there: for what may be done on that thread only (drawing text). Called
    // on that thread, it simply runs part.
    void runOnHomeThread(const std::function<void()>& part);

    // Jobs posted whose done part has not run yet.
    int pending() const { return m_pending->load(); }
    // Runs the calling thread's events until every job posted so far is done,
    // its done part included. False when timeoutMs passed first.
    bool waitUntilIdle(int timeoutMs);
    // The same for every worker alive: a test's end, the program's end.
    static bool waitAllIdle(int timeoutMs);

private:
    QThread* m_thread;
    QObject* m_worker;  // lives on m_thread
    QObject* m_home;    // lives on the thread that made the worker
    // Shared with the jobs under way, which may outlive a worker left running.
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
};

}  // namespace velstra
