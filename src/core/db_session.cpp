#include "core/db_session.h"

#include <QElapsedTimer>
#include <QThread>

#include "core/db_engines.h"
#include "core/helpers.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTimeZone>
#include <algorithm>
#include <tuple>

namespace velstra {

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

const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

// A statement that could not reach the server: the transaction it belonged to
// is gone with the connection. (A commit that went out is told apart: see
// CommitOutcomeUnknown.)
const QString kConnectionLostText = QStringLiteral(
    "与数据库服务器的连接中断，本次操作没有完成。请检查网络，恢复后再试一次，"
    "程序会自动重新连接。");

}  // namespace

// The error of a statement as the operator reads it: a lock wait that ran out is
// said in words, with the engine's own text after it.
QString connectionFailureText(const QString& engineText) {
    static const std::pair<const char*, const char*> causes[] = {
        {"certificate has expired", "数据库服务器的证书已过期，请让管理员更新服务器证书"},
        {"certificate is not yet valid", "数据库服务器的证书尚未生效，请检查本机和服务器的时间"},
        {"requires a valid client certificate",
         "数据库服务器要求客户端证书，而配置中没有（SSLCert、SSLKey），请向管理员索取并配置"},
        {"invalid sslmode value",
         "SSLMode 的值无效：应为 disable、allow、prefer、require、verify-ca 或 verify-full（用连字符）"},
        {"password authentication failed", "数据库用户名或密码不对（UserID、PassWord）"},
        {"no pg_hba.conf entry", "数据库服务器不允许本机连接（pg_hba.conf），请联系管理员"},
        {"does not exist", "数据库服务器上没有这个数据库（DatabaseName）"},
        {"could not translate host name", "找不到数据库服务器（DataSource），请检查名称和网络"},
        {"Name or service not known", "找不到数据库服务器（DataSource），请检查名称和网络"},
        {"Connection refused", "数据库服务器没有在运行，或端口（port）不对"},
        {"timeout expired", "连接数据库服务器超时，请检查网络"},
        {"No route to host", "网络不通，无法到达数据库服务器"},
        {"unable to open database file", "无法打开数据库文件（DatabaseName），请检查路径和权限"},
        {"file is not a database", "数据库文件（DatabaseName）不是本系统的数据库"},
    };
    for (QChar c : engineText) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return engineText;  // said in Chinese already
        }
    }
    for (const auto& [needle, cause] : causes) {
        if (engineText.contains(QLatin1String(needle), Qt::CaseInsensitive)) {
            return QStringLiteral("无法连接数据库：%1。（%2）")
                .arg(QString::fromUtf8(cause), engineText.trimmed());
        }
    }
    return QStringLiteral("无法连接数据库，请检查数据库连接配置。（%1）").arg(engineText.trimmed());
}

QString statementErrorText(Engine engine, const QSqlError& error) {
    const QString text = errorText(error);
    // libpq's and the drivers' own words for a connection that is gone.
    static const char* const lost[] = {
        "server closed the connection", "SSL SYSCALL", "no connection to the server",
        "could not receive data", "could not send data", "connection to server was lost",
        "terminating connection", "SSL connection has been closed", "Connection timed out",
        "Database not open", "connection not open", "Connection reset", "Broken pipe",
        "idle-in-transaction timeout"};
    for (const char* needle : lost) {
        if (text.contains(QLatin1String(needle), Qt::CaseInsensitive)) {
            return kConnectionLostText + QStringLiteral("（") + text + QStringLiteral("）");
        }
    }
    if (dialectOf(engine).isLockTimeout(error)) {
        return QStringLiteral("数据库正被其他工作站占用，等待超时，本次操作没有完成，请稍后再试。（") +
               text + QStringLiteral("）");
    }
    return text;
}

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

// FreeTDS ends a braced value at the first "}" followed by ";" or the end of the
// string and takes everything before it as it stands: a "}" is passed undoubled.
QString odbcQuote(const QString& value) { return QLatin1Char('{') + value + QLatin1Char('}'); }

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

