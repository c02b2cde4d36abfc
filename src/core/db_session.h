#pragma once
// The database session: one connection shared by every screen and its three
// reusable statements (primary, secondary, lookup). A failing statement
// throws DbError carrying the engine's own text.

#include "core/money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velstra {

enum class Engine { SQLite, PostgreSQL, SqlServer };

QString engineName(Engine engine);
// The value of the Driver key: "sqlite", "postgresql" or "sqlserver"; an absent
// key is an existing installation's file and means SQL Server.
bool engineFromDriverKey(const QString& driver, Engine* engine);

struct ConnectionSettings {
    Engine engine = Engine::SqlServer;
    QString dataSource;    // host (SQLite: unused)
    QString port;
    QString databaseName;  // SQLite: path of the database file
    QString userId;
    QString password;
    // How long a statement waits for a lock another session holds before it fails.
    int lockTimeoutMs = 10000;
    // PostgreSQL encryption, as libpq names it: the mode (disable, allow, prefer,
    // require, verify-ca, verify-full; empty: prefer), the CA certificate that
    // signed the server's, and an optional client certificate and its key.
    QString sslMode;
    QString sslRootCert;
    QString sslCert;
    QString sslKey;
    // Which of several servers a session goes to, as libpq's
    // target_session_attrs: empty means read-write (a till writes); reports
    // that may read from a standby ask for prefer-standby.
    QString targetSessionAttrs;
};

// A value quoted for a libpq connection string: in single quotes, with "\" and
// "'" escaped by a backslash, so that nothing in it can start another option.
QString libpqQuote(const QString& value);
// A primary and its standbys named together: DataSource=hq1,hq2 with
// port=5432,5433 (or one port for all).
bool severalPostgresServers(const ConnectionSettings& s);
// The options the PostgreSQL driver gets beside host, port, database, user and
// password: the connect time-out and the encryption keys, each value quoted.
// For several servers also the hosts, the ports and that the session must take
// writes (libpq tries them in order).
// Throws DbError naming the key whose value the driver cannot carry unaltered
// (Qt turns ";" into a blank; NUL ends the text) or an unknown mode.
QString postgresConnectOptions(const ConnectionSettings& s);

// ODBC connection string for SQL Server through FreeTDS, every value braced so
// that ";" and "=" inside a value stay part of it.
QString odbcConnectionString(const ConnectionSettings& s);
QString odbcQuote(const QString& value);
// The caption of the first connection field whose value FreeTDS cannot receive
// exactly as typed, or the empty text when each can be passed.
QString odbcUnpassableField(const ConnectionSettings& s);

// The engine's own text of a failed statement or connection.
QString errorText(const QSqlError& error);
// The same as the operator reads it: a lock wait that ran out is said in words.
QString statementErrorText(Engine engine, const QSqlError& error);

// Why a connection could not be made, in Chinese, with what to check, and the
// engine's own text after it in brackets. A text that is Chinese already (the
// program's own refusal of a setting) comes back as it is.
QString connectionFailureText(const QString& engineText);

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The connection broke after a commit was sent and before its answer came: the
// transaction may or may not have taken effect. The action looks up its own
// rows to find out (confirmCommit).
class CommitOutcomeUnknown : public DbError {
public:
    using DbError::DbError;
};

// The connection was refused by the encryption layer (the server's certificate,
// the CA file, the client certificate): the text says why in words.
class TlsError : public DbError {
public:
    using DbError::DbError;
};

class DbSession;
class RowCursor;

// A write held back to go to the server together with others in one round trip.
struct DeferredWrite {
    QString sql;
    QVariantMap params;  // by name, without the colon
};

// What one run of a read statement answered, as the server sent it: the column
// names and every row's values, each the server's text of it (null when null).
// textColumns tells which columns hold characters: only those read exactly as
// a statement object reads them.
struct ReadAnswer {
    QStringList columns;
    QList<bool> textColumns;
    std::vector<QVariantList> rows;

    // The first row's value of that column (any case); null when there is no
    // row. Throws DbError when the answer has no such column.
    QVariant first(const QString& column) const;
};

// One statement of a batch (DbSession::runBatch): its text and its values by
// name, without the colon, as a write held back holds them.
using BatchStatement = DeferredWrite;

// What one statement of a batch answered: the rows of a read, and the rows a
// write changed (-1 when the engine does not say).
struct BatchAnswer {
    ReadAnswer rows;
    qint64 affected = -1;
};

