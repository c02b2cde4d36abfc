#pragma once
// What differs between the database engines, one class each: how a connection
// is made, the session set-up right after it opens (lock timeout, time zone,
// getdate()), and how a lock wait that ran out shows.

#include "core/db_session.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <memory>
#include <string_view>

struct sqlite3;

namespace velstra {

// The SQLite library's handle of an SQLite connection; null for other engines.
sqlite3* sqliteHandle(DbSession& dm);

// A result read row by row straight from the engine's own client library: only
// the columns asked for are turned into values, where the Qt driver makes one
// of every column of every row.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // The result's columns, named as the Qt driver names them.
    virtual QSqlRecord record() const = 0;
    // Moves to the next row (the first one on the first call); false after the
    // last. Throws DbError when the engine fails on the way.
    virtual bool next() = 0;
    // The current row's column as the Qt driver gives it: null, a 64-bit
    // integer, a double or text.
    virtual QVariant value(int column) const = 0;
    // The current row's column as the engine's own UTF-8 bytes, valid until
    // next(), where the column holds text as the program reads it (and a
    // PostgreSQL date-time in the stored form); false otherwise (null, a
    // number): value() then.
    virtual bool textBytes(int column, std::string_view* bytes) const = 0;
};

class EngineDialect {
public:
    virtual ~EngineDialect() = default;
    // Adds the Qt connection of that name, not yet open. Throws DbError for
    // settings the engine's client cannot carry.
    virtual QSqlDatabase addConnection(const QString& name,
                                       const ConnectionSettings& settings) const = 0;
    // Runs right after the connection opened.
    virtual void setUpSession(DbSession& dm, const ConnectionSettings& settings) const = 0;
    // Starts a transaction; an invalid error when it started.
    virtual QSqlError beginTransaction(QSqlDatabase db) const {
        return db.transaction() ? QSqlError() : db.lastError();
    }
    // Inside a transaction: takes the lock called name until the transaction
    // ends, waiting at most the lock time-out; an invalid error when taken.
    QSqlError lockUntilCommit(QSqlDatabase db, const QString& name) const;
    // The statement lockUntilCommit runs, the lock's name bound to :a; empty
    // where the transaction holds the database's write lock from its start.
    virtual QString lockText() const = 0;
    // Runs the statements in order and puts each one's answer into answers: in
    // one round trip on an engine with a pipeline, else one after another.
    // Returns the first failure (invalid when all went through); the
    // statements after it have not run, answers holds those before it, and
    // failedAt (when given) the index of the one that failed.
    virtual QSqlError runBatch(DbSession& dm, const std::vector<BatchStatement>& statements,
                               std::vector<BatchAnswer>* answers, size_t* failedAt = nullptr) const;
    // Takes in what the server sent while the session sat idle (a server that
    // ended the session says so, then closes), without waiting: connectionLost
    // then tells a session ended since the last statement before anything is
    // sent on it.
    virtual void takeInIdleMessages(DbSession& dm) const { Q_UNUSED(dm); }
    // Whether the error is a wait for another session's lock that ran out.
    virtual bool isLockTimeout(const QSqlError& error) const = 0;
    // Whether the session's connection to the server is gone (the link broke,
    // the server ended the session): nothing more can be sent over it.
    virtual bool connectionLost(DbSession& dm) const { return !dm.isOpen(); }
    // Gives the connection about to open the name its server shows for the
    // session, where the engine has one (a session's number alone is not
    // enough to find it again: after a failover the same number can be another
    // workstation's session on the other server).
    virtual void nameSession(QSqlDatabase& db, const QString& name) const {
        Q_UNUSED(db);
        Q_UNUSED(name);
    }
    // The server's number for this session (0 where the engine has none).
    virtual qint64 sessionId(DbSession& dm) const {
        Q_UNUSED(dm);
        return 0;
    }
    // From a new connection: ends the server's session of that number, if it
    // still runs and bears this connection's name (nameSession), and waits up
    // to waitMs until it is gone, so that whatever it was doing (a commit that
    // arrived late) is over. False when it is still there. Engines without
    // separate sessions have nothing to end.
    virtual bool endSession(DbSession& dm, qint64 id, int waitMs) const {
        Q_UNUSED(dm);
        Q_UNUSED(id);
        Q_UNUSED(waitMs);
        return true;
    }
    // Whether several statements (writes, the commit, reads) can go to the
    // server in one round trip.
    virtual bool hasPipeline() const { return false; }
    // Whether readPipelined runs many runs of one read at once: over a
    // pipeline, or on an embedded engine as one prepared statement.
    virtual bool readsEachTogether() const { return hasPipeline(); }
    // Sends the writes in order, then COMMIT when asked, in one round trip. Returns
    // the first failure (invalid when all went through); after a failure nothing
    // later in the batch has run and the transaction is still to be rolled back.
    virtual QSqlError sendPipelined(DbSession& dm, const std::vector<DeferredWrite>& writes,
                                    bool thenCommit) const;
    // Runs the read statement once with each set of values, all in one round
    // trip, and puts each run's answer into answers in order. Returns the first
    // failure (invalid when all went through). Only engines that read each
    // together.
    // Only the columns named in only (any case) are read into values, the
    // others are left null; every column when only is empty.
    virtual QSqlError readPipelined(DbSession& dm, const QString& sql,
                                    const std::vector<QVariantMap>& runs,
                                    std::vector<ReadAnswer>* answers, const QStringList& only = {}) const;
    // When opening failed in the encryption layer, why, in words; else empty.
    virtual QString tlsRefusal(const QString& driverText) const {
        Q_UNUSED(driverText);
        return QString();
    }
    // Opens a read-only transaction whose statements all see one committed
    // state, and ends it. On SQLite a plain transaction does: its snapshot is
    // taken at the first read.
    virtual void beginConsistentRead(DbSession& dm) const { dm.beginTransaction(); }
    virtual void endConsistentRead(DbSession& dm) const { dm.rollback(); }
    // Runs a statement with a result set through the engine's own library, its
    // named parameters (":a1") bound from params; nothing (null) where the
    // engine has no such path and the Qt driver reads the rows.
    virtual std::unique_ptr<RowCursor> openCursor(DbSession& dm, const QString& sql,
                                                  const QVariantMap& params) const {
        Q_UNUSED(dm);
        Q_UNUSED(sql);
        Q_UNUSED(params);
        return nullptr;
    }
};

const EngineDialect& dialectOf(Engine engine);

}  // namespace velstra