QString libpqQuote(const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool severalPostgresServers(const ConnectionSettings& s) {
    return s.dataSource.contains(QLatin1Char(',')) || s.port.contains(QLatin1Char(','));
}

QString postgresConnectOptions(const ConnectionSettings& s) {
    static const QStringList modes = {
        QStringLiteral("disable"),  QStringLiteral("allow"),     QStringLiteral("prefer"),
        QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    const QString mode = s.sslMode.trimmed().isEmpty() ? QStringLiteral("prefer")
                                                        : s.sslMode.trimmed().toLower();
    if (!modes.contains(mode)) {
        throw DbError(QStringLiteral("配置文件 [DataBaseConfig] SSLMode 的值“%1”无效，"
                                     "应为 disable、allow、prefer、require、verify-ca 或 verify-full。")
                          .arg(s.sslMode));
    }
    // libpq's key, the confg.ini key, the value.
    const std::tuple<const char*, const char*, QString> options[] = {
        {"sslmode", "SSLMode", mode},
        {"sslrootcert", "SSLRootCert", s.sslRootCert},
        {"sslcert", "SSLCert", s.sslCert},
        {"sslkey", "SSLKey", s.sslKey},
    };
    // A link that dies without a word (a pulled cable, a stalled relay) is
    // noticed on both sides within seconds: TCP keepalives and a bound on
    // unacknowledged data here, the same for the server's end of the session,
    // and a transaction left idle (the program's never wait for a person) is
    // ended by the server well before another till's lock wait runs out, so
    // one till's dead link never holds the others' locks.
    const int idleMs = std::max(1000, s.lockTimeoutMs / 2);
    // The session's set-up goes with the connection request and costs no
    // round trip of its own: the lock time-out, dates written year first, and
    // the workstation's time zone, in which date-times are stored and
    // getdate() answers.
    QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    static const QRegularExpression safeZone(QStringLiteral("^[A-Za-z0-9_+\\-/]+$"));
    if (zone.isEmpty() || !safeZone.match(zone).hasMatch()) {
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        zone = QString::number(offset / 3600.0);  // hours east of UTC
    }
    QStringList parts{
        QStringLiteral("connect_timeout=10"), QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=5"), QStringLiteral("keepalives_interval=2"),
        QStringLiteral("keepalives_count=3"), QStringLiteral("tcp_user_timeout=10000"),
        QStringLiteral("options='-c idle_in_transaction_session_timeout=%1 -c tcp_keepalives_idle=5 "
                       "-c tcp_keepalives_interval=2 -c tcp_keepalives_count=3 "
                       "-c tcp_user_timeout=10000 -c lock_timeout=%2 -c DateStyle=ISO,YMD "
                       "-c TimeZone=%3'")
            .arg(idleMs)
            .arg(s.lockTimeoutMs)
            .arg(zone)};
    if (severalPostgresServers(s)) {
        // libpq's own form for a primary and its standbys: the servers are
        // tried in order and the session goes to the one that takes writes, so a
        // till that lost its primary finds the promoted standby by itself.
        const QStringList hosts = s.dataSource.split(QLatin1Char(','));
        const QStringList ports = s.port.split(QLatin1Char(','));
        bool portsOk = ports.size() == 1 || ports.size() == hosts.size();
        for (const QString& port : ports) {
            bool number = false;
            port.trimmed().toInt(&number);
            portsOk = portsOk && (number || (ports.size() == 1 && port.trimmed().isEmpty()));
        }
        if (!portsOk) {
            throw DbError(QStringLiteral("配置文件 [DataBaseConfig] 中有 %1 个数据库服务器（DataSource），"
                                         "端口（port）应为一个，或同样多个用逗号分开的数字。")
                              .arg(hosts.size()));
        }
        if (s.dataSource.contains(QLatin1Char(';')) || s.dataSource.contains(QChar(0))) {
            throw DbError(QStringLiteral("配置文件 [DataBaseConfig] DataSource 的值含有“;”，"
                                         "无法传给PostgreSQL驱动程序，请修改。"));
        }
        QStringList trimmed;
        for (const QString& host : hosts) {
            trimmed << host.trimmed();
        }
        parts << QStringLiteral("host=") + libpqQuote(trimmed.join(QLatin1Char(',')));
        if (!s.port.trimmed().isEmpty()) {
            QStringList numbers;
            for (const QString& port : ports) {
                numbers << port.trimmed();
            }
            parts << QStringLiteral("port=") + libpqQuote(numbers.join(QLatin1Char(',')));
        }
        parts << QStringLiteral("target_session_attrs=") +
                     (s.targetSessionAttrs == QLatin1String("prefer-standby")
                          ? QStringLiteral("prefer-standby")
                          : QStringLiteral("read-write"));
    }
    for (const auto& [key, iniKey, value] : options) {
        if (value.isEmpty()) {
            continue;
        }
        // The driver turns every ";" of its options into a blank, inside quotes too.
        if (value.contains(QLatin1Char(';')) || value.contains(QChar(0))) {
            throw DbError(QStringLiteral("配置文件 [DataBaseConfig] %1 的值含有“;”，"
                                         "无法传给PostgreSQL驱动程序，请修改。")
                              .arg(QString::fromLatin1(iniKey)));
        }
        parts << QString::fromLatin1(key) + QLatin1Char('=') + libpqQuote(value);
    }
    return parts.join(QLatin1Char(' '));
}

DbError::DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}

namespace {
// The schema's date-time columns, and the server time alias: SQLite hands them
// back as text, which is shown in the program's date-time form like on the others.
bool isDateTimeColumn(const QString& column) {
    static const QStringList names = {QStringLiteral("sj"), QStringLiteral("rq"),
                                      QStringLiteral("kaikriq"), QStringLiteral("dt")};
    return names.contains(column.toLower());
}
}  // namespace

// ---- Statement ----

Statement::Statement(DbSession* dm) : m_dm(dm) {}
Statement::~Statement() = default;

void Statement::close() {
    releaseQuery();
    m_params.clear();
    m_record = QSqlRecord();
    m_rows.clear();
    m_row = 0;
    m_eof = true;
    m_empty = true;
}

void Statement::releaseQuery() {
    if (m_dm->m_streamingRead == this) {
        m_dm->m_streamingRead = nullptr;
    }
    m_streaming = false;
    m_cursor.reset();
    if (m_query) {
        m_query->finish();  // the prepared statement stays for the next run
        m_query = nullptr;
    }
    m_ownQuery.reset();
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
    m_params.insert(name, DbSession::dateTimeParameter(value));
    return *this;
}

Statement& Statement::bindValues(const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        m_params.insert(it.key(), it.value());
    }
    return *this;
}

