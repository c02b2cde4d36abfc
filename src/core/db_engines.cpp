#include "core/db_engines.h"

#include "core/db_read.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QTimeZone>
#include <QVariant>
#include <charconv>
#include <algorithm>
#include <functional>
#include <libpq-fe.h>
#include <utility>
#include <sqlite3.h>

namespace velstra {

namespace {

const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

// getdate() for SQLite: the local date-time in the stored text form.
void sqliteGetdate(sqlite3_context* context, int, sqlite3_value**) {
    const QByteArray now =
        QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimeFormat)).toLatin1();
    sqlite3_result_text(context, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

// The statement with its named parameters (":a1") numbered as PostgreSQL writes
// them ("$1"), first appearance first; the names in that order. Quoted text is
// left alone.
QString numberedParameters(const QString& sql, QStringList* names) {
    QString out;
    out.reserve(sql.size() + 8);
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        }
        const bool starts = !quoted && c == QLatin1Char(':') && i + 1 < sql.size() &&
                            (sql.at(i + 1).isLetterOrNumber() || sql.at(i + 1) == QLatin1Char('_')) &&
                            (i == 0 || sql.at(i - 1) != QLatin1Char(':'));
        if (!starts) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() &&
               (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_'))) {
            ++end;
        }
        const QString name = sql.mid(i + 1, end - i - 1);
        qsizetype index = names->indexOf(name);
        if (index < 0) {
            names->append(name);
            index = names->size() - 1;
        }
        out += QLatin1Char('$') + QString::number(index + 1);
        i = end - 1;
    }
    return out;
}

// A bound value in PostgreSQL's text form; a null value is a null pointer.
QByteArray postgresText(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        case QMetaType::Double:
        case QMetaType::Float:
            return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QByteArray::number(v.toLongLong());
        default:
            return v.toString().toUtf8();
    }
}

// A failure of a statement sent through the pipeline, as the driver reports one.
QSqlError pipelineFailure(const QString& text, const QString& code = QString()) {
    return QSqlError(QStringLiteral("QPSQL"), text, QSqlError::StatementError, code);
}

// One statement of a pipeline: its text with named parameters, and their values.
struct PipelineStatement {
    const QString* sql;
    const QVariantMap* params;
};

// libpq's pipeline: every statement is sent, then one sync, and the replies are
// read together: one round trip for the lot. onResult (when given) sees each
// result of statement i that did not fail: a result set may come as one result
// per row and a last one without rows (the driver leaves the connection in
// single-row mode after its own forward-only reads). Returns the first failure (invalid
// when all went through); after a failure nothing later in the pipeline has run.
// With sameText (every statement has one text), the text is prepared once at the
// head of the pipeline and each run executes it: the server parses and plans it
// once, not once a run, which is most of a point look-up's cost there.
// failedAt (when given) gets the index of the statement the server refused.
QSqlError runPipeline(DbSession& dm, const std::vector<PipelineStatement>& statements,
                      const std::function<void(size_t, const PGresult*)>& onResult, bool sameText = false,
                      size_t* failedAt = nullptr) {
    const QVariant handle = dm.database().driver()->handle();
    PGconn* conn = handle.isValid() ? *static_cast<PGconn* const*>(handle.data()) : nullptr;
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        return pipelineFailure(QStringLiteral("数据库未连接"));
    }
    // The driver may not have read the end of its last reply yet.
    while (PGresult* stale = PQgetResult(conn)) {
        PQclear(stale);
    }
    if (PQenterPipelineMode(conn) != 1) {
        return pipelineFailure(QString::fromUtf8(PQerrorMessage(conn)));
    }
    size_t sent = 0;
    // Replies before the statements' own: the prepare's, when there is one.
    size_t leading = 0;
    QSqlError first;
    // The same text is numbered once for every run of it.
    const QString* numberedFor = nullptr;
    QByteArray text;
    QStringList names;
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    for (const PipelineStatement& statement : statements) {
        if (numberedFor == nullptr || *numberedFor != *statement.sql) {
            names.clear();
            text = numberedParameters(*statement.sql, &names).toUtf8();
            numberedFor = statement.sql;
        }
        if (sameText && sent == 0 && leading == 0) {
            if (PQsendPrepare(conn, "", text.constData(), static_cast<int>(names.size()), nullptr) != 1) {
                first = pipelineFailure(QString::fromUtf8(PQerrorMessage(conn)));
                break;
            }
            leading = 1;
        }
        values.clear();
        pointers.clear();
        values.reserve(names.size());
        for (const QString& name : names) {
            const QVariant v = statement.params->value(name);
            const bool null = !v.isValid() || v.isNull();
            values.push_back(null ? QByteArray() : postgresText(v));
            pointers.push_back(null ? nullptr : values.back().constData());
        }
        const int sentOne = leading ? PQsendQueryPrepared(conn, "", static_cast<int>(names.size()), pointers.data(),
                                                          nullptr, nullptr, 0)
                                    : PQsendQueryParams(conn, text.constData(), static_cast<int>(names.size()),
                                                        nullptr, pointers.data(), nullptr, nullptr, 0);
        if (sentOne != 1) {
            first = pipelineFailure(QString::fromUtf8(PQerrorMessage(conn)));
            break;
        }
        ++sent;
    }
    if (PQpipelineSync(conn) != 1) {
        const QSqlError broken = pipelineFailure(QString::fromUtf8(PQerrorMessage(conn)));
        PQexitPipelineMode(conn);
        return first.isValid() ? first : broken;
    }
    // Each statement's results end with a null; the sync's result ends the lot.
    size_t nulls = 0;
    for (;;) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            if (++nulls > sent + leading + 1 || PQstatus(conn) != CONNECTION_OK) {
                if (!first.isValid()) {
                    first = pipelineFailure(QString::fromUtf8(PQerrorMessage(conn)));
                }
                break;
            }
            continue;
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_FATAL_ERROR && !first.isValid()) {
            first = pipelineFailure(QString::fromUtf8(PQresultErrorMessage(r)).trimmed(),
                                    QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)));
            if (failedAt && nulls >= leading) {
                *failedAt = nulls - leading;
            }
        } else if (onResult && nulls >= leading && nulls < sent + leading &&
                   (status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ||
                    status == PGRES_COMMAND_OK)) {
            onResult(nulls - leading, r);
        }
        PQclear(r);
        if (status == PGRES_PIPELINE_SYNC) {
            break;
        }
    }
    PQexitPipelineMode(conn);
    return first;
}