// One statement object: set the SQL, bind named parameters with typed values,
// open (result set) or execute, read the current row's columns by name. Opening
// reads every row at once and finishes the statement on the server, so that no
// read lock or read transaction stays behind while a screen waits.
class Statement {
public:
    explicit Statement(DbSession* dm);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    DbSession& session() const { return *m_dm; }

    void close();
    // Closes the object and sets one statement.
    Statement& setSql(const QString& sql);
    const QString& sql() const { return m_sql; }

    Statement& bindText(const QString& name, const QString& value);
    Statement& bindFloat(const QString& name, double value);
    // An amount, as the double nearest its exact value.
    Statement& bindMoney(const QString& name, Money value) { return bindFloat(name, value.toStored()); }
    Statement& bindInt(const QString& name, qint64 value);
    Statement& bindBool(const QString& name, bool value);
    Statement& bindDateTime(const QString& name, const QDateTime& value);
    // Every value of a batch statement's (BatchStatement::params), as it is.
    Statement& bindValues(const QVariantMap& values);

    // Runs a statement with a result set and stands on its first row.
    void open();
    // The same, but the rows come from the server as next() moves on instead of
    // all at once, so a long result read straight through (a report) never sits
    // in memory whole. Until the last row is passed or close() is called the
    // result occupies the connection: any other statement of the session fails
    // with DbError rather than cut this read short.
    void openStreaming();
    // Runs a statement without a result set; returns the rows affected (-1 unknown).
    // Inside a transaction on PostgreSQL a single-row "insert ... values" is held
    // back and sent with the session's next statement or the commit, in one round
    // trip with them; it reports its one row, and a failure of it is thrown there
    // (the transaction then writes nothing).
    int exec();
    // Runs a statement without a result set whose row count is not needed; held
    // back like an insert inside a transaction on PostgreSQL, else run at once.
    void execDeferred();
    // Runs a statement with a result set, closes it, and tells whether it had a row.
    bool exists();

    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_empty; }
    void next();

    bool isNull(const QString& column) const;
    // Column text as the program shows it: date-times in the program's form.
    QString text(const QString& column) const;
    double real(const QString& column) const;
    // An amount column, to the nearest ten-thousandth of a yuan (null reads as 0).
    Money money(const QString& column) const { return Money::fromStored(real(column)); }
    qint64 integer(const QString& column) const;
    bool boolean(const QString& column) const;
    QDateTime dateTime(const QString& column) const;
    QVariant value(const QString& column) const;

    // Reading many rows: the position of a column in the result, found once, and
    // the current row's value at that position, read like the by-name forms.
    int indexOf(const QString& column) const;
    QString text(int index) const;
    // text(index) as UTF-8: the engine's own bytes where a streamed row holds
    // them (no conversion), else made in buffer. Valid until next() or the
    // buffer's next use.
    std::string_view textBytes(int index, std::string& buffer) const;
    double real(int index) const;
    Money money(int index) const { return Money::fromStored(real(index)); }
    qint64 integer(int index) const;
    QVariant value(int index) const;

private:
    friend class DbSession;
    enum class Repeat { No, Yes };
    void prepareAndRun(Repeat repeat);
    void runOnce();
    // Notes which columns hold date-times, from the result's record.
    void readRecord(const QSqlRecord& record);
    // Streaming: moves to the server's next row, or ends the read at the last.
    void fetchStreamed();
    // Hands the prepared query back to the session, finished.
    void releaseQuery();
    int columnIndex(const QString& column) const;

    DbSession* m_dm;
    QString m_sql;
    QSqlQuery* m_query = nullptr;  // the session's prepared query, or m_ownQuery
    std::unique_ptr<QSqlQuery> m_ownQuery;
    QVariantMap m_params;
    QSqlRecord m_record;
    QList<bool> m_dateColumns;  // which columns of the result hold date-times
    bool m_storedFormShown = false;  // a stored date-time's text is its first 19 characters
    std::vector<QVariantList> m_rows;
    size_t m_row = 0;
    bool m_streaming = false;  // rows are read from m_cursor or m_query, not m_rows
    std::unique_ptr<RowCursor> m_cursor;  // the engine's own reading of a streamed result
    bool m_eof = true;
    bool m_empty = true;
};

class DbSession {
public:
    explicit DbSession(QString connectionName = QStringLiteral("velstra"));
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    // Opens the connection; throws DbError with the driver's text on failure.
    void open(const ConnectionSettings& settings);
    // What the session was opened with (a second session to the same database).
    const ConnectionSettings& settings() const { return m_settings; }
    void close();
    bool isOpen() const;
    Engine engine() const { return m_engine; }
    QSqlDatabase database() const;
    const QString& connectionName() const { return m_connectionName; }