void Statement::runOnce() {
    releaseQuery();
    if (!m_dm->isOpen()) {
        throw DbError(kConnectionLostText);
    }
    QSqlQuery* query = nullptr;
    if (m_dm->roundTripSavings()) {
        query = m_dm->preparedQuery(m_sql);
    } else {
        m_ownQuery = std::make_unique<QSqlQuery>(m_dm->database());
        m_ownQuery->setForwardOnly(true);
        if (!m_ownQuery->prepare(m_sql)) {
            const QString text = statementErrorText(m_dm->engine(), m_ownQuery->lastError());
            m_ownQuery.reset();
            throw DbError(text);
        }
        query = m_ownQuery.get();
    }
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        query->bindValue(QLatin1Char(':') + it.key(), it.value());
    }
    if (!query->exec()) {
        const QString text = statementErrorText(m_dm->engine(), query->lastError());
        query->finish();
        throw DbError(text);
    }
    m_query = query;
}

void Statement::prepareAndRun(Repeat repeat) {
    m_record = QSqlRecord();
    m_rows.clear();
    m_row = 0;
    m_dm->checkNoStreamingRead(this);
    // Writes held back go first, so that this statement sees them.
    m_dm->sendDeferredWrites();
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
        runOnce();
    }
}

void Statement::readRecord(const QSqlRecord& record) {
    m_record = record;
    const int columns = m_record.count();
    m_dateColumns.clear();
    for (int c = 0; c < columns; ++c) {
        m_dateColumns.append(isDateTimeColumn(m_record.fieldName(c)));
    }
    m_storedFormShown = localeFormats().shortDate == QLatin1String("yyyy-MM-dd") &&
                        localeFormats().time == QLatin1String("HH:mm:ss");
}

void Statement::open() {
    prepareAndRun(Repeat::Yes);
    // Every row is read now and the statement finished, so that it holds no lock.
    readRecord(m_query->record());
    const int columns = m_record.count();
    while (m_query->next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row.append(m_query->value(c));
        }
        m_rows.push_back(std::move(row));
    }
    const QSqlError error = m_query->lastError();
    releaseQuery();
    if (error.isValid()) {
        m_rows.clear();
        throw DbError(statementErrorText(m_dm->engine(), error));
    }
    m_row = 0;
    m_empty = m_rows.empty();
    m_eof = m_empty;
}

void Statement::openStreaming() {
    m_record = QSqlRecord();
    m_rows.clear();
    m_row = 0;
    m_dm->checkNoStreamingRead(this);
    m_dm->sendDeferredWrites();
    auto openCursor = [this] {
        if (m_dm->isOpen()) {
            m_cursor = dialectOf(m_dm->engine()).openCursor(*m_dm, m_sql, m_params);
        }
    };
    try {
        openCursor();
    } catch (const DbError&) {
        // A lost connection is opened again once, as for the other reads.
        if (!m_dm->reconnectIfLost()) {
            throw;
        }
        openCursor();
    }
    if (m_cursor) {
        readRecord(m_cursor->record());
    } else {
        prepareAndRun(Repeat::Yes);
        readRecord(m_query->record());
    }
    m_streaming = true;
    m_dm->m_streamingRead = this;
    fetchStreamed();
    m_empty = m_eof;
}