// Whether a column of that type (its oid) holds characters: text, varchar,
// bpchar, "char" and name.
bool isCharacterType(Oid type) {
    return type == 25 || type == 1043 || type == 1042 || type == 18 || type == 19;
}

// Whether each of the columns is one of only (any case), or every one when
// only is empty.
std::vector<bool> columnsRead(const QStringList& columns, const QStringList& only) {
    std::vector<bool> read(static_cast<size_t>(columns.size()), only.isEmpty());
    for (qsizetype c = 0; c < columns.size() && !only.isEmpty(); ++c) {
        read[static_cast<size_t>(c)] = only.contains(columns.at(c), Qt::CaseInsensitive);
    }
    return read;
}

// The columns of a statement's results, named once for all its runs.
struct ResultColumns {
    QStringList names;
    QList<bool> text;
    std::vector<bool> read;
};

// Adds the columns (the first time) and the rows of a result to answer.
void addToAnswer(ReadAnswer& answer, const PGresult* r, ResultColumns& known, const QStringList& only) {
    const int columns = PQnfields(r);
    if (known.names.size() != columns) {
        known = {};
        for (int c = 0; c < columns; ++c) {
            known.names << QString::fromUtf8(PQfname(r, c));
            known.text << isCharacterType(PQftype(r, c));
        }
        known.read = columnsRead(known.names, only);
    }
    if (answer.columns.isEmpty()) {
        answer.columns = known.names;
        answer.textColumns = known.text;
    }
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            values << (!known.read[static_cast<size_t>(c)] || PQgetisnull(r, row, c)
                           ? QVariant()
                           : QVariant(QString::fromUtf8(PQgetvalue(r, row, c), PQgetlength(r, row, c))));
        }
        answer.rows.push_back(std::move(values));
    }
}

}  // namespace

sqlite3* sqliteHandle(DbSession& dm) {
    const QVariant handle = dm.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.data());
}

QSqlError EngineDialect::sendPipelined(DbSession& dm, const std::vector<DeferredWrite>& writes,
                                       bool thenCommit) const {
    // Engines without a pipeline run the writes one by one, then commit.
    std::vector<BatchAnswer> answers;
    const QSqlError error = EngineDialect::runBatch(dm, writes, &answers);
    if (error.isValid()) {
        return error;
    }
    if (thenCommit && !dm.database().commit()) {
        return dm.database().lastError();
    }
    return QSqlError();
}

