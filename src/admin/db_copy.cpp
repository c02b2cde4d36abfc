/*
 * Copies every table between database sessions of any two engines, then compares both sides. The
 * layout of tables and columns, with a value kind per column, is parsed once from the PostgreSQL
 * schema text. copyDatabase reads the source under a ReadSnapshot, prepares the target in one
 * Transaction, and streams each table's rows into a BatchInsert, which converts every value with
 * valueForTarget and sends multi-row inserts. It commits only after the last table. compare then
 * runs one count-and-sums query per table on each side and marks tables whose count or sums
 * disagree.
 */
#include "admin/db_copy.h"

#include "core/db_read.h"
#include "core/schema.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

namespace velstra {

namespace {

enum class ColumnKind { Text, Real, Integer, Boolean, DateTime };

struct Column {
    QString name;
    ColumnKind kind;
};

struct Table {
    QString name;
    QList<Column> columns;
};

// Matching is on the lowered, trimmed type: "double precision" gives Real, "integer" Integer,
// "boolean" Boolean, "timestamp" DateTime; anything unlisted, such as "varchar(20)" or "bigint",
// falls back to Text.
ColumnKind kindOfType(const QString& type) {
    const QString t = type.trimmed().toLower();
    if (t.startsWith(QLatin1String("double")) || t == QLatin1String("float")) {
        return ColumnKind::Real;
    }
    if (t == QLatin1String("integer") || t == QLatin1String("int")) {
        return ColumnKind::Integer;
    }
    if (t.startsWith(QLatin1String("bool")) || t == QLatin1String("bit")) {
        return ColumnKind::Boolean;
    }
    if (t.startsWith(QLatin1String("timestamp")) || t.startsWith(QLatin1String("datetime"))) {
        return ColumnKind::DateTime;
    }
    return ColumnKind::Text;
}

// The tables and their columns in the order the schema declares them, with the
// kind of value each holds, read from the PostgreSQL schema (the one whose
// column types name every kind).
const QList<Table>& tables() {
    static const QList<Table> all = [] {
        QList<Table> result;
        // Only whole "create table name (...)" statements match; the greedy group runs to the last
        // closing parenthesis, and other statements are skipped.
        static const QRegularExpression create(
            QStringLiteral("^create table (\\w+) \\((.*)\\)$"),
            QRegularExpression::DotMatchesEverythingOption);
        for (const QString& statement : schemaStatements(Engine::PostgreSQL)) {
            const QRegularExpressionMatch m = create.match(statement.trimmed());
            if (!m.hasMatch()) {
                continue;
            }
            Table table{m.captured(1), {}};
            // Each comma-separated item is read as one column: text before the first blank is the
            // name, and the rest before " default" is the type, so "x double precision default 0"
            // gives x, Real. An item without a blank becomes both name and type.
            for (const QString& line : m.captured(2).split(QLatin1Char(','))) {
                const QString item = line.trimmed();
                const qsizetype blank = item.indexOf(QLatin1Char(' '));
                table.columns.append(
                    Column{item.left(blank), kindOfType(item.mid(blank + 1).section(
                                                 QStringLiteral(" default"), 0, 0))});
            }
            result.append(table);
        }
        return result;
    }();
    return all;
}

QString columnList(const Table& table) {
    QStringList names;
    for (const Column& c : table.columns) {
        names << c.name;
    }
    return names.join(QLatin1Char(','));
}

// The value as the target column takes it. A null stays null (typed, so every
// driver binds it), an empty text stays the empty text, a date-time becomes the
// canonical text each engine stores or parses, a double keeps its bits.
QVariant valueForTarget(const QVariant& v, ColumnKind kind) {
    if (v.isNull()) {
        switch (kind) {
            case ColumnKind::Real:
                // Each null carries its column's type so that drivers that pick a parameter type
                // from the value bind a null of the right kind.
                return QVariant(QMetaType::fromType<double>());
            case ColumnKind::Integer:
                return QVariant(QMetaType::fromType<qlonglong>());
            case ColumnKind::Boolean:
                return QVariant(QMetaType::fromType<bool>());
            case ColumnKind::Text:
            case ColumnKind::DateTime:
                return QVariant(QMetaType::fromType<QString>());
        }
    }
    switch (kind) {
        case ColumnKind::Real:
            return QVariant(v.toDouble());
        case ColumnKind::Integer:
            return QVariant(v.toLongLong());
        case ColumnKind::Boolean:
            // Text booleans: trimmed and lowered, "1", "true" and "t" are true and any other text
            // is false; other types go through toBool.
            if (v.metaType().id() == QMetaType::QString) {
                const QString s = v.toString().trimmed().toLower();
                return QVariant(s == QLatin1String("1") || s == QLatin1String("true") ||
                                s == QLatin1String("t"));
            }
            return QVariant(v.toBool());
        case ColumnKind::DateTime:
            if (v.metaType().id() == QMetaType::QDateTime ||
                v.metaType().id() == QMetaType::QDate) {
                // Only date and date-time values are reformatted; a date-time held as text falls
                // through and is copied as text.
                return QVariant(DbSession::dateTimeParameter(DbSession::parseDateTime(v)));
            }
            break;
        case ColumnKind::Text:
            break;
    }
    const QString s = v.toString();
    // A null string from toString is replaced by an empty one, so empty text never turns into null
    // on the target.
    return QVariant(s.isNull() ? QString(QLatin1String("")) : s);
}

// Several rows per statement: far fewer round trips to a server, while the
// parameters stay below every engine's limit (SQL Server: 2100, old SQLite: 999).
int rowsPerBatch(const Table& table) {
    // With 12 columns, 999 / 12 = 83 rows, i.e. 996 parameters; 3 columns would allow 333 but are
    // capped at 200; over 999 columns still gives 1 row.
    return std::max(1, std::min(200, 999 / static_cast<int>(table.columns.size())));
}

QString insertText(const Table& table, int rows) {
    QStringList marks;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        marks << QStringLiteral("?");
    }
    // For 3 columns and 2 rows the text is "insert into t (a,b,c) values (?,?,?),(?,?,?)".
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int i = 0; i < rows; ++i) {
        all << one;
    }
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(table.name, columnList(table), all.join(QLatin1Char(',')));
}

