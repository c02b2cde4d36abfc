#include "lists/report_query.h"

#include "core/item_codes.h"

#include <QSet>
#include <algorithm>
#include <unordered_set>

namespace velstra {

ReportStatement::ReportStatement(QString base, const DateRange* range)
    : m_sql(std::move(base)), m_range(range) {}

void ReportStatement::add(const QString& clause, const QString& param, const QString& value) {
    m_sql += clause;
    m_texts.append({param, value});
}

void ReportStatement::open(Statement& st) const {
    st.setSql(m_sql);
    if (m_range) {
        st.bindDateTime(QStringLiteral("a1"), m_range->first());
        st.bindDateTime(QStringLiteral("a2"), m_range->last());
    }
    for (const auto& [param, value] : m_texts) {
        st.bindText(param, value);
    }
    st.openStreaming();
}

namespace {
QString firstColumnOf(Statement& st, const QString& sql, const QString& param,
                      const QString& value, const QString& column) {
    st.setSql(sql).bindText(param, value);
    st.open();
    const QString answer = st.isEmpty() ? QString(QLatin1String("")) : st.text(column);
    st.close();
    return answer;
}

QStringList columnOfAll(Statement& st, const QString& sql, const QString& column) {
    QStringList values;
    st.setSql(sql);
    st.open();
    for (; !st.eof(); st.next()) {
        values << st.text(column);
    }
    st.close();
    return values;
}
}  // namespace

QString operatorCodeByName(DbSession& dm, const QString& name) {
    return firstColumnOf(dm.secondary, QStringLiteral("select * from yonghdaim where yonghmingch=:b"),
                         QStringLiteral("b"), name, QStringLiteral("yonghdaim"));
}

QString itemCodeByName(DbSession& dm, const QString& name) {
    if (name == kSelfServiceName) {
        return kSelfServiceItemCode;
    }
    return firstColumnOf(dm.secondary,
                         QStringLiteral("select * from xiaofxiangm where kemmingch=:b1"),
                         QStringLiteral("b1"), name, QStringLiteral("kembianh"));
}

QStringList operatorNames(DbSession& dm) {
    return columnOfAll(dm.secondary, QStringLiteral("select * from yonghdaim"),
                       QStringLiteral("yonghmingch"));
}

QStringList unitNames(DbSession& dm) {
    return columnOfAll(dm.secondary, QStringLiteral("select * from danwbiao"),
                       QStringLiteral("danwmingch"));
}

QStringList itemNames(DbSession& dm) {
    return columnOfAll(dm.secondary, QStringLiteral("select * from xiaofxiangm"),
                       QStringLiteral("kemmingch"));
}

KeyedLookup::KeyedLookup(Statement& st, QString sql, QString param, QStringList columns)
    : m_st(st), m_sql(std::move(sql)), m_param(std::move(param)), m_columns(std::move(columns)) {}

const QStringList& KeyedLookup::operator()(const QString& key) {
    auto it = m_answers.constFind(key);
    if (it != m_answers.constEnd()) {
        return it.value();
    }
    m_st.setSql(m_sql).bindText(m_param, key);
    m_st.open();
    ++m_runs;
    QStringList answer;
    for (const QString& column : m_columns) {
        answer << (m_st.isEmpty() ? QString(QLatin1String("")) : m_st.text(column));
    }
    m_st.close();
    return m_answers.insert(key, answer).value();
}

bool KeyedLookup::answersTogether() const { return m_st.session().pipelinesReads(); }

void KeyedLookup::answerAll(const ReportRows& rows, int column) {
    if (answersTogether()) {
        answerAll(unansweredKeys(rows, column));
    }
}

QStringList KeyedLookup::unansweredKeys(const ReportRows& rows, int column) const {
    QStringList keys;
    std::unordered_set<std::string_view> seen;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const std::string_view cell = rows.cellBytes(r, column);
        if (m_answersByBytes.find(cell) != m_answersByBytes.end() || !seen.insert(cell).second) {
            continue;
        }
        QString key = QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
        if (!m_answers.contains(key)) {
            keys << std::move(key);
        }
    }
    return keys;
}

void KeyedLookup::answerAll(const QStringList& keys) {
    DbSession& dm = m_st.session();
    if (!dm.pipelinesReads()) {
        return;
    }
    QStringList missing;
    QSet<QString> seen;
    for (const QString& key : keys) {
        if (!m_answers.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            missing << key;
        }
    }
    if (missing.isEmpty()) {
        return;
    }
    std::vector<QVariantMap> runs;
    runs.reserve(missing.size());
    for (const QString& key : missing) {
        runs.push_back({{m_param, key}});
    }
    // Only the columns asked for are kept, answer by answer: the statement reads
    // whole rows, and a hundred thousand of them held at once would take hundreds
    // of megabytes.
    dm.readEach(m_sql, runs, [&](size_t i, ReadAnswer& a) {
        ++m_runs;
        QStringList answer;
        bool exact = true;
        for (const QString& column : m_columns) {
            const auto found = std::find_if(a.columns.cbegin(), a.columns.cend(), [&](const QString& c) {
                return c.compare(column, Qt::CaseInsensitive) == 0;
            });
            if (found == a.columns.cend()) {
                throw DbError(QStringLiteral("字段不存在：") + column);
            }
            const qsizetype index = found - a.columns.cbegin();
            // Another type's text differs from the program's form of it: such a
            // key is left to be looked up alone when asked for.
            exact = exact && a.textColumns.at(index);
            const QVariant v = a.rows.empty() ? QVariant() : a.rows.front().at(index);
            answer << (v.isNull() ? QString(QLatin1String("")) : v.toString());
        }
        if (exact) {
            m_answers.insert(missing.at(static_cast<qsizetype>(i)), answer);
        }
    }, m_columns);
}