QSqlError EngineDialect::lockUntilCommit(QSqlDatabase db, const QString& name) const {
    const QString sql = lockText();
    if (sql.isEmpty()) {
        return QSqlError();
    }
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        return q.lastError();
    }
    q.bindValue(QStringLiteral(":a"), name);
    return q.exec() ? QSqlError() : q.lastError();
}

QSqlError EngineDialect::runBatch(DbSession& dm, const std::vector<BatchStatement>& statements,
                                  std::vector<BatchAnswer>* answers, size_t* failedAt) const {
    for (size_t i = 0; i < statements.size(); ++i) {
        const BatchStatement& statement = statements[i];
        if (failedAt) {
            *failedAt = i;  // each failure below returns before the next statement
        }
        // While the round-trip savings are on, each text is prepared once per
        // connection, as a statement object's is: a card sale's batch is the
        // same six texts every time. A text that does not prepare is prepared
        // once more on its own, for the engine's error.
        QSqlQuery* kept = nullptr;
        if (dm.roundTripSavings()) {
            try {
                kept = dm.preparedQuery(statement.sql);
            } catch (const DbError&) {
                kept = nullptr;
            }
        }
        std::optional<QSqlQuery> own;
        if (!kept) {
            own.emplace(dm.database());
            own->setForwardOnly(true);
            if (!own->prepare(statement.sql)) {
                return own->lastError();
            }
        }
        QSqlQuery& q = kept ? *kept : *own;
        // A kept query is finished however this statement ends, so that it
        // holds no read of the database.
        const auto finished = qScopeGuard([&q] { q.finish(); });
        for (auto it = statement.params.cbegin(); it != statement.params.cend(); ++it) {
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
        }
        if (!q.exec()) {
            return q.lastError();
        }
        BatchAnswer answer;
        if (q.isSelect()) {
            const QSqlRecord record = q.record();
            for (int c = 0; c < record.count(); ++c) {
                answer.rows.columns << record.fieldName(c);
                answer.rows.textColumns << (record.field(c).metaType().id() == QMetaType::QString);
            }
            while (q.next()) {
                QVariantList values;
                for (int c = 0; c < record.count(); ++c) {
                    values << q.value(c);
                }
                answer.rows.rows.push_back(std::move(values));
            }
            if (q.lastError().isValid()) {
                return q.lastError();
            }
        } else {
            answer.affected = q.numRowsAffected();
        }
        answers->push_back(std::move(answer));
    }
    return QSqlError();
}

QSqlError EngineDialect::readPipelined(DbSession&, const QString&, const std::vector<QVariantMap>&,
                                      std::vector<ReadAnswer>*, const QStringList&) const {
    return QSqlError(QString(), QStringLiteral("此数据库不能成批发送查询"));
}

namespace {


// The failure of the SQLite library's last call on db, as a statement error.
DbError sqliteFailure(sqlite3* db) {
    return DbError(statementErrorText(
        Engine::SQLite, QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                  QString::number(sqlite3_errcode(db)))));
}

class SqliteCursor : public RowCursor {
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            // As the Qt driver names them: without quotes or a table in front.
            QString name = QString::fromUtf8(sqlite3_column_name(statement, c)).remove(QLatin1Char('"'));
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            m_record.append(QSqlField(dot < 0 ? name : name.mid(dot + 1)));
        }
    }
    ~SqliteCursor() override { sqlite3_finalize(m_statement); }

    QSqlRecord record() const override { return m_record; }

    bool next() override {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw sqliteFailure(m_db);
    }

    QVariant value(int column) const override {
        switch (sqlite3_column_type(m_statement, column)) {
            case SQLITE_NULL:
                return QVariant();
            case SQLITE_INTEGER:
                return QVariant(static_cast<qint64>(sqlite3_column_int64(m_statement, column)));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_column_double(m_statement, column));
            case SQLITE_BLOB:
                return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                  sqlite3_column_bytes(m_statement, column));
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
                return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
            }
        }
    }

    bool textBytes(int column, std::string_view* bytes) const override {
        if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT) {
            return false;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        *bytes = std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
        return true;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    QSqlRecord m_record;
};