// Gathers converted values row after row into one flat list and binds them by position. The
// full-size statement is prepared once and reused for every full batch; finish prepares a
// statement for exactly the leftover rows.
class BatchInsert {
public:
    BatchInsert(DbSession& target, const Table& table)
        : m_target(target), m_table(table), m_batch(rowsPerBatch(table)) {
        m_full = prepare(m_batch);
    }

    void add(const QSqlQuery& row) {
        for (qsizetype i = 0; i < m_table.columns.size(); ++i) {
            // Relies on the source select listing the columns in the order of columnList.
            m_values.append(valueForTarget(row.value(static_cast<int>(i)), m_table.columns[i].kind));
        }
        // run clears the values and the row count only after a successful exec, so a failed batch
        // throws with its values still held.
        if (++m_rows == m_batch) {
            run(m_full);
        }
    }

    void finish() {
        if (m_rows > 0) {
            QSqlQuery rest = prepare(m_rows);
            run(rest);
        }
    }

private:
    QSqlQuery prepare(int rows) {
        QSqlQuery q(m_target.database());
        if (!q.prepare(insertText(m_table, rows))) {
            throw DbError(errorText(q.lastError()));
        }
        return q;
    }

    void run(QSqlQuery& q) {
        for (qsizetype i = 0; i < m_values.size(); ++i) {
            q.bindValue(static_cast<int>(i), m_values[i]);
        }
        if (!q.exec()) {
            throw DbError(m_table.name + QStringLiteral(": ") + errorText(q.lastError()));
        }
        m_values.clear();
        m_rows = 0;
    }

    DbSession& m_target;
    // Refers into the static list from tables(), which lives for the whole program.
    const Table& m_table;
    const int m_batch;
    QSqlQuery m_full;
    QVariantList m_values;
    int m_rows = 0;
};

qint64 rowCount(DbSession& dm, const QString& table) {
    return selectValue(dm, QStringLiteral("select count(*) from ") + table).toLongLong();
}

// Makes the target ready inside the open transaction: creates the tables, or
// empties the first rows of a database that init-db has just created.
void prepareTarget(DbSession& target) {
    // Without any tables the target's own engine schema is created, inside the caller's
    // transaction.
    const QStringList present = existingTables(target);
    if (present.isEmpty()) {
        for (const QString& statement : schemaStatements(target.engine())) {
            target.execDirect(statement);
        }
        return;
    }
    if (present.size() != tableNames().size()) {
        throw DbError(QStringLiteral("目标数据库只有部分数据表（%1），请先用 init-db --force 重建。")
                          .arg(present.join(QLatin1Char(','))));
    }
    static const QStringList firstRows = {QStringLiteral("sys"), QStringLiteral("yonghdaim"),
                                          QStringLiteral("yonghquanxdaim")};
    for (const QString& table : tableNames()) {
        // Rows of sys and yonghquanxdaim are ignored, as is yonghdaim's '0001' row; any other row
        // in any table counts as data. So a target holding only these first rows passes as new.
        const qint64 rows = table == QLatin1String("yonghdaim")
                                ? selectValue(target, QStringLiteral("select count(*) from yonghdaim "
                                                                     "where yonghdaim <> '0001'"))
                                      .toLongLong()
                            : firstRows.contains(table) ? 0
                                                        : rowCount(target, table);
        if (rows > 0) {
            throw DbError(QStringLiteral("目标数据库已有数据（表 %1 有 %2 行），复制只写入新数据库。")
                              .arg(table)
                              .arg(rows));
        }
    }
    // Those first rows are deleted so that the source's own rows take their place without
    // clashing.
    for (const QString& table : firstRows) {
        target.execDirect(QStringLiteral("delete from ") + table);
    }
}