void Statement::fetchStreamed() {
    bool more = false;
    QSqlError error;
    if (m_cursor) {
        try {
            more = m_cursor->next();
        } catch (const DbError&) {
            releaseQuery();
            m_eof = true;
            throw;
        }
    } else {
        more = m_query->next();
        error = m_query->lastError();
    }
    if (more) {
        m_eof = false;
        return;
    }
    // Past the last row: the connection is free again at once.
    releaseQuery();
    m_eof = true;
    if (error.isValid()) {
        throw DbError(statementErrorText(m_dm->engine(), error));
    }
}

namespace {
// "insert into t (...) values (...)": exactly one row, or an error.
bool isSingleRowInsert(const QString& sql) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*insert\\s+into\\s+\\w+\\s*\\([^()]*\\)\\s*values\\s*\\([^()]*\\)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(sql).hasMatch();
}
}  // namespace

void Statement::execDeferred() {
    if (m_dm->defersWrites()) {
        m_dm->deferWrite({m_sql, m_params});
        return;
    }
    exec();
}

int Statement::exec() {
    if (m_dm->defersWrites() && isSingleRowInsert(m_sql)) {
        m_dm->deferWrite({m_sql, m_params});
        m_eof = true;
        m_empty = true;
        return 1;
    }
    prepareAndRun(Repeat::No);
    const int affected = m_query->numRowsAffected();
    releaseQuery();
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
    if (m_eof) {
        return;
    }
    if (m_streaming) {
        ++m_row;
        fetchStreamed();
        return;
    }
    ++m_row;
    m_eof = m_row >= m_rows.size();
}