// Binds params by name (":a1") to statement; a value the text does not use is
// left out, as the Qt driver allows. False when the library refused one.
bool bindSqlite(sqlite3_stmt* statement, const QVariantMap& params) {
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QByteArray name = ':' + it.key().toUtf8();
        const int index = sqlite3_bind_parameter_index(statement, name.constData());
        if (index == 0) {
            continue;
        }
        const QVariant& v = it.value();
        int rc = SQLITE_OK;
        switch (v.metaType().id()) {
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(statement, index, v.toDouble());
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(statement, index, v.toLongLong());
                break;
            default:
                if (v.isNull()) {
                    rc = sqlite3_bind_null(statement, index);
                } else {
                    const QByteArray value = v.toString().toUtf8();
                    rc = sqlite3_bind_text(statement, index, value.constData(), static_cast<int>(value.size()),
                                           SQLITE_TRANSIENT);
                }
        }
        if (rc != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

class SqliteDialect : public EngineDialect {
public:
    // Many runs of one read are one prepared statement, bound, stepped and
    // reset run after run: no round trips to save, but a statement prepared and
    // a record made per run is most of a point look-up's cost.
    bool readsEachTogether() const override { return true; }

    QSqlError readPipelined(DbSession& dm, const QString& sql, const std::vector<QVariantMap>& runs,
                            std::vector<ReadAnswer>* answers, const QStringList& only) const override {
        sqlite3* db = sqliteHandle(dm);
        if (!db) {
            return QSqlError(QString(), QStringLiteral("数据库未连接"), QSqlError::ConnectionError);
        }
        auto failure = [db] {
            return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                             QString::number(sqlite3_errcode(db)));
        };
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement, nullptr) !=
            SQLITE_OK) {
            return failure();
        }
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(statement, &sqlite3_finalize);
        const int columns = sqlite3_column_count(statement);
        QStringList names;
        for (int c = 0; c < columns; ++c) {
            // As the Qt driver names them: without quotes or a table in front.
            QString name = QString::fromUtf8(sqlite3_column_name(statement, c)).remove(QLatin1Char('"'));
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            names << (dot < 0 ? name : name.mid(dot + 1));
        }
        const std::vector<bool> read = columnsRead(names, only);
        // Outside a transaction each run would take and give back the file's
        // read lock (system calls that cost more than the look-up itself): the
        // runs share one read transaction instead.
        struct ReadTransaction {
            sqlite3* db;
            sqlite3_stmt* statement;
            bool own;
            ~ReadTransaction() {
                sqlite3_reset(statement);
                if (own && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
                    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
                }
            }
        } transaction{db, statement,
                      sqlite3_get_autocommit(db) != 0 &&
                          sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK};
        for (const QVariantMap& run : runs) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            if (!bindSqlite(statement, run)) {
                return failure();
            }
            ReadAnswer answer;
            answer.columns = names;
            // A column is text where the first row holds text (or nothing): a
            // number's text here may differ from the program's form of it.
            answer.textColumns = QList<bool>(columns, true);
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                QVariantList values;
                values.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    if (!read[static_cast<size_t>(c)]) {
                        values << QVariant();
                        continue;
                    }
                    const int type = sqlite3_column_type(statement, c);
                    if (answer.rows.empty() && type != SQLITE_TEXT && type != SQLITE_NULL) {
                        answer.textColumns[c] = false;
                    }
                    values << (type == SQLITE_NULL
                                   ? QVariant()
                                   : QVariant(QString::fromUtf8(
                                         reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                         sqlite3_column_bytes(statement, c))));
                }
                answer.rows.push_back(std::move(values));
            }
            if (rc != SQLITE_DONE) {
                return failure();
            }
            answers->push_back(std::move(answer));
        }
        return QSqlError();
    }

    std::unique_ptr<RowCursor> openCursor(DbSession& dm, const QString& sql,
                                          const QVariantMap& params) const override {
        sqlite3* db = sqliteHandle(dm);
        if (!db) {
            return nullptr;
        }
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement, nullptr) !=
            SQLITE_OK) {
            throw sqliteFailure(db);
        }
        auto cursor = std::make_unique<SqliteCursor>(db, statement);
        if (!bindSqlite(statement, params)) {
            throw sqliteFailure(db);
        }
        return cursor;
    }

    QSqlDatabase addConnection(const QString& name, const ConnectionSettings& s) const override {
        // The program never creates a database: a missing file is a wrong configuration.
        const QFileInfo file(s.databaseName);
        if (!s.databaseName.isEmpty() && file.isDir()) {
            throw DbError(QStringLiteral("数据库文件名（DataBaseName）指向的是一个文件夹，不是数据库文件：") +
                          s.databaseName);
        }
        if (s.databaseName.isEmpty() || !file.isFile()) {
            throw DbError(QStringLiteral("数据库文件不存在：") + s.databaseName);
        }
        // SQLite counts every allocation of every connection under one
        // process-wide lock; two sessions reading at once (the books check)
        // then spend their time waiting on each other. The program reads no
        // such counts. Set before the library starts, with the first
        // connection; later it is refused and changes nothing.
        static const bool withoutMemoryCounts = [] {
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
            return true;
        }();
        Q_UNUSED(withoutMemoryCounts);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(s.databaseName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.lockTimeoutMs));
        return db;
    }

    void setUpSession(DbSession& dm, const ConnectionSettings&) const override {
        if (sqlite3* raw = sqliteHandle(dm)) {
            sqlite3_create_function(raw, "getdate", 0, SQLITE_UTF8, nullptr, &sqliteGetdate,
                                    nullptr, nullptr);
        }
    }

    // The driver's own BEGIN is deferred: two sessions that read and then write
    // would fail at once instead of waiting for each other. Every transaction
    // of the program writes, so it starts as the database's writer.
    QSqlError beginTransaction(QSqlDatabase db) const override {
        QSqlQuery begin(db);
        return begin.exec(QStringLiteral("begin immediate")) ? QSqlError() : begin.lastError();
    }

    // The transaction holds the database's write lock from its start.
    QString lockText() const override { return QString(); }

    bool isLockTimeout(const QSqlError& e) const override {
        const QString code = e.nativeErrorCode();
        return code == QLatin1String("5") || code == QLatin1String("6") ||
               e.databaseText().contains(QLatin1String("database is locked"));
    }
};

