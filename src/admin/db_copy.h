#pragma once
// Copying a whole shop from one database to another, between any two engines:
// every table, in one transaction on the target, row by row in batches, each
// value with its type kept. Afterwards both sides are compared table by table.

#include "core/db_session.h"

#include <QList>
#include <QString>
#include <functional>

namespace velstra {

struct CopyProgress {
    QString table;
    qint64 copied = 0;  // rows of this table copied so far
    qint64 total = 0;   // rows of this table in the source
};

// Row count and the sums of the money and points columns of one table, as each
// side holds them.
struct TableTotals {
    QString table;
    qint64 sourceRows = 0;
    qint64 targetRows = 0;
    QStringList columns;  // the summed columns
    QList<double> sourceSums;
    QList<double> targetSums;
    bool same = true;
};

struct CopyOptions {
    std::function<void(const CopyProgress&)> progress;  // after every batch
    // Asked before every batch and before the commit; true stops the copy as a
    // failure does (CopyCancelled), with nothing written.
    std::function<bool()> cancelled;
};

// The copy was stopped by CopyOptions::cancelled.
class CopyCancelled : public DbError {
public:
    CopyCancelled() : DbError(QStringLiteral("interrupted")) {}
};

// Copies every table of the source into the target and compares the two.
// The target must be new: without the tables (they are created in the same
// transaction) or as init-db leaves it (its first rows give way to the
// source's). Throws DbError when the target holds data or a statement fails,
// CopyCancelled when it is stopped; then the target is left as it was.
QList<TableTotals> copyDatabase(DbSession& source, DbSession& target, const CopyOptions& options = {});

// Compares the two databases table by table as they stand.
QList<TableTotals> compareDatabases(DbSession& source, DbSession& target);

}  // namespace velstra
