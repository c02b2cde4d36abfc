/*
 * Wraps a named Qt SQL connection for the three supported engines and runs statements on it. Tf_dm
 * owns the connection: open stores the settings, connect asks the engine's dialect to add the
 * connection and set up the session, and a depth counter lets nested Transaction guards share one
 * database transaction. Statement holds SQL and named parameters and runs them through its Tf_dm.
 * For a read it copies every row into memory before any value is read, so callers step through
 * m_rows with next and read typed values that turn nulls into empty text or zero. Failures are
 * raised as DbError carrying the engine's text.
 */
#include "app/db_session.h"

#include "app/db_engines.h"
#include "app/helpers.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace velstra {

// Prefers the driver's database text, then Qt's general text, then a fixed message, so the text
// returned is never empty.
QString errorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) {
        text = error.text().trimmed();
    }
    if (text.isEmpty()) {
        text = QStringLiteral("数据库操作失败");
    }
    return text;
}

namespace {

// The form in which date-time parameters are bound and the first form parseDateTime tries; its 23
// characters are what Statement::text checks for.
const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

// The error of a statement as the operator reads it: a lock wait that ran out is
// said in words, with the engine's own text after it.
QString statementErrorText(Engine engine, const QSqlError& error) {
    const QString text = errorText(error);
    if (dialectOf(engine).isLockTimeout(error)) {
        return QStringLiteral("数据库正被其他工作站占用，等待超时，本次操作没有完成，请稍后再试。（") +
               text + QStringLiteral("）");
    }
    return text;
}

}  // namespace

QString engineName(Engine engine) {
    switch (engine) {
        case Engine::SQLite:
            return QStringLiteral("sqlite");
        case Engine::PostgreSQL:
            return QStringLiteral("postgresql");
        case Engine::SqlServer:
            return QStringLiteral("sqlserver");
    }
    // Reached only for a value outside the enumerators, which gets the empty name.
    return QString();
}

bool engineFromDriverKey(const QString& driver, Engine* engine) {
    const QString d = driver.trimmed().toLower();
    // An empty or blank key selects SQL Server, so a configuration without a driver is read as SQL
    // Server; an unknown key returns false and leaves *engine unchanged.
    if (d.isEmpty() || d == QLatin1String("sqlserver") || d == QLatin1String("mssql")) {
        *engine = Engine::SqlServer;
    } else if (d == QLatin1String("sqlite")) {
        *engine = Engine::SQLite;
    } else if (d == QLatin1String("postgresql") || d == QLatin1String("postgres")) {
        *engine = Engine::PostgreSQL;
    } else {
        return false;
    }
    return true;
}

// FreeTDS ends a braced value at the first "}" followed by ";" or the end of the
// string and takes everything before it as it stands: a "}" is passed undoubled.
QString odbcQuote(const QString& value) { return QLatin1Char('{') + value + QLatin1Char('}'); }

// Every value the user gives is braced by odbcQuote, so a ';' inside a password stays part of it;
// the port is added only when it is not blank. A value containing '};' cannot be carried this way,
// which odbcUnpassableField reports.
QString odbcConnectionString(const ConnectionSettings& s) {
    QString cs = QStringLiteral("DRIVER={FreeTDS};SERVER=") + odbcQuote(s.dataSource);
    if (!s.port.trimmed().isEmpty()) {
        cs += QStringLiteral(";PORT=") + odbcQuote(s.port.trimmed());
    }
    cs += QStringLiteral(";DATABASE=") + odbcQuote(s.databaseName);
    cs += QStringLiteral(";UID=") + odbcQuote(s.userId);
    cs += QStringLiteral(";PWD=") + odbcQuote(s.password);
    cs += QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    return cs;
}

// Returns the caption of the first field, in the listed order, that holds '};' or a NUL character,
// or an empty string when every field can be passed.
QString odbcUnpassableField(const ConnectionSettings& s) {
    const std::pair<const QString*, const char*> fields[] = {
        {&s.dataSource, "服务器名"}, {&s.databaseName, "数据库名"}, {&s.userId, "用户名"},
        {&s.password, "密码"},       {&s.port, "端口"},
    };
    for (const auto& [value, caption] : fields) {
        // "};" would end the value early and start a key of its own.
        if (value->contains(QLatin1String("};")) || value->contains(QChar(0))) {
            return QString::fromUtf8(caption);
        }
    }
    return QString();
}

