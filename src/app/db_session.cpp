#include "app/db_session.h"

#include "app/helpers.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTimeZone>
#include <QUuid>
#include <sqlite3.h>

namespace velstra {

namespace {

const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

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

// getdate() for SQLite: the local date-time in the stored text form.
void sqliteGetdate(sqlite3_context* context, int, sqlite3_value**) {
    const QByteArray now =
        QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimeFormat)).toLatin1();
    sqlite3_result_text(context, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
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
    return QString();
}

bool engineFromDriverKey(const QString& driver, Engine* engine) {
    const QString d = driver.trimmed().toLower();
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

QString odbcQuote(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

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

DbError::DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}

// ---- Statement ----

void Statement::close() {
    m_query.reset();
    m_params.clear();
    m_eof = true;
    m_empty = true;
}

Statement& Statement::setSql(const QString& sql) {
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
    m_params.insert(name, Tf_dm::dateTimeParameter(value));
    return *this;
}

void Statement::prepareAndRun() {
    if (!m_dm->isOpen()) {
        throw DbError(QStringLiteral("数据库未连接"));
    }
    m_query = std::make_unique<QSqlQuery>(m_dm->database());
    m_query->setForwardOnly(true);
    if (!m_query->prepare(m_sql)) {
        throw DbError(errorText(m_query->lastError()));
    }
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        m_query->bindValue(QLatin1Char(':') + it.key(), it.value());
    }
    if (!m_query->exec()) {
        const QString text = errorText(m_query->lastError());
        m_query.reset();
        throw DbError(text);
    }
}

void Statement::open() {
    prepareAndRun();
    m_empty = !m_query->next();
    m_eof = m_empty;
}

int Statement::exec() {
    prepareAndRun();
    const int affected = m_query->numRowsAffected();
    m_eof = true;
    m_empty = true;
    return affected;
}

bool Statement::exists() {
    open();
    const bool found = !m_empty;
    close();
    return found;
}

void Statement::next() {
    if (m_eof || !m_query) {
        return;
    }
    m_eof = !m_query->next();
}

int Statement::columnIndex(const QString& column) const {
    if (!m_query || m_eof) {
        throw DbError(QStringLiteral("没有当前记录：") + column);
    }
    const int index = m_query->record().indexOf(column);
    if (index < 0) {
        throw DbError(QStringLiteral("字段不存在：") + column);
    }
    return index;
}

QVariant Statement::value(const QString& column) const {
    return m_query->value(columnIndex(column));
}

bool Statement::isNull(const QString& column) const { return value(column).isNull(); }

namespace {
// The schema's date-time columns, and the server time alias: SQLite hands them
// back as text, which is shown in the program's date-time form like on the others.
bool isDateTimeColumn(const QString& column) {
    static const QStringList names = {QStringLiteral("sj"), QStringLiteral("rq"),
                                      QStringLiteral("kaikriq"), QStringLiteral("dt")};
    return names.contains(column.toLower());
}
}  // namespace

QString Statement::text(const QString& column) const {
    const QVariant v = value(column);
    if (v.isNull()) {
        return QString(QLatin1String(""));
    }
    if (v.metaType().id() == QMetaType::QString && isDateTimeColumn(column)) {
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

double Statement::real(const QString& column) const {
    const QVariant v = value(column);
    if (v.isNull()) {
        return 0.0;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

qint64 Statement::integer(const QString& column) const {
    const QVariant v = value(column);
    if (v.isNull()) {
        return 0;
    }
    bool ok = false;
    qint64 i = v.toLongLong(&ok);
    if (!ok) {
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
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toBool();
}

QDateTime Statement::dateTime(const QString& column) const {
    return Tf_dm::parseDateTime(value(column));
}

// ---- Tf_dm ----

Tf_dm::Tf_dm(QString connectionName) : m_connectionName(std::move(connectionName)) {}

Tf_dm::~Tf_dm() { close(); }

QSqlDatabase Tf_dm::database() const { return QSqlDatabase::database(m_connectionName, false); }

bool Tf_dm::isOpen() const {
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

void Tf_dm::open(const ConnectionSettings& settings) {
    close();
    m_engine = settings.engine;
    QSqlDatabase db;
    switch (settings.engine) {
        case Engine::SQLite: {
            // The program never creates a database: a missing file is a wrong configuration.
            if (settings.databaseName.isEmpty() || !QFileInfo(settings.databaseName).isFile()) {
                throw DbError(QStringLiteral("数据库文件不存在：") + settings.databaseName);
            }
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
            db.setDatabaseName(settings.databaseName);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            break;
        }
        case Engine::PostgreSQL: {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
            // The driver quotes each value of its connection info itself.
            db.setHostName(settings.dataSource);
            if (!settings.port.trimmed().isEmpty()) {
                db.setPort(settings.port.trimmed().toInt());
            }
            db.setDatabaseName(settings.databaseName);
            db.setUserName(settings.userId);
            db.setPassword(settings.password);
            db.setConnectOptions(QStringLiteral("connect_timeout=10"));
            break;
        }
        case Engine::SqlServer: {
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
            db.setDatabaseName(odbcConnectionString(settings));
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
            break;
        }
    }
    if (!db.isValid()) {
        const QString text = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DbError(text);
    }
    if (!db.open()) {
        const QString text = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DbError(text);
    }
    if (settings.engine == Engine::SQLite) {
        const QVariant handle = db.driver()->handle();
        sqlite3* raw = handle.isValid() ? *static_cast<sqlite3* const*>(handle.data()) : nullptr;
        if (raw) {
            sqlite3_create_function(raw, "getdate", 0, SQLITE_UTF8, nullptr, &sqliteGetdate,
                                    nullptr, nullptr);
        }
    } else if (settings.engine == Engine::PostgreSQL) {
        // Date-times are stored as the workstation's local time; getdate() follows it.
        QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        static const QRegularExpression safeZone(QStringLiteral("^[A-Za-z0-9_+\\-/]+$"));
        if (zone.isEmpty() || !safeZone.match(zone).hasMatch()) {
            const int offset = QDateTime::currentDateTime().offsetFromUtc();
            zone = QString::number(offset / 3600.0);  // hours east of UTC
            execDirect(QStringLiteral("set time zone ") + zone);
        } else {
            execDirect(QStringLiteral("set time zone '") + zone + QLatin1Char('\''));
        }
        execDirect(QStringLiteral("set datestyle to iso, ymd"));
        // A row another workstation keeps locked fails the statement after 10 s.
        execDirect(QStringLiteral("set lock_timeout to '10s'"));
    }
}

void Tf_dm::close() {
    ADOQuery1.close();
    ADOQuery2.close();
    ADOQuery3.close();
    m_transactionDepth = 0;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = database();
            if (db.isOpen()) {
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void Tf_dm::execDirect(const QString& sql) {
    QSqlQuery query(database());
    if (!query.exec(sql)) {
        throw DbError(errorText(query.lastError()));
    }
}

void Tf_dm::beginTransaction() {
    if (m_transactionDepth++ > 0) {
        return;  // nested guards join the outer transaction
    }
    QSqlDatabase db = database();
    if (m_engine == Engine::SQLite) {
        // The driver's own BEGIN is deferred: two readers that both go on to write
        // would fail at once instead of waiting for each other.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("begin immediate"))) {
            m_transactionDepth = 0;
            throw DbError(errorText(begin.lastError()));
        }
        return;
    }
    if (!db.transaction()) {
        m_transactionDepth = 0;
        throw DbError(errorText(db.lastError()));
    }
}

void Tf_dm::lockUntilCommit(const QString& name) {
    if (!inTransaction()) {
        throw DbError(QStringLiteral("没有事务：") + name);
    }
    QSqlQuery q(database());
    switch (m_engine) {
        case Engine::SQLite:
            return;
        case Engine::PostgreSQL:
            q.prepare(QStringLiteral("select pg_advisory_xact_lock(hashtext(:a))"));
            break;
        case Engine::SqlServer:
            q.prepare(QStringLiteral(
                "declare @r int; exec @r = sp_getapplock @Resource=:a, @LockMode='Exclusive', "
                "@LockOwner='Transaction', @LockTimeout=10000; "
                "if @r < 0 raiserror('lock time-out', 16, 1)"));
            break;
    }
    q.bindValue(QStringLiteral(":a"), QStringLiteral("velstra.") + name);
    if (!q.exec()) {
        throw DbError(errorText(q.lastError()));
    }
}

void Tf_dm::commit() {
    if (m_transactionDepth == 0) {
        return;
    }
    if (--m_transactionDepth > 0) {
        return;
    }
    QSqlDatabase db = database();
    if (!db.commit()) {
        const QString text = errorText(db.lastError());
        db.rollback();
        throw DbError(text);
    }
}

void Tf_dm::rollback() {
    if (m_transactionDepth == 0) {
        return;
    }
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

Transaction::Transaction(Tf_dm& dm) : m_dm(dm) { m_dm.beginTransaction(); }

Transaction::~Transaction() {
    if (!m_done) {
        m_dm.rollback();
    }
}

void Transaction::commit() {
    m_done = true;
    m_dm.commit();
}

}  // namespace velstra
