#pragma once
// What every report shares: the date range, the main statement built from a
// base text and the filters in use, the name-to-code look-ups, the per-row
// look-ups remembered per distinct key, and the lists of names the filter boxes
// offer.

#include "core/db_session.h"
#include "lists/report_table.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velstra {

// The sessions a report reads through: its main statement on read, the per-row
// look-ups and the name-to-code look-ups on lookups. With two sessions the
// look-ups run while the main statement still streams, so that rows come out
// with their names a block at a time; with one (the same session twice) every
// row is read first and looked up after.
struct ReportSessions {
    ReportSessions(DbSession& one) : read(one), lookups(one) {}  // NOLINT(google-explicit-constructor)
    ReportSessions(DbSession& readOn, DbSession& lookUpOn) : read(readOn), lookups(lookUpOn) {}
    bool lookUpBeside() const { return &read != &lookups; }
    DbSession& read;
    DbSession& lookups;
};

// Rows of a list's first block: about a screenful, so that a list shows its
// top as soon as that much is read.
constexpr qint64 kFirstBlockRows = 64;
// Rows read between two rounds of look-ups when they run beside the read.
constexpr qint64 kLookUpBlockRows = 8192;

// The value of an operator or item box that means "no filter".
inline const QString kAllEntries = QStringLiteral("全部");
inline const QString kSelfServiceName = QStringLiteral("自助消费");

// A report's date range: the whole start day to the whole end day. The start
// binds at 00:00:00.000 and the end at 23:59:59.999, so every instant falls in
// exactly one day's report.
struct DateRange {
    QDate start;
    QDate end;
    QDateTime first() const { return QDateTime(start, QTime(0, 0, 0, 0)); }
    QDateTime last() const { return QDateTime(end, QTime(23, 59, 59, 999)); }
};

// The main statement: a base text holding the date condition (:a1, :a2) and the
// clauses of the filters in use, each bound by its fixed parameter name.
class ReportStatement {
public:
    ReportStatement(QString base, const DateRange* range);
    // Appends clause (it begins with " and ") and binds param to value as text.
    void add(const QString& clause, const QString& param, const QString& value);
    const QString& sql() const { return m_sql; }
    // Sets the statement on st, binds every value and opens it.
    void open(Statement& st) const;

private:
    QString m_sql;
    QList<QPair<QString, QString>> m_texts;
    const DateRange* m_range;
};

// Operator code of a name ("select * from yonghdaim where yonghmingch=:b" in
// secondary); empty when no operator has the name.
QString operatorCodeByName(DbSession& dm, const QString& name);
// Item code for the item box: "9999" for 自助消费, else the code of the name
// ("select * from xiaofxiangm where kemmingch=:b1"), empty when unknown.
QString itemCodeByName(DbSession& dm, const QString& name);

// Names offered by the filter boxes, in the order the database returns them.
QStringList operatorNames(DbSession& dm);
QStringList unitNames(DbSession& dm);
QStringList itemNames(DbSession& dm);

// A per-row look-up statement, run once per distinct key of one query and its
// answer reused: same statement text, same answers, a fraction of the round
// trips. The columns are empty when no row answers.
class KeyedLookup {
public:
    // An answer: the columns asked for, as UTF-8, kept one after another in one
    // string (each behind its length): a hundred thousand members' answers are
    // a hundred thousand small strings, not three times as many.
    class Answer {
    public:
        void add(std::string_view column);
        std::string_view operator[](int column) const;
        int size() const { return m_columns; }

    private:
        std::string m_bytes;
        int m_columns = 0;
    };

    KeyedLookup(Statement& st, QString sql, QString param, QStringList columns);
    QStringList operator()(const QString& key);
    // The same for a key given as the UTF-8 bytes a list keeps it in: a key met
    // before is answered without making it text, and the answer is the bytes
    // the list keeps as well.
    const Answer& operator()(std::string_view key);
    // Looks up every key not answered yet, the runs sent together where the
    // engine can (a round trip per batch, not per key); elsewhere each key is
    // looked up when it is first asked for. Throws DbError when a look-up fails.
    void answerAll(const QStringList& keys);
    // The same for the keys in one column of rows; the column is not even read
    // where the engine looks keys up one by one.
    void answerAll(const ReportRows& rows, int column);
    bool answersTogether() const;
    // The distinct keys of one column of rows that have no answer yet, in the
    // order they first appear; a key answered before is not even made text.
    QStringList unansweredKeys(const ReportRows& rows, int column) const;
    int statementsRun() const { return m_runs; }

private:
    Statement& m_st;
    QString m_sql;
    QString m_param;
    QStringList m_columns;
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Every answer once, under its key's UTF-8.
    std::unordered_map<std::string, Answer, BytesHash, std::equal_to<>> m_answers;
    // The key asked for last and its answer: the lines of one sale follow one
    // another and share their card.
    std::string m_lastKey;
    const Answer* m_lastAnswer = nullptr;
    int m_runs = 0;
};

// The name of a sale line's item: 自助消费 for "9999" without a look-up, else
// the catalog name of the code (empty when the item is gone).
class ItemNameLookup {
public:
    ItemNameLookup(Statement& st, const QString& sql, const QString& param)
        : m_lookup(st, sql, param, {QStringLiteral("kemmingch")}) {}
    QString operator()(const QString& code);
    void answerAll(const QStringList& codes);
    int statementsRun() const { return m_lookup.statementsRun(); }

private:
    KeyedLookup m_lookup;
};

// One column of lines.
QStringList cellsOf(const QList<QStringList>& lines, int column);

// Rewrites the rows of raw into rows once the main statement is closed, so that
// the per-row look-ups never run while a result is still being read (one
// connection cannot serve both on every engine). raw's memory is given back as
// its rows are copied, so the two together never hold the list twice.
// rewrite() names the cells of raw's row that change, column and new text.
using CellChanges = ReportRows::CellChanges;
bool rewriteRows(ReportRows& raw, ReportRows& rows, const Progress& progress,
                 const std::function<void(const ReportRows&, qsizetype, CellChanges&)>& rewrite);

// Runs over every row of an open statement, calling row() for each, and
// progress after the first block's rows and then every few thousand rows.
// Returns false when progress stopped it.
bool forEachRow(Statement& st, const Progress& progress, const std::function<void()>& row);

// Reads every row of the open statement and names its looked-up cells: row(raw)
// appends the row as read, its keys still codes; lookUp(raw) answers the keys
// raw holds; rewrite() names a row's looked-up cells as it is copied into rows.
// Where the look-ups have a session of their own this goes a block at a time
// (the first block a screenful) and progress follows each block; otherwise the
// whole result is read, the statement closed, and then looked up. False when
// progress stopped it.
bool readAndName(Statement& st, bool lookUpBeside, ReportRows& rows, const Progress& progress,
                 const std::function<void(ReportRows&)>& row, const std::function<void(const ReportRows&)>& lookUp,
                 const std::function<void(const ReportRows&, qsizetype, CellChanges&)>& rewrite);

}  // namespace velstra