// The text is kept as a QString in m_text besides the narrow copy given to runtime_error.
DbError::DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}

namespace {
// The schema's date-time columns, and the server time alias: SQLite hands them
// back as text, which is shown in the program's date-time form like on the others.
bool isDateTimeColumn(const QString& column) {
    // Names are compared lowercased, so 'SJ' counts as 'sj'; a date held in a column of any other
    // name comes back as stored.
    static const QStringList names = {QStringLiteral("sj"), QStringLiteral("rq"),
                                      QStringLiteral("kaikriq"), QStringLiteral("dt")};
    return names.contains(column.toLower());
}
}  // namespace

// ---- Statement ----

void Statement::close() {
    // Returns the statement to its state before any run: no query, no parameters, no rows, eof and
    // empty both true. m_sql is kept, so the same SQL can be rebound and run again.
    m_query.reset();
    m_params.clear();
    m_record = QSqlRecord();
    m_rows.clear();
    m_row = 0;
    m_eof = true;
    m_empty = true;
}

Statement& Statement::setSql(const QString& sql) {
    // Closing first means parameters bound for the previous SQL never reach the new one.
    close();
    m_sql = sql;
    return *this;
}

Statement& Statement::bindText(const QString& name, const QString& value) {
    // A null QString would bind as SQL NULL; the program always means the empty text.
    m_params.insert(name, value.isNull() ? QString(QLatin1String("")) : value);
    return *this;
}

Statement& Statement::bindFloat(const QString& name, double value) {
    m_params.insert(name, QVariant(value));
    return *this;
}

Statement& Statement::bindInt(const QString& name, qint64 value) {
    m_params.insert(name, QVariant(value));
    return *this;
}

Statement& Statement::bindBool(const QString& name, bool value) {
    m_params.insert(name, QVariant(value));
    return *this;
}

Statement& Statement::bindDateTime(const QString& name, const QDateTime& value) {
    // Bound as text in kDateTimeFormat rather than as a QDateTime.
    m_params.insert(name, Tf_dm::dateTimeParameter(value));
    return *this;
}

// Each run builds a fresh forward-only query and binds the parameters by name with ':' put before
// each key, so bindText("id", ...) fills ':id' in the SQL. On any failure the query is dropped
// before throwing, so m_query is null after an error.
void Statement::runOnce() {
    m_query.reset();
    // Checked before a query is built, so a closed connection gives its own message rather than a
    // driver error.
    if (!m_dm->isOpen()) {
        throw DbError(QStringLiteral("数据库未连接"));
    }
    m_query = std::make_unique<QSqlQuery>(m_dm->database());
    m_query->setForwardOnly(true);
    if (!m_query->prepare(m_sql)) {
        const QString text = statementErrorText(m_dm->engine(), m_query->lastError());
        m_query.reset();
        throw DbError(text);
    }
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        m_query->bindValue(QLatin1Char(':') + it.key(), it.value());
    }
    if (!m_query->exec()) {
        const QString text = statementErrorText(m_dm->engine(), m_query->lastError());
        m_query.reset();
        throw DbError(text);
    }
}

void Statement::prepareAndRun(Repeat repeat) {
    // Cleared before the run, so a failed run leaves no rows from an earlier one.
    m_record = QSqlRecord();
    m_rows.clear();
    m_row = 0;
    try {
        runOnce();
    } catch (const DbError&) {
        // A connection lost outside a transaction is opened again once. Only a
        // read is sent again: a write may have reached the server before the
        // connection dropped, and sending it twice could book it twice, so the
        // write fails and the operator repeats the action on the new connection.
        if (!m_dm->reconnectIfLost() || repeat == Repeat::No) {
            throw;
        }
        // A second failure propagates from runOnce as it is; there is no third attempt.
        runOnce();
    }
}