int Statement::columnIndex(const QString& column) const {
    if (m_eof || (!m_streaming && m_row >= m_rows.size())) {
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

QVariant Statement::value(const QString& column) const { return value(columnIndex(column)); }

QVariant Statement::value(int index) const {
    if (m_streaming && !m_eof) {
        return m_cursor ? m_cursor->value(index) : m_query->value(index);
    }
    if (m_eof || m_row >= m_rows.size()) {
        throw DbError(QStringLiteral("没有当前记录"));
    }
    return m_rows[m_row].value(index);
}

bool Statement::isNull(const QString& column) const { return value(column).isNull(); }


QString Statement::text(const QString& column) const { return text(columnIndex(column)); }

QString Statement::text(int index) const {
    const QVariant v = value(index);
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
            return QStringView(stored).mid(11, 8) == QLatin1String("00:00:00") ? stored.left(10)
                                                                               : stored.left(19);
        }
        const QDateTime parsed = DbSession::parseDateTime(v);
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

std::string_view Statement::textBytes(int index, std::string& buffer) const {
    std::string_view bytes;
    if (m_streaming && !m_eof && m_cursor && m_cursor->textBytes(index, &bytes)) {
        if (!m_dateColumns.value(index)) {
            return bytes;
        }
        // The stored form "yyyy-MM-dd HH:mm:ss.zzz" (PostgreSQL leaves trailing
        // zeros of the fraction out, and a whole second's fraction altogether),
        // cut as text() cuts it.
        const bool secondsOnly = bytes.size() == 19;
        if (m_storedFormShown && (secondsOnly || (bytes.size() > 20 && bytes.size() <= 23 && bytes[19] == '.')) &&
            bytes[10] == ' ' && bytes[13] == ':' && bytes[16] == ':') {
            return bytes.substr(11, 8) == "00:00:00" ? bytes.substr(0, 10) : bytes.substr(0, 19);
        }
    }
    const QByteArray utf8 = text(index).toUtf8();
    buffer.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    return buffer;
}

double Statement::real(int index) const {
    const QVariant v = value(index);
    if (v.isNull()) {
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
    return DbSession::parseDateTime(value(column));
}

// ---- DbSession ----

DbSession::DbSession(QString connectionName)
    : m_connectionName(std::move(connectionName)),
      m_sessionName(QStringLiteral("velstra-%1")
                        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))) {}

DbSession::~DbSession() { close(); }

QSqlDatabase DbSession::database() const { return QSqlDatabase::database(m_connectionName, false); }

bool DbSession::isOpen() const {
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

void DbSession::open(const ConnectionSettings& settings) {
    close();
    connect(settings);
    m_settings = settings;
    m_opened = true;
}

void DbSession::connect(const ConnectionSettings& settings) {
    m_engine = settings.engine;
    const EngineDialect& dialect = dialectOf(settings.engine);
    QSqlDatabase db = dialect.addConnection(m_connectionName, settings);
    dialect.nameSession(db, m_sessionName);
    auto fail = [&](const QString& text) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DbError(text);
    };
    if (!db.isValid()) {
        fail(errorText(db.lastError()));
    }
    if (!db.open()) {
        const QString text = errorText(db.lastError());
        const QString tlsReason = dialect.tlsRefusal(text);
        if (!tlsReason.isEmpty()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw TlsError(tlsReason + QStringLiteral("（") + text + QStringLiteral("）"));
        }
        fail(text);
    }
    try {
        dialect.setUpSession(*this, settings);
        m_sessionId = dialect.sessionId(*this);
    } catch (const DbError& e) {
        db.close();
        fail(e.text());
    }
}

bool DbSession::defersWrites() const {
    return m_roundTripSavings && m_transactionDepth > 0 && dialectOf(m_engine).hasPipeline();
}

bool DbSession::pipelinesReads() const {
    return m_roundTripSavings && dialectOf(m_engine).readsEachTogether();
}

std::vector<ReadAnswer> DbSession::readEach(const QString& sql, const std::vector<QVariantMap>& runs) {
    std::vector<ReadAnswer> answers;
    answers.reserve(runs.size());
    readEach(sql, runs, [&answers](size_t, ReadAnswer& a) { answers.push_back(std::move(a)); });
    return answers;
}

void DbSession::readEach(const QString& sql, const std::vector<QVariantMap>& runs,
                         const std::function<void(size_t, ReadAnswer&)>& onAnswer, const QStringList& only) {
    // Writes held back go first, so that the reads see them.
    sendDeferredWrites();
    const EngineDialect& dialect = dialectOf(m_engine);
    for (size_t from = 0; from < runs.size(); from += kReadsPerRoundTrip) {
        const std::vector<QVariantMap> batch(
            runs.begin() + static_cast<std::ptrdiff_t>(from),
            runs.begin() + static_cast<std::ptrdiff_t>(std::min(runs.size(), from + kReadsPerRoundTrip)));
        std::vector<ReadAnswer> batchAnswers;
        QSqlError error = isOpen() ? dialect.readPipelined(*this, sql, batch, &batchAnswers, only)
                                   : QSqlError(QString(), QStringLiteral("数据库未连接"),
                                               QSqlError::ConnectionError);
        if (error.isValid() && reconnectIfLost()) {
            batchAnswers.clear();
            error = dialect.readPipelined(*this, sql, batch, &batchAnswers, only);
        }
        if (error.isValid()) {
            throw DbError(statementErrorText(m_engine, error));
        }
        for (size_t i = 0; i < batchAnswers.size(); ++i) {
            onAnswer(from + i, batchAnswers[i]);
        }
    }
}

QVariant ReadAnswer::first(const QString& column) const {
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns.at(c).compare(column, Qt::CaseInsensitive) == 0) {
            return rows.empty() ? QVariant() : rows.front().value(c);
        }
    }
    throw DbError(QStringLiteral("字段不存在：") + column);
}

std::vector<BatchAnswer> DbSession::runBatch(const std::vector<BatchStatement>& statements) {
    checkNoStreamingRead();
    const EngineDialect& dialect = dialectOf(m_engine);
    const bool together = m_roundTripSavings && dialect.hasPipeline();
    // Held back until now, the writes (and the BEGIN) go first, in the same
    // round trip; their answers are not the caller's.
    std::vector<BatchStatement> all;
    // Whether this batch carries the transaction's BEGIN: then nothing of the
    // transaction is on the server before it.
    const bool opensTransaction = together && m_beginHeldBack;
    if (together) {
        all.swap(m_deferred);
        m_beginHeldBack = false;
    } else {
        sendDeferredWrites();
    }
    const size_t ahead = all.size();
    all.insert(all.end(), statements.begin(), statements.end());
    auto run = [&](std::vector<BatchAnswer>* answers) {
        if (!isOpen()) {
            return QSqlError(QString(), kConnectionLostText, QSqlError::ConnectionError);
        }
        return together ? dialect.runBatch(*this, all, answers)
                        : dialect.EngineDialect::runBatch(*this, all, answers);
    };
    std::vector<BatchAnswer> answers;
    QSqlError error = run(&answers);
    // Outside a transaction nothing was held back and the batch only reads. A
    // batch that opens its transaction holds no COMMIT: on a link that died
    // since the last action nothing of it stayed, so it goes again on a new
    // connection, as a BEGIN of its own would have found the link dead first.
    if (error.isValid() &&
        (m_transactionDepth == 0 || (opensTransaction && (!isOpen() || dialect.connectionLost(*this))))) {
        const int depth = std::exchange(m_transactionDepth, 0);
        const bool reconnected = reconnectIfLost();
        m_transactionDepth = depth;
        if (reconnected) {
            answers.clear();
            error = run(&answers);
        }
    }
    if (error.isValid()) {
        throw DbError(statementErrorText(m_engine, error));
    }
    answers.erase(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(ahead));
    return answers;
}

