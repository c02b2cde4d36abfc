/*
 * Reads, adds and deletes rows of danwbiao keyed by unit name. Adding and deleting first check for
 * the exact name with unitExists, then run their own statement on the same primary statement.
 */
#include "cards/units.h"

namespace velstra {

namespace {

// Matches the name exactly as given.
bool unitExists(DbSession& dm, const QString& name) {
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from danwbiao where danwmingch=:a"));
    q.bindText(QStringLiteral("a"), name);
    return q.exists();
}

}  // namespace

QList<Unit> loadUnits(DbSession& dm) {
    QList<Unit> units;
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("select * from danwbiao"));
    q.open();
    for (; !q.eof(); q.next()) {
        units.append({q.text(QStringLiteral("danwmingch")), q.text(QStringLiteral("danwdizh")),
                      q.text(QStringLiteral("dianhhaom"))});
    }
    q.close();
    return units;
}

UnitAdd addUnit(DbSession& dm, const Unit& unit) {
    // A unit is refused whenever any row already has this name; address and phone play no part in
    // the check.
    if (unitExists(dm, unit.name)) {
        return UnitAdd::Duplicate;
    }
    Statement& q = dm.primary;
    q.setSql(QStringLiteral(
        "insert into danwbiao (danwmingch,danwdizh,dianhhaom) values (:a1,:a2,:a3)"));
    q.bindText(QStringLiteral("a1"), unit.name);
    q.bindText(QStringLiteral("a2"), unit.address);
    q.bindText(QStringLiteral("a3"), unit.phone);
    q.exec();
    return UnitAdd::Added;
}

// Missing when no row has this name; otherwise every row with this name is deleted.
UnitDelete deleteUnit(DbSession& dm, const QString& name) {
    if (!unitExists(dm, name)) {
        return UnitDelete::Missing;
    }
    Statement& q = dm.primary;
    q.setSql(QStringLiteral("delete from danwbiao where danwmingch=:a"));
    q.bindText(QStringLiteral("a"), name);
    q.exec();
    return UnitDelete::Deleted;
}

}  // namespace velstra