const QStringList& KeyedLookup::operator()(std::string_view key) {
    const auto known = m_answersByBytes.find(key);
    if (known != m_answersByBytes.end()) {
        return known->second;
    }
    const QString text = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    const QStringList answer = (*this)(text);
    // The key is asked for by its bytes from now on: its answer is kept once,
    // under them (a hundred thousand members' answers twice are megabytes).
    m_answers.remove(text);
    return m_answersByBytes.emplace(std::string(key), answer).first->second;
}

QString ItemNameLookup::operator()(std::string_view code) {
    static const QByteArray selfService = kSelfServiceItemCode.toUtf8();
    if (code == std::string_view(selfService.constData(), static_cast<size_t>(selfService.size()))) {
        return kSelfServiceName;
    }
    return m_lookup(code).constFirst();
}

QString ItemNameLookup::operator()(const QString& code) {
    if (code == kSelfServiceItemCode) {
        return kSelfServiceName;
    }
    return m_lookup(code).constFirst();
}

void ItemNameLookup::answerAll(const QStringList& codes) {
    QStringList catalogCodes;
    catalogCodes.reserve(codes.size());
    for (const QString& code : codes) {
        if (code != kSelfServiceItemCode) {
            catalogCodes << code;
        }
    }
    m_lookup.answerAll(catalogCodes);
}

void ItemNameLookup::answerAll(const ReportRows& rows, int column) {
    if (m_lookup.answersTogether()) {
        answerAll(m_lookup.unansweredKeys(rows, column));
    }
}

QStringList distinctCells(const ReportRows& rows, int column) {
    // Compared as the bytes they are kept in: only the distinct ones become text.
    QStringList cells;
    std::unordered_set<std::string_view> seen;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const std::string_view cell = rows.cellBytes(r, column);
        if (seen.insert(cell).second) {
            cells << QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
        }
    }
    return cells;
}

QStringList cellsOf(const QList<QStringList>& lines, int column) {
    QStringList cells;
    cells.reserve(lines.size());
    for (const QStringList& line : lines) {
        cells << line.value(column);
    }
    return cells;
}

bool rewriteRows(ReportRows& raw, ReportRows& rows, const Progress& progress,
                 const std::function<void(const ReportRows&, qsizetype, CellChanges&)>& rewrite) {
    CellChanges changes;
    for (qsizetype r = 0; r < raw.rowCount(); ++r) {
        changes.clear();
        rewrite(raw, r, changes);
        rows.appendFrom(raw, r, changes);
        if ((r + 1) % kProgressEvery == 0) {
            raw.releaseRowsBefore(r + 1);
            if (progress && !progress(r + 1)) {
                return false;
            }
        }
    }
    raw.clear();
    return true;
}

bool forEachRow(Statement& st, const Progress& progress, const std::function<void()>& row) {
    qint64 done = 0;
    for (; !st.eof(); st.next()) {
        row();
        ++done;
        if ((done % kProgressEvery == 0 || done == kFirstBlockRows) && progress && !progress(done)) {
            return false;
        }
    }
    return true;
}

bool readAndName(Statement& st, bool lookUpBeside, ReportRows& rows, const Progress& progress,
                 const std::function<void(ReportRows&)>& row, const std::function<void(const ReportRows&)>& lookUp,
                 const std::function<void(const ReportRows&, qsizetype, CellChanges&)>& rewrite) {
    ReportRows raw(rows.columnCount());
    const auto nameBlock = [&] {
        if (raw.isEmpty()) {
            return true;
        }
        lookUp(raw);
        return rewriteRows(raw, rows, progress, rewrite);
    };
    qint64 done = 0;
    qint64 blockEnd = lookUpBeside ? kFirstBlockRows : -1;
    for (; !st.eof(); st.next()) {
        row(raw);
        ++done;
        if (done == blockEnd) {
            if (!nameBlock() || (progress && !progress(done))) {
                return false;
            }
            blockEnd = done + kLookUpBlockRows;
        } else if (done % kProgressEvery == 0 && progress && !progress(done)) {
            return false;
        }
    }
    if (!lookUpBeside) {
        // One connection cannot read the look-ups while it still streams the rows.
        st.close();
    }
    return nameBlock();
}

}  // namespace velstra