    // Runs a statement text as it stands, without preparing it (schema work).
    void execDirect(const QString& sql);

    // Throws DbError when the database lacks the system's tables (the sys table
    // cannot be read): a file that is no database, an empty or a cut-short one.
    void checkSchema();

    // Outside a transaction, when the connection has been lost (the server
    // restarted), opens it again once with the same settings. True when it did.
    bool reconnectIfLost();
    // Whether the connection to the server is gone.
    bool connectionLost() const;
    // The server's number for the session of the connection opened last (0
    // where the engine has none); it stays known after the connection is lost.
    qint64 sessionId() const { return m_sessionId; }

    // Inside a transaction on an engine that can send several statements in one
    // round trip: holds a write back until the next statement or the commit.
    bool defersWrites() const;
    void deferWrite(DeferredWrite write);
    // Sends the writes held back (nothing when there are none); throws DbError
    // with the first failure's text.
    void sendDeferredWrites();

    // Whether readEach sends many runs of a read at once: in one round trip on
    // an engine with a pipeline, as one prepared statement on SQLite; while the
    // round-trip savings are on.
    bool pipelinesReads() const;
    // Runs the read statement once with each set of values (by name, without the
    // colon), kReadsPerRoundTrip runs to a round trip, and gives the answers in
    // the same order. Throws DbError with the first failure's text; a connection
    // lost outside a transaction is opened again and the reads sent once more.
    std::vector<ReadAnswer> readEach(const QString& sql, const std::vector<QVariantMap>& runs);
    // The same, each answer handed to onAnswer (the run's index, the answer) as
    // its round trip comes back and dropped afterwards: a read of a hundred
    // thousand keys never holds a hundred thousand answers.
    // Only the columns named in only are read into values (all when empty).
    void readEach(const QString& sql, const std::vector<QVariantMap>& runs,
                  const std::function<void(size_t, ReadAnswer&)>& onAnswer, const QStringList& only = {});
    // A batch is sent whole before its answers are read: kept small enough that
    // what it sends and what comes back fit in the sockets' buffers, so that
    // neither side waits on the other.
    static constexpr size_t kReadsPerRoundTrip = 100;

    // Most statements run on primary. secondary runs beside it: a ledger row
    // written, or a look-up made, while primary still holds its rows. lookup
    // answers item names beside the other two while a list is read.
    Statement primary{this};
    Statement secondary{this};
    Statement lookup{this};

    // Runs the statements in order, after the writes held back, and gives every
    // answer: in one round trip on an engine with a pipeline while the savings
    // are on, one statement after another elsewhere. A write's answer says how
    // many rows it changed, so a later statement's outcome may be judged from
    // it. Throws DbError with the first failure; the statements after it have
    // not run, and a transaction is then only to be rolled back. Outside a
    // transaction a connection found lost is opened again and the batch sent
    // once more (it must then hold reads only).
    std::vector<BatchAnswer> runBatch(const std::vector<BatchStatement>& statements);
    // The transaction's last batch: the writes held back (the BEGIN among
    // them), the statements and COMMIT, in one round trip on an engine with a
    // pipeline while the savings are on (else one after another, then the
    // commit). Outside a nested transaction only. The transaction is over
    // afterwards whatever happened: committed; or, when a statement failed,
    // rolled back (one round trip more), nothing after it run, and failedAt
    // says which it was (the number of statements: the commit; error what
    // the server said) while answers holds those before it. Throws CommitOutcomeUnknown when the connection broke
    // on the way (the commit may have been carried out), DbError when a write
    // held back failed.
    struct FinalBatch {
        std::vector<BatchAnswer> answers;
        std::optional<size_t> failedAt;
        QString error;
    };
    FinalBatch runBatchAndCommit(const std::vector<BatchStatement>& statements);
    // The statement that takes the lock called name until the transaction
    // ends, as lockUntilCommit takes it, to go in a batch; nothing where the
    // transaction holds the database's write lock already (SQLite).
    std::optional<BatchStatement> lockStatement(const QString& name) const;