QList<TableTotals> compare(DbSession& source, DbSession& target) {
    QList<TableTotals> result;
    for (const Table& table : tables()) {
        TableTotals totals;
        totals.table = table.name;
        QStringList select{QStringLiteral("count(*)")};
        // Kept parallel to totals.columns, so whole[i] tells whether the i-th summed column needs
        // exact equality.
        QList<bool> whole;  // integer sums are exact on every engine
        for (const Column& c : table.columns) {
            if (c.kind == ColumnKind::Real || c.kind == ColumnKind::Integer) {
                whole << (c.kind == ColumnKind::Integer);
                totals.columns << c.name;
                select << QStringLiteral("sum(%1)").arg(c.name)
                       << QStringLiteral("sum(abs(%1))").arg(c.name);
            }
        }
        const QString sql = QStringLiteral("select %1 from %2").arg(select.join(QLatin1Char(',')), table.name);
        QSqlQuery s = selectRows(source, sql);
        QSqlQuery t = selectRows(target, sql);
        // An aggregate without group by yields one row on each side, even for an empty table.
        s.next();
        t.next();
        totals.sourceRows = s.value(0).toLongLong();
        totals.targetRows = t.value(0).toLongLong();
        totals.same = totals.sourceRows == totals.targetRows;
        for (int i = 0; i < totals.columns.size(); ++i) {
            const double a = s.value(1 + 2 * i).toDouble();
            const double b = t.value(1 + 2 * i).toDouble();
            totals.sourceSums << a;
            totals.targetSums << b;
            // The same values added up by two engines, each in its own way, may
            // differ by the rounding of every addition: at most (n - 1) units of
            // the last place of the sum of the magnitudes on each side. Any
            // difference beyond that is a value that changed.
            const double magnitude =
                std::max(s.value(2 + 2 * i).toDouble(), t.value(2 + 2 * i).toDouble());
            // With 1000 rows and a magnitude of 1e6 the allowed gap is 2 × 1000 × 2^-53 × 1e6,
            // about 2.2e-7.
            const double rounding = 2.0 * static_cast<double>(std::max<qint64>(totals.sourceRows, 1)) *
                                    std::ldexp(1.0, -53) * magnitude;
            // Integer sums must match exactly; real sums may differ up to the rounding bound. A
            // differing row count already set same to false above.
            if (whole[i] ? a != b : std::fabs(a - b) > rounding) {
                totals.same = false;
            }
        }
        result << totals;
    }
    return result;
}

}  // namespace

QList<TableTotals> compareDatabases(DbSession& source, DbSession& target) {
    return compare(source, target);
}

QList<TableTotals> copyDatabase(DbSession& source, DbSession& target, const CopyOptions& options) {
    const auto stopIfCancelled = [&] {
        // Throwing leaves the transaction's scope before its commit, which is how a cancel ends
        // with nothing committed.
        if (options.cancelled && options.cancelled()) {
            throw CopyCancelled();
        }
    };
    // Lives until the function returns, so both the copy and the final comparison read the source
    // under it.
    ReadSnapshot snapshot(source);
    {
        Transaction tx(target);
        prepareTarget(target);
        for (const Table& table : tables()) {
            stopIfCancelled();
            // The total is counted once, before the rows are read.
            CopyProgress progress{table.name, 0, rowCount(source, table.name)};
            if (options.progress) {
                options.progress(progress);
            }
            BatchInsert insert(target, table);
            QSqlQuery rows = selectRows(
                source, QStringLiteral("select %1 from %2").arg(columnList(table), table.name));
            const int batch = rowsPerBatch(table);
            while (rows.next()) {
                insert.add(rows);
                // Progress and the cancel check come with each full batch: with 83 rows per batch,
                // after rows 83, 166 and so on.
                if (++progress.copied % batch == 0) {
                    if (options.progress) {
                        options.progress(progress);
                    }
                    stopIfCancelled();
                }
            }
            // The last short batch is sent before the final progress report for this table.
            insert.finish();
            if (options.progress) {
                options.progress(progress);
            }
        }
        // A cancel after the last table still throws, so a stop requested at any point before the
        // commit leaves the target as it was.
        stopIfCancelled();
        tx.commit();
    }
    // Runs after the commit, so the target's side reflects what was actually written.
    return compare(source, target);
}

}  // namespace velstra