DbSession::FinalBatch DbSession::runBatchAndCommit(const std::vector<BatchStatement>& statements) {
    if (m_transactionDepth != 1) {
        throw DbError(QStringLiteral("没有事务，或事务嵌套：不能连同提交一起发送"));
    }
    checkNoStreamingRead();
    const EngineDialect& dialect = dialectOf(m_engine);
    const bool together = m_roundTripSavings && dialect.hasPipeline();
    std::vector<BatchStatement> all;
    if (together) {
        all.swap(m_deferred);
    } else {
        sendDeferredWrites();
    }
    m_beginHeldBack = false;
    const size_t ahead = all.size();
    all.insert(all.end(), statements.begin(), statements.end());
    if (together) {
        all.push_back({QStringLiteral("commit"), {}});
    }
    // From here on the transaction ends, whichever way.
    m_transactionDepth = 0;
    FinalBatch done;
    size_t failedAt = 0;
    QSqlError error = !isOpen() ? QSqlError(QString(), kConnectionLostText, QSqlError::ConnectionError)
                      : together ? dialect.runBatch(*this, all, &done.answers, &failedAt)
                                 : dialect.EngineDialect::runBatch(*this, all, &done.answers, &failedAt);
    if (!error.isValid() && !together && !database().commit()) {
        error = database().lastError();
        failedAt = all.size();
    }
    if (error.isValid() && connectionLost()) {
        throw CommitOutcomeUnknown(errorText(error));
    }
    if (together && done.answers.size() == all.size()) {
        done.answers.pop_back();  // the commit's own answer
    }
    done.answers.erase(done.answers.begin(),
                       done.answers.begin() + static_cast<std::ptrdiff_t>(std::min(ahead, done.answers.size())));
    if (!error.isValid()) {
        return done;
    }
    const QString text = statementErrorText(m_engine, error);
    database().rollback();
    if (failedAt < ahead) {
        throw DbError(text);  // a write held back: not the caller's statement
    }
    done.failedAt = failedAt - ahead;
    done.error = text;
    return done;
}

std::optional<BatchStatement> DbSession::lockStatement(const QString& name) const {
    const QString sql = dialectOf(m_engine).lockText();
    if (sql.isEmpty()) {
        return std::nullopt;
    }
    return BatchStatement{sql, {{QStringLiteral("a"), QStringLiteral("velstra.") + name}}};
}

void DbSession::setRoundTripSavings(bool on) {
    sendDeferredWrites();
    primary.close();
    secondary.close();
    lookup.close();
    m_roundTripSavings = on;
}

void DbSession::deferWrite(DeferredWrite write) { m_deferred.push_back(std::move(write)); }

void DbSession::checkNoStreamingRead(const Statement* self) const {
    if (m_streamingRead && m_streamingRead != self) {
        throw DbError(QStringLiteral("正在读取数据，请等读取结束后再试"));
    }
}

void DbSession::sendDeferredWrites() {
    if (m_deferred.empty()) {
        return;
    }
    checkNoStreamingRead();
    std::vector<DeferredWrite> writes;
    writes.swap(m_deferred);
    m_beginHeldBack = false;
    const QSqlError error = dialectOf(m_engine).sendPipelined(*this, writes, false);
    if (error.isValid()) {
        throw DbError(statementErrorText(m_engine, error));
    }
}

void DbSession::close() {
    m_deferred.clear();
    m_beginHeldBack = false;
    primary.close();
    secondary.close();
    lookup.close();
    m_transactionDepth = 0;
    m_opened = false;
    dropConnection();
}