    // How a transaction starts: with a statement of its own now, or (on an
    // engine with a pipeline, while the savings are on) held back and sent
    // ahead of the transaction's first statement, in the same round trip.
    enum class Begin { Now, WithFirstStatement };
    // SQLite starts every transaction as the database's writer (BEGIN IMMEDIATE).
    void beginTransaction(Begin how = Begin::Now);
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // The query of this connection prepared for that text: made on first use and
    // reused while the connection lasts, so that PostgreSQL parses a statement
    // once per connection and each run costs one round trip, not three (prepare,
    // execute, deallocate). The least recently used one goes beyond a bound.
    QSqlQuery* preparedQuery(const QString& sql);
    static constexpr size_t kMaxPreparedQueries = 256;
    // Off: every run prepares its statement anew and drops it after, and no write
    // is held back (what the round-trip benchmark compares against). On by default.
    void setRoundTripSavings(bool on);
    bool roundTripSavings() const { return m_roundTripSavings; }
    // Inside a transaction: takes the lock called name, held until the
    // transaction ends, so that workstations taking the same lock run one after
    // another (PostgreSQL advisory lock, SQL Server application lock; on SQLite
    // the transaction already holds the database's write lock). Waits at most
    // the lock time-out, then throws DbError.
    void lockUntilCommit(const QString& name);

    // Throws DbError while a statement other than self streams its rows.
    void checkNoStreamingRead(const Statement* self = nullptr) const;

    // Canonical text of a date-time as it is bound and stored.
    static QString dateTimeParameter(const QDateTime& t);
    static QDateTime parseDateTime(const QVariant& v);

private:
    friend class Statement;
    void connect(const ConnectionSettings& settings);
    // Closes and removes the Qt connection and forgets the prepared queries.
    void dropConnection();

    struct PreparedQuery {
        std::unique_ptr<QSqlQuery> query;
        quint64 lastUse = 0;
    };
    std::map<QString, PreparedQuery> m_prepared;
    std::vector<DeferredWrite> m_deferred;
    quint64 m_preparedUses = 0;
    bool m_roundTripSavings = true;

    QString m_connectionName;
    Engine m_engine = Engine::SqlServer;
    ConnectionSettings m_settings;
    bool m_opened = false;  // open() succeeded and close() has not been called since
    int m_transactionDepth = 0;
    // BEGIN waits in m_deferred to go with the first statement: nothing of the
    // transaction has reached the server yet.
    bool m_beginHeldBack = false;
    qint64 m_sessionId = 0;
    // The name the server shows for this object's sessions, the same on every
    // reconnection and unlike any other workstation's (nameSession).
    QString m_sessionName;
    const Statement* m_streamingRead = nullptr;  // the statement whose rows are still coming
};

// After a commit whose answer never came (CommitOutcomeUnknown): opens the
// connection again, trying for up to waitMs, and asks recorded() (a read of the
// action's own rows) whether the commit took effect. Nothing when no connection
// could be made in that time.
std::optional<bool> confirmCommit(DbSession& dm, const std::function<bool()>& recorded,
                                  int waitMs = 5000);

// Commits the transaction. When the commit's answer never came, looks the
// action's own rows up after reconnecting (recorded()): returns when they are
// there; throws DbError saying the action was not recorded when they are not,
// and CommitOutcomeUnknown saying it could not be found out (what names the
// action, howToCheck says where to look) when no connection could be made.
class Transaction;
void commitAndConfirm(Transaction& tx, DbSession& dm, const std::function<bool()>& recorded,
                      const QString& what, const QString& howToCheck);

// A whole transaction in one batch (DbSession::runBatchAndCommit), begun
// here (outside any transaction; its BEGIN goes with the batch). Returns what
// the batch answered. When the answer never came, recorded() looks the
// action's own rows up after reconnecting and ending the old session: when
// they are there nothing is returned (the action is in the books); when they
// are not, nothing of the batch can arrive any more and it is sent once more
// on the new connection; a second loss throws DbError saying the action was
// not recorded. Throws CommitOutcomeUnknown saying it could not be found out
// (what names the action, howToCheck says where to look) when no connection
// could be made.
std::optional<DbSession::FinalBatch> runWholeTransaction(DbSession& dm, const std::vector<BatchStatement>& batch,
                                                         const std::function<bool()>& recorded,
                                                         const QString& what, const QString& howToCheck);

// What the operator is told after a commit whose answer never came: that the
// action was not recorded (and may be repeated), or that it could not be found
// out (and must not be repeated blindly). what names the action ("本次消费").
QString notRecordedAfterLostLinkText(const QString& what);
QString unconfirmedAfterLostLinkText(const QString& what, const QString& howToCheck);

// Rolls the transaction back unless commit() was called.
class Transaction {
public:
    explicit Transaction(DbSession& dm, DbSession::Begin how = DbSession::Begin::Now);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    DbSession& m_dm;
    bool m_done = false;
};

}  // namespace velstra