PGconn* postgresHandle(DbSession& dm) {
    const QVariant handle = dm.database().driver()->handle();
    return handle.isValid() ? *static_cast<PGconn* const*>(handle.data()) : nullptr;
}

// Rows in libpq's single-row mode: each row is its own small result, read as
// next() asks for it.
class PostgresCursor : public RowCursor {
public:
    // Sends the statement; throws DbError when it cannot go or fails at once.
    PostgresCursor(PGconn* conn, const QString& sql, const QVariantMap& params) : m_conn(conn) {
        QStringList names;
        const QByteArray text = numberedParameters(sql, &names).toUtf8();
        QList<QByteArray> values;
        std::vector<const char*> pointers;
        for (const QString& name : names) {
            const QVariant v = params.value(name);
            values.append(v.isNull() ? QByteArray() : postgresText(v));
            pointers.push_back(v.isNull() ? nullptr : values.constLast().constData());
        }
        // The driver may not have read the end of its last reply yet.
        while (PGresult* stale = PQgetResult(conn)) {
            PQclear(stale);
        }
        if (PQsendQueryParams(conn, text.constData(), static_cast<int>(pointers.size()), nullptr,
                              pointers.data(), nullptr, nullptr, 0) != 1) {
            throw DbError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        }
        m_running = true;
        PQsetSingleRowMode(conn);
        // The first reply names the columns, whether or not it holds a row.
        m_pending = fetch();
        const int columns = PQnfields(m_pending);
        for (int c = 0; c < columns; ++c) {
            m_record.append(QSqlField(QString::fromUtf8(PQfname(m_pending, c))));
            m_types.push_back(PQftype(m_pending, c));
        }
    }

    ~PostgresCursor() override {
        PQclear(m_row);
        PQclear(m_pending);
        if (m_running) {
            // Left before the end (the operator cancelled): the server stops
            // sending, and what it sent already is read and dropped.
            if (PGcancel* cancel = PQgetCancel(m_conn)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
            while (PGresult* r = PQgetResult(m_conn)) {
                PQclear(r);
            }
        }
    }

    QSqlRecord record() const override { return m_record; }

    bool next() override {
        PQclear(m_row);
        m_row = nullptr;
        PGresult* r = m_pending ? std::exchange(m_pending, nullptr) : (m_running ? fetch() : nullptr);
        if (r && PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            m_row = r;
            return true;
        }
        PQclear(r);  // the closing, empty reply
        finish();
        return false;
    }

    QVariant value(int column) const override {
        if (!m_row || PQgetisnull(m_row, 0, column)) {
            return QVariant();
        }
        const char* text = PQgetvalue(m_row, 0, column);
        const int length = PQgetlength(m_row, 0, column);
        switch (m_types[static_cast<size_t>(column)]) {
            case 16:  // bool
                return QVariant(text[0] == 't');
            case 20:  // int8
            case 21:  // int2
            case 23:  // int4
            case 26:  // oid
                return QVariant(number<qint64>(text, length));
            case 700:   // float4
            case 701:   // float8
            case 1700:  // numeric
                return QVariant(number<double>(text, length));
            case 1114:  // timestamp
            case 1184:  // timestamptz
                return storedDateTimeText(text, length);
            default:
                return QString::fromUtf8(text, length);
        }
    }

    bool textBytes(int column, std::string_view* bytes) const override {
        if (!m_row || PQgetisnull(m_row, 0, column)) {
            return false;
        }
        const int length = PQgetlength(m_row, 0, column);
        switch (m_types[static_cast<size_t>(column)]) {
            case 16:
            case 20:
            case 21:
            case 23:
            case 26:
            case 700:
            case 701:
            case 1700:
            case 1184:
                return false;
            case 1114:
                // A time to the second, or with up to three digits of fraction.
                if (length != 19 && (length < 21 || length > 23)) {
                    return false;
                }
                break;
            default:
                break;
        }
        *bytes = std::string_view(PQgetvalue(m_row, 0, column), static_cast<size_t>(length));
        return true;
    }

private:
    // The next reply; throws DbError for a failed one, after reading the rest.
    PGresult* fetch() {
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            m_running = false;
            throw DbError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            return r;
        }
        QString text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        const QString code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        finish();
        if (text.isEmpty()) {
            text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        }
        throw DbError(statementErrorText(
            Engine::PostgreSQL, QSqlError(QStringLiteral("QPSQL"), text, QSqlError::StatementError, code)));
    }

