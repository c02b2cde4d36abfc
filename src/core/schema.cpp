/*
 * Builds and checks the system's database from schema scripts kept as a resource, one per engine.
 * A script is split into statements at lines ending in a semicolon, and its create-table
 * statements are parsed again for their column names, which databaseUnusableText compares with
 * what the connected database reports before it tries a write. initDatabase drops the system
 * tables it finds, runs the script and writes the first rows; resetDatabase only empties the
 * tables and writes the first rows again; both do their work inside one transaction committed at
 * the end.
 */
#include "core/schema.h"

#include "core/permissions.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>

// The schema files are a resource of the static core library: register them once.
static void registerSchemaResource() {
    // The lambda runs on the first call only, so the resource is registered once; Q_INIT_RESOURCE
    // is needed because resources linked in from a static library are not registered on their own.
    static const bool registered = [] {
        Q_INIT_RESOURCE(schema);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace velstra {

const QStringList& tableNames() {
    static const QStringList names = {
        QStringLiteral("sys"),          QStringLiteral("yonghdaim"),
        QStringLiteral("yonghquanxdaim"), QStringLiteral("history"),
        QStringLiteral("huiyjibxinx"),  QStringLiteral("danwbiao"),
        QStringLiteral("cunkmingx"),    QStringLiteral("jifmingx"),
        QStringLiteral("jifduihmingx"), QStringLiteral("shengrtix"),
        QStringLiteral("xiaofxiangm"),  QStringLiteral("xiaofmingx"),
        QStringLiteral("xiaofmingxliush"), QStringLiteral("xianjxiaofmingx"),
        QStringLiteral("xianjxiaofmingxlius")};
    return names;
}

const QList<QPair<QString, QString>>& defaultSettings() {
    static const QList<QPair<QString, QString>> values = {
        {QStringLiteral("sydwmc"), QStringLiteral("本店")},
        {QStringLiteral("kmmsn"), QStringLiteral("0")},
        {QStringLiteral("jfdh"), QStringLiteral("1")},
        {QStringLiteral("jfdhfs"), QStringLiteral("0")},
        {QStringLiteral("jfsn"), QStringLiteral("1")},
        {QStringLiteral("xfdx"), QStringLiteral("0")},
        {QStringLiteral("xfdy"), QStringLiteral("1")},
        {QStringLiteral("fkdy"), QStringLiteral("1")},
        {QStringLiteral("czdy"), QStringLiteral("1")},
        {QStringLiteral("qhpdy"), QStringLiteral("0")},
        {QStringLiteral("hwbqdy"), QStringLiteral("0")},
    };
    return values;
}

QStringList schemaStatements(Engine engine) {
    registerSchemaResource();
    QFile file(QStringLiteral(":/db/") + engineName(engine) + QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw DbError(QStringLiteral("缺少数据库结构文件：") + file.fileName());
    }
    const QString text = QString::fromUtf8(file.readAll());
    QStringList statements;
    QString current;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only whole comment lines are dropped; a "--" after code on the same line stays in the
        // statement.
        if (line.trimmed().startsWith(QLatin1String("--"))) {
            continue;
        }
        // Newlines are kept because schemaColumns reads one column per line of the table body.
        current += line + QLatin1Char('\n');
        // A statement ends at a line whose last character is ';', which is chopped off; text after
        // the last such line is not returned.
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            QString s = current.trimmed();
            s.chop(1);
            statements << s;
            current.clear();
        }
    }
    return statements;
}

QList<QPair<QString, QStringList>> schemaColumns(Engine engine) {
    // The greedy body capture spans from the first opening bracket to the last closing one, so
    // brackets inside column types such as varchar(20) stay in the body.
    static const QRegularExpression table(
        QStringLiteral(R"(^\s*create\s+table\s+(\w+)\s*\((.*)\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression constraint(
        QStringLiteral(R"(^(primary|unique|constraint|foreign|check)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, QStringList>> tables;
    for (const QString& statement : schemaStatements(engine)) {
        const QRegularExpressionMatch m = table.match(statement);
        if (!m.hasMatch()) {
            continue;
        }
        QStringList columns;
        for (const QString& line : m.captured(2).split(QLatin1Char('\n'))) {
            const QString item = line.trimmed();
            if (item.isEmpty() || constraint.match(item).hasMatch()) {
                continue;
            }
            // The column name is the line's first word with brackets and quotes removed: "[name]
            // varchar(20)" gives name.
            QString name = item.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
            name.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('"'));
            columns << name;
        }
        tables.append({m.captured(1), columns});
    }
    return tables;
}

QString databaseUnusableText(DbSession& dm) {
    QStringList missing;
    for (const auto& [table, columns] : schemaColumns(dm.engine())) {
        // An empty record is taken as a missing table; the columns of a present table are matched
        // ignoring case.
        const QSqlRecord record = dm.database().record(table);
        if (record.isEmpty()) {
            missing << QStringLiteral("数据表 %1").arg(table);
            continue;
        }
        QStringList absent;
        for (const QString& column : columns) {
            bool found = false;
            for (int i = 0; i < record.count() && !found; ++i) {
                found = record.fieldName(i).compare(column, Qt::CaseInsensitive) == 0;
            }
            if (!found) {
                absent << column;
            }
        }
        if (!absent.isEmpty()) {
            missing << QStringLiteral("数据表 %1 的字段 %2").arg(table, absent.join(QStringLiteral("、")));
        }
    }
    // When anything is missing the write probe is not run, so at most one of the two texts is
    // returned.
    if (!missing.isEmpty()) {
        return QStringLiteral(
                   "数据库缺少本程序需要的%1。数据库没有被改动。请检查数据库配置是否指向本系统的数据库，"
                   "或请管理员修复数据库。")
            .arg(missing.join(QStringLiteral("；")));
    }
    // A write that changes nothing tells a database that may only be read.
    QSqlQuery probe(dm.database());
    if (!probe.exec(QStringLiteral("update sys set shuoz = shuoz where 1 = 0"))) {
        return QStringLiteral(
                   "数据库只能读取、不能写入，无法发卡、充值和收款：请检查数据库文件及其所在文件夹的写入权限，"
                   "或数据库用户的权限。数据库没有被改动。（%1）")
            .arg(errorText(probe.lastError()).trimmed());
    }
    return QString();
}

QStringList existingTables(DbSession& dm) {
    // The result keeps the order and spelling of tableNames rather than the database's, so the
    // names can go straight into drop statements.
    const QStringList present = dm.database().tables(QSql::Tables);
    QStringList found;
    for (const QString& name : tableNames()) {
        for (const QString& p : present) {
            // PostgreSQL may report schema-qualified names.
            const QString bare = p.section(QLatin1Char('.'), -1);
            if (bare.compare(name, Qt::CaseInsensitive) == 0) {
                found << name;
                break;
            }
        }
    }
    return found;
}

namespace {

void insertFirstRows(DbSession& dm, const InitOptions& options) {
    Statement& q = dm.primary;
    for (const auto& [key, value] : defaultSettings()) {
        q.setSql(QStringLiteral("insert into sys (bianlming,shuoz) values (:a,:b)"));
        q.bindText(QStringLiteral("a"), key);
        q.bindText(QStringLiteral("b"), value);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into yonghdaim (yonghdaim,yonghmingch,yonghmim,dlbs) values (:a1,:a2,:a3,:a4)"));
    q.bindText(QStringLiteral("a1"), QStringLiteral("0001"));
    q.bindText(QStringLiteral("a2"), options.adminName);
    q.bindText(QStringLiteral("a3"), options.adminPassword);
    q.bindBool(QStringLiteral("a4"), false);
    q.exec();
    // The administrator starts with every permission.
    for (const PermissionEntry& e :
         options.grantAdminEveryPermission ? permissionEntries() : QList<PermissionEntry>{}) {
        q.setSql(QStringLiteral("insert into yonghquanxdaim (yonghdaim,quanxdaim) values (:a,:b)"));
        q.bindText(QStringLiteral("a"), QStringLiteral("0001"));
        q.bindText(QStringLiteral("b"), e.code);
        q.exec();
    }
}

}  // namespace

void initDatabase(DbSession& dm, const InitOptions& options) {
    // The existing tables are looked up before the transaction opens; without replaceExisting the
    // call throws with their names before anything is changed.
    const QStringList present = existingTables(dm);
    if (!present.isEmpty() && !options.replaceExisting) {
        throw DbError(QStringLiteral("数据库中已有数据表：") + present.join(QLatin1Char(',')) +
                      QStringLiteral("。如需重建，请加 --force（原有数据将被删除）。"));
    }
    Transaction tx(dm);
    // Only the system tables that exist are dropped, so a partly created database can be rebuilt
    // without dropping a table that is not there.
    for (const QString& table : present) {
        dm.execDirect(QStringLiteral("drop table ") + table);
    }
    for (const QString& statement : schemaStatements(dm.engine())) {
        dm.execDirect(statement);
    }
    insertFirstRows(dm, options);
    tx.commit();
}

void resetDatabase(DbSession& dm, const InitOptions& options) {
    Transaction tx(dm);
    // Rows are deleted, not tables, so the schema must already exist; the first rows are then
    // written as on a new database.
    for (const QString& table : tableNames()) {
        dm.execDirect(QStringLiteral("delete from ") + table);
    }
    insertFirstRows(dm, options);
    tx.commit();
}

}  // namespace velstra