void Statement::open() {
    // Reads are run with Repeat::Yes, so a lost connection is reopened and the query sent once
    // more.
    prepareAndRun(Repeat::Yes);
    // Every row is read now and the statement finished, so that it holds no lock.
    m_record = m_query->record();
    const int columns = m_record.count();
    // One flag per column, by position, which text(int) consults to reformat dates stored as text.
    m_dateColumns.clear();
    for (int c = 0; c < columns; ++c) {
        m_dateColumns.append(isDateTimeColumn(m_record.fieldName(c)));
    }
    while (m_query->next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row.append(m_query->value(c));
        }
        m_rows.push_back(std::move(row));
    }
    // next() returning false means either the end or an error; lastError tells them apart, and on
    // an error the rows read so far are dropped so no partial result is left.
    const QSqlError error = m_query->lastError();
    m_query.reset();
    if (error.isValid()) {
        m_rows.clear();
        throw DbError(statementErrorText(m_dm->engine(), error));
    }
    m_row = 0;
    // m_eof starts true for an empty result, so value() throws at once instead of reading past the
    // end.
    m_empty = m_rows.empty();
    m_eof = m_empty;
}

int Statement::exec() {
    // Writes run with Repeat::No: a lost connection is reopened for later statements, but this one
    // fails.
    prepareAndRun(Repeat::No);
    const int affected = m_query->numRowsAffected();
    m_query.reset();
    // Marked as at the end and empty so that no value can be read after a write.
    m_eof = true;
    m_empty = true;
    return affected;
}

bool Statement::exists() {
    // Reads the whole result into memory and then discards it; only whether a row came back is
    // kept.
    open();
    const bool found = !m_empty;
    close();
    return found;
}

void Statement::next() {
    // Further calls at the end do nothing; for example, with two rows, calling next twice sets
    // m_row to 2 and m_eof to true.
    if (m_eof) {
        return;
    }
    ++m_row;
    m_eof = m_row >= m_rows.size();
}

int Statement::columnIndex(const QString& column) const {
    // The current row is checked before the name, so a missing row is reported ahead of a missing
    // column.
    if (m_eof || m_row >= m_rows.size()) {
        throw DbError(QStringLiteral("没有当前记录：") + column);
    }
    return indexOf(column);
}

int Statement::indexOf(const QString& column) const {
    const int index = m_record.indexOf(column);
    if (index < 0) {
        throw DbError(QStringLiteral("字段不存在：") + column);
    }
    return index;
}

QVariant Statement::value(const QString& column) const {
    // Direct indexing relies on columnIndex, which has already thrown unless m_row lies within
    // m_rows.
    return m_rows[m_row].at(columnIndex(column));
}

QVariant Statement::value(int index) const {
    if (m_eof || m_row >= m_rows.size()) {
        throw DbError(QStringLiteral("没有当前记录"));
    }
    // QList::value gives an invalid QVariant for an index outside the row instead of throwing.
    return m_rows[m_row].value(index);
}

bool Statement::isNull(const QString& column) const { return value(column).isNull(); }


QString Statement::text(const QString& column) const { return text(columnIndex(column)); }

QString Statement::text(int index) const {
    const QVariant v = value(index);
    // A null value gives empty text, never a null QString.
    if (v.isNull()) {
        return QString(QLatin1String(""));
    }
    if (v.metaType().id() == QMetaType::QString && m_dateColumns.value(index)) {
        const QString stored = v.toString();
        // The stored form "yyyy-MM-dd HH:mm:ss.zzz" read without a parse: the shown
        // text is its first 19 characters, or the date alone at midnight.
        if (stored.size() == 23 && stored.at(10) == QLatin1Char(' ') && stored.at(19) == QLatin1Char('.') &&
            localeFormats().shortDate == QLatin1String("yyyy-MM-dd") &&
            localeFormats().time == QLatin1String("HH:mm:ss")) {
            // A stored value whose characters 11 to 18 are 00:00:00 is shown as its first 10
            // characters, the date alone; any other time keeps the first 19, dropping the
            // milliseconds.
            return QStringView(stored).mid(11, 8) == QLatin1String("00:00:00") ? stored.left(10)
                                                                               : stored.left(19);
        }
        // Otherwise the text is parsed and shown through dateTimeToText; text that does not parse
        // falls through to the type switch and is shown as stored.
        const QDateTime parsed = Tf_dm::parseDateTime(v);
        if (parsed.isValid()) {
            return dateTimeToText(parsed);
        }
    }
    switch (v.metaType().id()) {
        case QMetaType::QDateTime:
            return dateTimeToText(v.toDateTime());
        case QMetaType::QDate:
            return dateToText(v.toDate());
        case QMetaType::Double:
        case QMetaType::Float:
            return floatToText(v.toDouble());
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            break;
    }
    return v.toString();
}

double Statement::real(const QString& column) const { return real(columnIndex(column)); }