    // Reads what is left of the reply: the connection is free again.
    void finish() {
        if (!m_running) {
            return;
        }
        while (PGresult* r = PQgetResult(m_conn)) {
            PQclear(r);
        }
        m_running = false;
    }

    // A number in the server's text form, whatever the process's locale says.
    template <typename T>
    static T number(const char* text, int length) {
        T value{};
        std::from_chars(text, text + length, value);
        return value;
    }

    // A timestamp as the program stores and reads date-times everywhere:
    // "yyyy-MM-dd HH:mm:ss.zzz" (the server leaves out zero milliseconds).
    static QVariant storedDateTimeText(const char* text, int length) {
        QString s = QString::fromLatin1(text, length);
        if (length == 19) {
            s += QLatin1String(".000");
        } else if (length > 20 && length < 23 && text[19] == '.') {
            s += QString(23 - length, QLatin1Char('0'));
        }
        return s;
    }

    PGconn* m_conn;
    PGresult* m_pending = nullptr;  // the first reply, read while opening
    PGresult* m_row = nullptr;
    bool m_running = false;  // replies still to be read
    QSqlRecord m_record;
    std::vector<Oid> m_types;
};

class PostgresDialect : public EngineDialect {
public:
    std::unique_ptr<RowCursor> openCursor(DbSession& dm, const QString& sql,
                                          const QVariantMap& params) const override {
        PGconn* conn = postgresHandle(dm);
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            return nullptr;  // the driver's path, which opens a lost connection again
        }
        return std::make_unique<PostgresCursor>(conn, sql, params);
    }

    QSqlDatabase addConnection(const QString& name, const ConnectionSettings& s) const override {
        const QString options = postgresConnectOptions(s);  // may refuse a value
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The driver quotes host, database, user and password itself; several
        // servers go in the options, in libpq's own list form.
        if (!severalPostgresServers(s)) {
            db.setHostName(s.dataSource);
            if (!s.port.trimmed().isEmpty()) {
                db.setPort(s.port.trimmed().toInt());
            }
        }
        db.setDatabaseName(s.databaseName);
        db.setUserName(s.userId);
        db.setPassword(s.password);
        db.setConnectOptions(options);
        return db;
    }

    // The time zone, the date style and the lock time-out go with the
    // connection request (postgresConnectOptions): nothing is left to send.
    void setUpSession(DbSession&, const ConnectionSettings&) const override {}

    QString tlsRefusal(const QString& text) const override {
        // libpq's own words for each refusal, and what the operator should check.
        static const std::pair<const char*, const char*> reasons[] = {
            // OpenSSL says why the verification failed after its general words.
            {"certificate has expired",
             "加密连接被拒绝：数据库服务器的证书已过期，请让管理员更新服务器证书。"},
            {"certificate is not yet valid",
             "加密连接被拒绝：数据库服务器的证书尚未生效，请检查本机和服务器的时间。"},
            {"certificate verify failed",
             "加密连接被拒绝：数据库服务器的证书不是由配置的CA证书（SSLRootCert）签发的，无法验证服务器身份。"},
            {"does not match host name",
             "加密连接被拒绝：数据库服务器证书上的主机名与配置的服务器名（DataSource）不符。"},
            {"root certificate file",
             "加密连接失败：找不到或读不出CA证书文件（SSLRootCert），无法验证数据库服务器。"},
            {"server does not support SSL",
             "加密连接失败：数据库服务器不支持加密连接（SSL），而配置（SSLMode）要求加密。"},
            {"certificate file", "加密连接失败：客户端证书文件（SSLCert）无法使用。"},
            {"private key file", "加密连接失败：客户端私钥文件（SSLKey）无法使用。"},
            {"SSL error", "加密连接失败：与数据库服务器协商加密时出错。"},
        };
        for (const auto& [needle, reason] : reasons) {
            if (text.contains(QLatin1String(needle), Qt::CaseInsensitive)) {
                return QString::fromUtf8(reason);
            }
        }
        return QString();
    }

    bool hasPipeline() const override { return true; }

    QSqlError sendPipelined(DbSession& dm, const std::vector<DeferredWrite>& writes,
                            bool thenCommit) const override {
        static const QString commit = QStringLiteral("commit");
        static const QVariantMap none;
        std::vector<PipelineStatement> statements;
        statements.reserve(writes.size() + 1);
        for (const DeferredWrite& w : writes) {
            statements.push_back({&w.sql, &w.params});
        }
        if (thenCommit) {
            statements.push_back({&commit, &none});
        }
        return runPipeline(dm, statements, {});
    }

    QSqlError runBatch(DbSession& dm, const std::vector<BatchStatement>& batch,
                       std::vector<BatchAnswer>* answers, size_t* failedAt = nullptr) const override {
        std::vector<PipelineStatement> statements;
        statements.reserve(batch.size());
        for (const BatchStatement& b : batch) {
            statements.push_back({&b.sql, &b.params});
        }
        answers->assign(batch.size(), BatchAnswer());
        std::vector<ResultColumns> known(batch.size());
        const QSqlError error = runPipeline(dm, statements, [&](size_t i, const PGresult* r) {
            BatchAnswer& answer = (*answers)[i];
            if (PQresultStatus(r) == PGRES_COMMAND_OK) {
                const char* count = PQcmdTuples(const_cast<PGresult*>(r));
                answer.affected = count && *count ? QByteArray(count).toLongLong() : -1;
            } else {
                addToAnswer(answer.rows, r, known[i], {});
            }
        }, false, failedAt);
        if (error.isValid() && failedAt && *failedAt < answers->size()) {
            answers->resize(*failedAt);  // the statements from the failed one on gave nothing
        }
        return error;
    }

    void takeInIdleMessages(DbSession& dm) const override {
        PGconn* conn = dm.isOpen() ? postgresHandle(dm) : nullptr;
        // A notice and then the end of the stream come in two reads.
        for (int read = 0; conn && read < 2 && PQstatus(conn) == CONNECTION_OK; ++read) {
            if (PQconsumeInput(conn) != 1) {
                break;
            }
        }
    }

    QSqlError readPipelined(DbSession& dm, const QString& sql, const std::vector<QVariantMap>& runs,
                            std::vector<ReadAnswer>* answers, const QStringList& only) const override {
        ResultColumns known;
        std::vector<PipelineStatement> statements;
        statements.reserve(runs.size());
        for (const QVariantMap& values : runs) {
            statements.push_back({&sql, &values});
        }
        answers->assign(runs.size(), ReadAnswer());
        std::vector<bool> answered(runs.size(), false);
        const QSqlError error = runPipeline(dm, statements, [&](size_t i, const PGresult* r) {
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) {
                addToAnswer((*answers)[i], r, known, only);
                answered[i] = answered[i] || status == PGRES_TUPLES_OK;
            }
        }, true);
        if (error.isValid()) {
            return error;
        }
        if (std::find(answered.begin(), answered.end(), false) != answered.end()) {
            return pipelineFailure(QStringLiteral("查询没有返回结果：") + sql);
        }
        return QSqlError();
    }

    QString lockText() const override {
        return QStringLiteral("select pg_advisory_xact_lock(hashtext(:a))");
    }

    bool isLockTimeout(const QSqlError& e) const override {
        return e.nativeErrorCode() == QLatin1String("55P03") ||
               e.databaseText().contains(QLatin1String("lock timeout"));
    }

    void nameSession(QSqlDatabase& db, const QString& name) const override {
        db.setConnectOptions(db.connectOptions() + QStringLiteral(";application_name=") + name);
    }

    qint64 sessionId(DbSession& dm) const override {
        PGconn* conn = dm.isOpen() ? postgresHandle(dm) : nullptr;
        return conn ? PQbackendPID(conn) : 0;
    }

    bool endSession(DbSession& dm, qint64 id, int waitMs) const override {
        if (id == 0) {
            return true;
        }
        QElapsedTimer waited;
        waited.start();
        QSqlQuery q(dm.database());
        // The old session is this connection's number on a server where a
        // session of that number bears this connection's name: after a
        // failover the number may belong to another workstation's session on
        // the server reached now, and that one is left alone.
        static const QString oldSession = QStringLiteral(
            " from pg_stat_activity where pid=:a and pid<>pg_backend_pid() "
            "and application_name=current_setting('application_name')");
        auto gone = [&] {
            q.prepare(QStringLiteral("select count(*)") + oldSession);
            q.bindValue(QStringLiteral(":a"), id);
            const bool ended = q.exec() && q.next() && q.value(0).toLongLong() == 0;
            q.finish();
            return ended;
        };
        // A session whose client went away reads what was sent (the commit
        // among it), finds the end of the stream and ends by itself: it is
        // given a moment to. Only one that still waits on a link that died
        // without a word is ended from here; whatever it had not committed is
        // rolled back, a commit it made stays.
        const int grace = std::min(2000, waitMs / 2);
        bool terminated = false;
        for (;;) {
            if (gone()) {
                return true;
            }
            if (!terminated && waited.elapsed() >= grace) {
                q.prepare(QStringLiteral("select pg_terminate_backend(pid)") + oldSession);
                q.bindValue(QStringLiteral(":a"), id);
                q.exec();
                q.finish();
                terminated = true;
                continue;
            }
            if (waited.elapsed() >= waitMs) {
                return false;
            }
            QThread::msleep(50);
        }
    }

    bool connectionLost(DbSession& dm) const override {
        if (!dm.isOpen()) {
            return true;
        }
        PGconn* conn = postgresHandle(dm);
        return !conn || PQstatus(conn) == CONNECTION_BAD;
    }

    void beginConsistentRead(DbSession& dm) const override {
        dm.beginTransaction();
        try {
            dm.execDirect(
                QStringLiteral("set transaction isolation level repeatable read, read only"));
        } catch (...) {
            dm.rollback();
            throw;
        }
    }
};