void DbSession::dropConnection() {
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = database();
            if (db.isOpen()) {
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    // The driver is gone with the connection, and with it the server's prepared
    // statements: the queries are dropped without a word to the server.
    m_prepared.clear();
}

QSqlQuery* DbSession::preparedQuery(const QString& sql) {
    ++m_preparedUses;
    const auto found = m_prepared.find(sql);
    if (found != m_prepared.end()) {
        found->second.lastUse = m_preparedUses;
        return found->second.query.get();
    }
    if (m_prepared.size() >= kMaxPreparedQueries) {
        auto oldest = m_prepared.begin();
        for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        m_prepared.erase(oldest);
    }
    auto query = std::make_unique<QSqlQuery>(database());
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        throw DbError(statementErrorText(m_engine, query->lastError()));
    }
    QSqlQuery* raw = query.get();
    m_prepared.emplace(sql, PreparedQuery{std::move(query), m_preparedUses});
    return raw;
}

bool DbSession::connectionLost() const {
    return dialectOf(m_engine).connectionLost(const_cast<DbSession&>(*this));
}

std::optional<bool> confirmCommit(DbSession& dm, const std::function<bool()>& recorded, int waitMs) {
    QElapsedTimer waited;
    waited.start();
    // The server may not have read the commit yet when the new connection asks:
    // the old session is ended first, so that the answer is final.
    const qint64 oldSession = dm.sessionId();
    const EngineDialect& dialect = dialectOf(dm.engine());
    for (;;) {
        try {
            if (!dm.connectionLost() || dm.reconnectIfLost()) {
                const int left = std::max<int>(0, waitMs - int(waited.elapsed()));
                if (!dialect.endSession(dm, oldSession, left)) {
                    return std::nullopt;
                }
                return recorded();
            }
        } catch (const DbError&) {
            // The link is still down: try again until the time is up.
        }
        if (waited.elapsed() >= waitMs) {
            return std::nullopt;
        }
        QThread::msleep(250);
    }
}

void commitAndConfirm(Transaction& tx, DbSession& dm, const std::function<bool()>& recorded,
                      const QString& what, const QString& howToCheck) {
    try {
        tx.commit();
    } catch (const CommitOutcomeUnknown&) {
        const std::optional<bool> found = confirmCommit(dm, recorded);
        if (!found) {
            throw CommitOutcomeUnknown(unconfirmedAfterLostLinkText(what, howToCheck));
        }
        if (!*found) {
            throw DbError(notRecordedAfterLostLinkText(what));
        }
    }
}

std::optional<DbSession::FinalBatch> runWholeTransaction(DbSession& dm, const std::vector<BatchStatement>& batch,
                                                         const std::function<bool()>& recorded,
                                                         const QString& what, const QString& howToCheck) {
    for (int attempt = 0;; ++attempt) {
        Transaction tx(dm, DbSession::Begin::WithFirstStatement);
        try {
            return dm.runBatchAndCommit(batch);
        } catch (const CommitOutcomeUnknown&) {
            const std::optional<bool> found = confirmCommit(dm, recorded);
            if (!found) {
                throw CommitOutcomeUnknown(unconfirmedAfterLostLinkText(what, howToCheck));
            }
            if (*found) {
                return std::nullopt;
            }
            if (attempt > 0) {
                throw DbError(notRecordedAfterLostLinkText(what));
            }
            // The old session was ended before the look-up: the batch goes
            // again, as when the link is found dead before it is sent.
        }
    }
}

QString notRecordedAfterLostLinkText(const QString& what) {
    return QStringLiteral("与数据库服务器的连接中断。连接恢复后查明：") + what +
           QStringLiteral("没有记账，可以重新操作。");
}

QString unconfirmedAfterLostLinkText(const QString& what, const QString& howToCheck) {
    return QStringLiteral("与数据库服务器的连接中断，无法确认") + what +
           QStringLiteral("是否已经记账。请不要重复操作：") + howToCheck;
}

bool DbSession::reconnectIfLost() {
    if (!m_opened || m_transactionDepth > 0) {
        return false;
    }
    if (isOpen()) {
        QSqlQuery probe(database());
        if (probe.exec(QStringLiteral("select 1"))) {
            return false;  // the connection works: the statement itself failed
        }
    }
    primary.releaseQuery();
    secondary.releaseQuery();
    lookup.releaseQuery();
    dropConnection();
    try {
        connect(m_settings);
    } catch (const DbError&) {
        return false;
    }
    return true;
}

