/*
 * Holds the statement and look-up machinery shared by every report. ReportStatement gathers the
 * base text and the filter clauses, then binds the date range and texts on open. KeyedLookup
 * answers per-row keys from a last-key shortcut, then a map, then a query, and can fill that map
 * ahead through readEach when the session pipelines reads. The row loops (forEachRow, rewriteRows,
 * readAndName) call progress at fixed counts and stop as soon as it returns false.
 */
#include "lists/report_query.h"

#include "core/item_codes.h"

#include <QSet>
#include <algorithm>
#include <unordered_set>

namespace velstra {

ReportStatement::ReportStatement(QString base, const DateRange* range)
    : m_sql(std::move(base)), m_range(range) {}

// Only the clause text is appended here; the value waits in m_texts and is bound by open(), in the
// order the filters were added.
void ReportStatement::add(const QString& clause, const QString& param, const QString& value) {
    m_sql += clause;
    m_texts.append({param, value});
}

// :a1 and :a2 are bound only when a range was given, so a base text without a date condition must
// be built with a null range.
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
// Reads only the first row; a query with no row gives an empty answer, never an error.
QString firstColumnOf(Statement& st, const QString& sql, const QString& param,
                      const QString& value, const QString& column) {
    st.setSql(sql).bindText(param, value);
    st.open();
    const QString answer = st.isEmpty() ? QString(QLatin1String("")) : st.text(column);
    st.close();
    return answer;
}

// Every row's value of column, in the order the database returns them.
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
    // The self-service name has a fixed code and never reaches the database.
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

namespace {
std::string utf8Of(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
}  // namespace

// The length goes first in 7-bit groups, lowest first, with the high bit set on every group but
// the last. A 5-byte column gets the single byte 5. A 300-byte column gets 0xAC (44 | 0x80), then
// 2 (300 >> 7), then its 300 bytes.
void KeyedLookup::Answer::add(std::string_view column) {
    for (size_t length = column.size();; length >>= 7) {
        if (length < 0x80) {
            m_bytes.push_back(static_cast<char>(length));
            break;
        }
        m_bytes.push_back(static_cast<char>((length & 0x7f) | 0x80));
    }
    m_bytes.append(column);
    ++m_columns;
}

// Walks from the start, decoding each length and skipping that many bytes, so the cost grows with
// the column index; column must be below size().
std::string_view KeyedLookup::Answer::operator[](int column) const {
    size_t at = 0;
    for (int c = 0;; ++c) {
        size_t length = 0;
        int shift = 0;
        unsigned char b = 0;
        do {
            b = static_cast<unsigned char>(m_bytes[at++]);
            length |= static_cast<size_t>(b & 0x7f) << shift;
            shift += 7;
        } while (b & 0x80);
        if (c == column) {
            return std::string_view(m_bytes).substr(at, length);
        }
        at += length;
    }
}

// Goes through the UTF-8 form so that both forms share one cache; each column is turned back into
// text.
QStringList KeyedLookup::operator()(const QString& key) {
    QStringList texts;
    const Answer& answer = (*this)(std::string_view(utf8Of(key)));
    for (int c = 0; c < answer.size(); ++c) {
        const std::string_view column = answer[c];
        texts << QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size()));
    }
    return texts;
}

// The last key is tried first, then every answer kept, and the statement runs only for a key never
// seen. m_lastAnswer can point into m_answers because an unordered_map's elements keep their
// address when it grows.
const KeyedLookup::Answer& KeyedLookup::operator()(std::string_view key) {
    if (m_lastAnswer && key == m_lastKey) {
        return *m_lastAnswer;
    }
    const auto known = m_answers.find(key);
    if (known != m_answers.end()) {
        m_lastKey.assign(key);
        m_lastAnswer = &known->second;
        return known->second;
    }
    m_st.setSql(m_sql).bindText(m_param, QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    m_st.open();
    ++m_runs;
    Answer answer;
    for (const QString& column : m_columns) {
        // With no row every column is empty, so an answer always has as many columns as m_columns.
        answer.add(m_st.isEmpty() ? std::string() : utf8Of(m_st.text(column)));
    }
    m_st.close();
    // An empty answer is kept as well, so a key with no row is not looked up again.
    return m_answers.emplace(std::string(key), std::move(answer)).first->second;
}

bool KeyedLookup::answersTogether() const { return m_st.session().pipelinesReads(); }

// Where reads are not pipelined the column is never scanned; each key is then looked up alone on
// first use.
void KeyedLookup::answerAll(const ReportRows& rows, int column) {
    if (answersTogether()) {
        answerAll(unansweredKeys(rows, column));
    }
}

// The string_views point into rows, so rows must outlive this call. For a column reading A, A, B,
// A with nothing answered, the keys are A then B: the second A is skipped as equal to the row
// before it, the last A by seen.
QStringList KeyedLookup::unansweredKeys(const ReportRows& rows, int column) const {
    QStringList keys;
    std::unordered_set<std::string_view> seen;
    std::string_view previous;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const std::string_view cell = rows.cellBytes(r, column);
        // The next line of the same sale: its key was just seen.
        if (r > 0 && cell == previous) {
            continue;
        }
        previous = cell;
        if (m_answers.find(cell) == m_answers.end() && seen.insert(cell).second) {
            keys << QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
        }
    }
    return keys;
}