class SqlServerDialect : public EngineDialect {
public:
    QSqlDatabase addConnection(const QString& name, const ConnectionSettings& s) const override {
        const QString unpassable = odbcUnpassableField(s);
        if (!unpassable.isEmpty()) {
            throw DbError(QStringLiteral("“%1”中的“};”无法传给SQL Server驱动程序（FreeTDS），请修改。")
                              .arg(unpassable));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(odbcConnectionString(s));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
        return db;
    }

    void setUpSession(DbSession& dm, const ConnectionSettings& s) const override {
        dm.execDirect(QStringLiteral("SET LOCK_TIMEOUT %1").arg(s.lockTimeoutMs));
    }

    // An application lock; its own time-out follows the session's LOCK_TIMEOUT.
    QString lockText() const override {
        return QStringLiteral("declare @r int; exec @r = sp_getapplock @Resource=:a, "
                              "@LockMode='Exclusive', @LockOwner='Transaction'; "
                              "if @r < 0 raiserror('Lock request time out', 16, 1)");
    }

    bool isLockTimeout(const QSqlError& e) const override {
        return e.nativeErrorCode().contains(QLatin1String("1222")) ||
               e.databaseText().contains(QLatin1String("Lock request time out"));
    }

    // Snapshot isolation reads without taking locks that would hold the tills
    // up; a database that does not allow it gets a serializable read instead,
    // which is consistent as well but makes writers wait until it ends.
    void beginConsistentRead(DbSession& dm) const override {
        const QVariant state = selectValue(
            dm, QStringLiteral("select snapshot_isolation_state from sys.databases "
                               "where name = db_name()"));
        dm.execDirect(state.toInt() == 1
                          ? QStringLiteral("set transaction isolation level snapshot")
                          : QStringLiteral("set transaction isolation level serializable"));
        dm.beginTransaction();
    }

    void endConsistentRead(DbSession& dm) const override {
        dm.rollback();
        try {
            dm.execDirect(QStringLiteral("set transaction isolation level read committed"));
        } catch (const DbError&) {
            // The connection is going away; the level goes with it.
        }
    }
};

}  // namespace

const EngineDialect& dialectOf(Engine engine) {
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    static const SqlServerDialect sqlServer;
    switch (engine) {
        case Engine::SQLite:
            return sqlite;
        case Engine::PostgreSQL:
            return postgres;
        case Engine::SqlServer:
            break;
    }
    return sqlServer;
}

}  // namespace velstra