double Statement::real(int index) const {
    const QVariant v = value(index);
    if (v.isNull()) {
        // Null and values that do not convert both read as 0.0, so a missing amount cannot be told
        // apart from zero.
        return 0.0;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

qint64 Statement::integer(const QString& column) const { return integer(columnIndex(column)); }

qint64 Statement::integer(int index) const {
    const QVariant v = value(index);
    if (v.isNull()) {
        return 0;
    }
    bool ok = false;
    qint64 i = v.toLongLong(&ok);
    if (!ok) {
        // Text that is not a whole number, such as ' 12.7 ', is read as a double and truncated
        // toward zero, giving 12; text that is no number gives 0.
        const double d = v.toString().trimmed().toDouble(&ok);
        i = ok ? static_cast<qint64>(d) : 0;
    }
    return i;
}

bool Statement::boolean(const QString& column) const {
    const QVariant v = value(column);
    if (v.isNull()) {
        return false;
    }
    if (v.metaType().id() == QMetaType::QString) {
        // After trimming and lowercasing, only '1', 'true' and 't' are true; for example ' T ' is
        // true and 'yes' is false. Other types go through QVariant::toBool.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toBool();
}

QDateTime Statement::dateTime(const QString& column) const {
    // A null or unparsable value gives an invalid QDateTime.
    return Tf_dm::parseDateTime(value(column));
}

// ---- Tf_dm ----

Tf_dm::Tf_dm(QString connectionName) : m_connectionName(std::move(connectionName)) {}

Tf_dm::~Tf_dm() { close(); }

// Passing false means fetching the handle never opens the connection.
QSqlDatabase Tf_dm::database() const { return QSqlDatabase::database(m_connectionName, false); }

bool Tf_dm::isOpen() const {
    // contains is checked first because close may already have removed the connection.
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

void Tf_dm::open(const ConnectionSettings& settings) {
    // The settings are stored and m_opened set only after connect succeeds, so a failed open
    // leaves reconnectIfLost with nothing to do.
    close();
    connect(settings);
    m_settings = settings;
    m_opened = true;
}

void Tf_dm::connect(const ConnectionSettings& settings) {
    m_engine = settings.engine;
    const EngineDialect& dialect = dialectOf(settings.engine);
    QSqlDatabase db = dialect.addConnection(m_connectionName, settings);
    auto fail = [&](const QString& text) {
        // db is reset before removeDatabase so that this function holds no handle to the
        // connection while it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DbError(text);
    };
    if (!db.isValid()) {
        fail(errorText(db.lastError()));
    }
    if (!db.open()) {
        fail(errorText(db.lastError()));
    }
    try {
        dialect.setUpSession(*this, settings);
    } catch (const DbError& e) {
        // A session set-up that fails closes the opened connection before removing it, keeping the
        // set-up's error text.
        db.close();
        fail(e.text());
    }
}

void Tf_dm::close() {
    // The three member statements drop their results before the connection goes.
    ADOQuery1.close();
    ADOQuery2.close();
    ADOQuery3.close();
    // The depth is reset without sending a rollback.
    m_transactionDepth = 0;
    m_opened = false;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // The inner scope ends this QSqlDatabase copy before removeDatabase, which expects no
            // copy of the connection to remain in use.
            QSqlDatabase db = database();
            if (db.isOpen()) {
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Tf_dm::reconnectIfLost() {
    // It never reconnects before open or inside a transaction, where a new connection would not
    // carry the open transaction.
    if (!m_opened || m_transactionDepth > 0) {
        return false;
    }
    if (isOpen()) {
        QSqlQuery probe(database());
        if (probe.exec(QStringLiteral("select 1"))) {
            // A connection that still answers keeps its place, and false makes the caller rethrow
            // the statement's own error.
            return false;  // the connection works: the statement itself failed
        }
    }
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    try {
        connect(m_settings);
    } catch (const DbError&) {
        // A failed reconnect gives false, so the caller rethrows its original error rather than
        // this one.
        return false;
    }
    return true;
}

void Tf_dm::checkSchema() {
    QSqlQuery query(database());
    // A closed connection, a table sys that cannot be counted, and a count with no row all give
    // the same message, with the driver's text after it.
    if (!isOpen() || !query.exec(QStringLiteral("select count(*) from sys")) || !query.next()) {
        const QString text = errorText(query.lastError());
        throw DbError(QStringLiteral("数据库中没有本系统的数据表：") + text);
    }
}

// Runs the SQL as it stands: no prepare, no parameters and no reconnect on failure.
void Tf_dm::execDirect(const QString& sql) {
    QSqlQuery query(database());
    if (!query.exec(sql)) {
        throw DbError(errorText(query.lastError()));
    }
}

void Tf_dm::beginTransaction() {
    // Only the outer call starts a database transaction; for example, two nested Transaction
    // guards raise the depth to 2, and the second sends nothing.
    if (m_transactionDepth++ > 0) {
        return;  // nested guards join the outer transaction
    }
    const EngineDialect& dialect = dialectOf(m_engine);
    const QSqlError error = dialect.beginTransaction(database());
    if (!error.isValid()) {
        return;
    }
    const QString text = statementErrorText(m_engine, error);
    // The depth goes back to 0 so reconnectIfLost may act. If the connection was lost and a begin
    // succeeds on the new one, the depth becomes 1 again; otherwise the first error is thrown.
    m_transactionDepth = 0;
    if (reconnectIfLost() && !dialect.beginTransaction(database()).isValid()) {
        m_transactionDepth = 1;
        return;
    }
    throw DbError(text);
}

void Tf_dm::lockUntilCommit(const QString& name) {
    // Throws whenever inTransaction is false; the name gets a 'velstra.' prefix before the dialect
    // takes the lock.
    if (!inTransaction()) {
        throw DbError(QStringLiteral("没有事务：") + name);
    }
    const QSqlError error =
        dialectOf(m_engine).lockUntilCommit(database(), QStringLiteral("velstra.") + name);
    if (error.isValid()) {
        throw DbError(statementErrorText(m_engine, error));
    }
}

void Tf_dm::commit() {
    // Without a transaction it does nothing, and inner guards only lower the depth; just the
    // outermost commit is sent to the database.
    if (m_transactionDepth == 0) {
        return;
    }
    if (--m_transactionDepth > 0) {
        return;
    }
    QSqlDatabase db = database();
    if (!db.commit()) {
        const QString text = statementErrorText(m_engine, db.lastError());
        // With the depth already at 0, a failed commit is rolled back before it throws.
        db.rollback();
        throw DbError(text);
    }
}

void Tf_dm::rollback() {
    if (m_transactionDepth == 0) {
        return;
    }
    // Even from an inner guard the whole transaction is rolled back; the depth drops straight to
    // 0, so later commits or rollbacks by outer guards find nothing to do.
    m_transactionDepth = 0;
    // Result sets still open would keep SQLite from rolling back.
    ADOQuery1.close();
    ADOQuery2.close();
    ADOQuery3.close();
    database().rollback();
}

QString Tf_dm::dateTimeParameter(const QDateTime& t) {
    return t.toString(QString::fromLatin1(kDateTimeFormat));
}

// A null value gives an invalid QDateTime; QDateTime and QDate values are used as they are, a date
// taken at midnight.
QDateTime Tf_dm::parseDateTime(const QVariant& v) {
    if (v.isNull()) {
        return QDateTime();
    }
    if (v.metaType().id() == QMetaType::QDateTime) {
        return v.toDateTime();
    }
    if (v.metaType().id() == QMetaType::QDate) {
        return QDateTime(v.toDate(), QTime(0, 0));
    }
    QString s = v.toString().trimmed();
    // 'T' becomes a space so ISO-style text parses too. The formats run from three fractional
    // digits down to the date alone, the first valid match wins, and text that matches none gives
    // an invalid QDateTime.
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    for (const char* f : {kDateTimeFormat, "yyyy-MM-dd HH:mm:ss.zz", "yyyy-MM-dd HH:mm:ss.z",
                          "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
        if (dt.isValid()) {
            return dt;
        }
    }
    return QDateTime();
}

// The transaction begins on construction, and the destructor rolls it back unless commit was
// called.
Transaction::Transaction(Tf_dm& dm) : m_dm(dm) { m_dm.beginTransaction(); }

Transaction::~Transaction() {
    if (!m_done) {
        m_dm.rollback();
    }
}

void Transaction::commit() {
    // m_done is set before committing, so a commit that throws is not rolled back a second time by
    // the destructor; commit has already rolled it back itself.
    m_done = true;
    m_dm.commit();
}

}  // namespace velstra