// Removes repeated and already-answered keys, sends one run per missing key through readEach, and
// stores each run's answer under the key at the same index in missing.
void KeyedLookup::answerAll(const QStringList& keys) {
    DbSession& dm = m_st.session();
    if (!dm.pipelinesReads()) {
        return;
    }
    QStringList missing;
    QSet<QString> seen;
    for (const QString& key : keys) {
        if (!seen.contains(key) && m_answers.find(std::string_view(utf8Of(key))) == m_answers.end()) {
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
    // Every run answers with the same columns: they are found once.
    QStringList indexedIn;
    std::vector<qsizetype> indexes;
    dm.readEach(m_sql, runs, [&](size_t i, ReadAnswer& a) {
        ++m_runs;
        // Column positions are found once and found again only if a run answers with a different
        // column list.
        if (indexes.empty() || a.columns != indexedIn) {
            indexes.clear();
            for (const QString& column : m_columns) {
                // Names are matched without regard to case.
                const auto found = std::find_if(a.columns.cbegin(), a.columns.cend(), [&](const QString& c) {
                    return c.compare(column, Qt::CaseInsensitive) == 0;
                });
                if (found == a.columns.cend()) {
                    // Throwing leaves answerAll part-way; answers stored by earlier runs stay in
                    // m_answers.
                    throw DbError(QStringLiteral("字段不存在：") + column);
                }
                indexes.push_back(found - a.columns.cbegin());
            }
            indexedIn = a.columns;
        }
        Answer answer;
        bool exact = true;
        for (const qsizetype index : indexes) {
            // Another type's text differs from the program's form of it: such a
            // key is left to be looked up alone when asked for.
            exact = exact && a.textColumns.at(index);
            // Only the first row counts, and a run with no row gives empty columns, as the single
            // look-up does.
            const QVariant v = a.rows.empty() ? QVariant() : a.rows.front().at(index);
            answer.add(v.isNull() ? std::string() : utf8Of(v.toString()));
        }
        // A non-exact answer is not stored, so operator() queries that key alone when it is asked
        // for.
        if (exact) {
            m_answers.emplace(utf8Of(missing.at(static_cast<qsizetype>(i))), std::move(answer));
        }
    }, m_columns);
}

// The look-up is built with one column, so every answer holds exactly one text and constFirst()
// always has one.
QString ItemNameLookup::operator()(const QString& code) {
    if (code == kSelfServiceItemCode) {
        return kSelfServiceName;
    }
    return m_lookup(code).constFirst();
}

// The self-service code is left out because operator() answers it without the catalog.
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

// A line shorter than column gives an empty cell, not an error.
QStringList cellsOf(const QList<QStringList>& lines, int column) {
    QStringList cells;
    cells.reserve(lines.size());
    for (const QStringList& line : lines) {
        cells << line.value(column);
    }
    return cells;
}

// Each time r + 1 is a multiple of kProgressEvery, the rows already copied are released from raw
// and progress is told the count.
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
    // raw is emptied only when every row was copied; a stopped call leaves the rest of raw in
    // place.
    raw.clear();
    return true;
}

// Progress is called once at kFirstBlockRows (64) and at every multiple of kProgressEvery, so a
// list's top shows before the first full interval.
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

// With lookUpBeside, blocks end at 64 rows, then at 8256, 16448 and so on (+8192 each). Each block
// is looked up and copied into rows before progress hears of it, so the rows handed on are already
// named. Without it, blockEnd stays -1, never matches, and everything is named at the end.
bool readAndName(Statement& st, bool lookUpBeside, ReportRows& rows, const Progress& progress,
                 const std::function<void(ReportRows&)>& row, const std::function<void(const ReportRows&)>& lookUp,
                 const std::function<void(const ReportRows&, qsizetype, CellChanges&)>& rewrite) {
    ReportRows raw(rows.columnCount());
    // An empty raw needs no look-up; rewriteRows empties raw, so each block starts from nothing.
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
    // Names the rows after the last full block, or the whole result when the look-ups share the
    // read's session.
    return nameBlock();
}

}  // namespace velstra