void DbSession::checkSchema() {
    QSqlQuery query(database());
    if (!isOpen() || !query.exec(QStringLiteral("select count(*) from sys")) || !query.next()) {
        const QString text = errorText(query.lastError());
        throw DbError(QStringLiteral("数据库中没有本系统的数据表：") + text);
    }
}

void DbSession::execDirect(const QString& sql) {
    checkNoStreamingRead();
    sendDeferredWrites();
    QSqlQuery query(database());
    if (!query.exec(sql)) {
        throw DbError(errorText(query.lastError()));
    }
}

void DbSession::beginTransaction(Begin how) {
    checkNoStreamingRead();
    if (m_transactionDepth++ > 0) {
        return;  // nested guards join the outer transaction
    }
    const EngineDialect& dialect = dialectOf(m_engine);
    const bool holdBack = how == Begin::WithFirstStatement && m_roundTripSavings && dialect.hasPipeline();
    if (holdBack && isOpen()) {
        // No BEGIN of its own will show a session the server ended meanwhile:
        // what the server said since the last statement is read first.
        dialect.takeInIdleMessages(*this);
    }
    // A connection lost since the last action is opened again first: the
    // driver may refuse the BEGIN without an error of its own.
    if (dialect.connectionLost(*this)) {
        m_transactionDepth = 0;
        if (!reconnectIfLost()) {
            throw DbError(kConnectionLostText);
        }
        m_transactionDepth = 1;
    }
    if (holdBack) {
        m_deferred.insert(m_deferred.begin(), DeferredWrite{QStringLiteral("begin"), {}});
        m_beginHeldBack = true;
        return;
    }
    const QSqlError error = dialect.beginTransaction(database());
    if (!error.isValid()) {
        return;
    }
    const QString text = statementErrorText(m_engine, error);
    m_transactionDepth = 0;
    if (reconnectIfLost() && !dialect.beginTransaction(database()).isValid()) {
        m_transactionDepth = 1;
        return;
    }
    throw DbError(text);
}

void DbSession::lockUntilCommit(const QString& name) {
    if (!inTransaction()) {
        throw DbError(QStringLiteral("没有事务：") + name);
    }
    checkNoStreamingRead();
    sendDeferredWrites();  // a BEGIN held back among them
    const QSqlError error =
        dialectOf(m_engine).lockUntilCommit(database(), QStringLiteral("velstra.") + name);
    if (error.isValid()) {
        throw DbError(statementErrorText(m_engine, error));
    }
}

void DbSession::commit() {
    if (m_transactionDepth == 0) {
        return;
    }
    if (m_transactionDepth == 1) {
        checkNoStreamingRead();  // the transaction stays open for its guard to roll back
    }
    if (--m_transactionDepth > 0) {
        return;
    }
    if (m_beginHeldBack && m_deferred.size() == 1) {
        // Nothing of the transaction went to the server: nothing to commit.
        m_deferred.clear();
        m_beginHeldBack = false;
        return;
    }
    m_beginHeldBack = false;
    if (!m_deferred.empty()) {
        // The writes held back and the commit go in one round trip.
        std::vector<DeferredWrite> writes;
        writes.swap(m_deferred);
        const QSqlError error = dialectOf(m_engine).sendPipelined(*this, writes, true);
        if (error.isValid()) {
            // The batch holds the commit: when the connection broke on the way,
            // it may have been carried out.
            if (connectionLost()) {
                throw CommitOutcomeUnknown(errorText(error));
            }
            database().rollback();
            throw DbError(statementErrorText(m_engine, error));
        }
        return;
    }
    QSqlDatabase db = database();
    if (!db.commit()) {
        if (connectionLost()) {
            throw CommitOutcomeUnknown(errorText(db.lastError()));
        }
        const QString text = statementErrorText(m_engine, db.lastError());
        db.rollback();
        throw DbError(text);
    }
}

void DbSession::rollback() {
    if (m_transactionDepth == 0) {
        return;
    }
    m_transactionDepth = 0;
    m_deferred.clear();  // never sent: nothing to undo on the server
    // Result sets still open would keep SQLite from rolling back.
    primary.close();
    secondary.close();
    lookup.close();
    if (std::exchange(m_beginHeldBack, false)) {
        return;  // the transaction never reached the server
    }
    database().rollback();
}

QString DbSession::dateTimeParameter(const QDateTime& t) {
    return t.toString(QString::fromLatin1(kDateTimeFormat));
}

QDateTime DbSession::parseDateTime(const QVariant& v) {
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

Transaction::Transaction(DbSession& dm, DbSession::Begin how) : m_dm(dm) { m_dm.beginTransaction(how); }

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
