#pragma once
// A list's rows read on a thread of their own, through connections of their
// own, and handed to the screen's thread in blocks as they come: the first
// block as soon as a screenful is read, then one every tenth of a second or
// so, and the end (the totals, or the database's error) once all is read. The
// screen stays free meanwhile; a new read, or stop(), ends the one under way.

#include "core/serial_worker.h"
#include "lists/report_query.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace velstra {

class BackgroundRead {
public:
    // What runs on the screen's thread when all is read (the totals shown).
    using Finish = std::function<void()>;
    // The read itself, on the reading thread: fills rows through the sessions,
    // calls progress often (false: stop at once) and gives back its Finish. It
    // touches nothing a screen holds; it gets copies of the filter values.
    using Job = std::function<Finish(ReportSessions, ReportRows&, const Progress&)>;

    // What the screen's thread hears of a read, in this order: blocks of rows,
    // then either finish (from the job) or failed with the database's text.
    struct Handlers {
        std::function<void(ReportRows&&)> rows;  // the block is the handler's to keep
        std::function<void(const QString&)> failed;
        std::function<void()> ended;  // after finish or failed
    };

    // Handlers run on owner's thread, and never once owner is gone.
    explicit BackgroundRead(QObject* owner);
    // Stops the read and closes the connections.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Stops any read under way and starts this one, on two connections (the
    // read and its look-ups) opened with settings and kept for the next read.
    void start(const ConnectionSettings& settings, int columns, Job job, Handlers handlers);
    // The read under way stops at its next block (within a few thousand rows):
    // its statement is ended on the server (PostgreSQL cancels it) and nothing
    // more of it reaches the handlers, from now on.
    void stop();
    // stop(), and the connections are closed as soon as the reading thread is free.
    void stopAndClose();
    // From start() until the end reached the screen's thread, or stop().
    bool reading() const;

    // Runs the calling thread's events until the reading thread has nothing
    // queued or running; false when timeoutMs passed first.
    bool waitUntilIdle(int timeoutMs);

    // For tests: called on the reading thread after each block is handed on,
    // with the rows handed on so far in this read. It may hold the read there.
    static void setAfterBlockHook(std::function<void(qint64)> hook);

    // A block goes on at least this often while rows keep coming.
    static constexpr int kBlockIntervalMs = 100;

private:
    struct Connections;
    class Relay;
    std::shared_ptr<Connections> m_connections;  // touched on the reading thread only
    std::shared_ptr<Relay> m_relay;              // lives on the owner's thread
    std::shared_ptr<std::atomic<quint64>> m_generation;
    SerialWorker m_worker{QStringLiteral("list-read")};  // last: goes first, waiting for its jobs
};

}  // namespace velstra
