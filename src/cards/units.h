#pragma once
// Member units: the employers or organisations members belong to. Units are
// added and deleted by name; members keep their own copy of the unit name.

#include "core/db_session.h"

#include <QList>
#include <QString>

namespace velstra {

struct Unit {
    QString name;     // danwmingch
    QString address;  // danwdizh
    QString phone;    // dianhhaom
};

// Every unit, in the order the database returns them.
QList<Unit> loadUnits(DbSession& dm);

enum class UnitAdd { Added, Duplicate };

// Adds a unit as typed. Refused when a unit of that name exists.
UnitAdd addUnit(DbSession& dm, const Unit& unit);

enum class UnitDelete { Deleted, Missing };

// Deletes the unit of that name.
UnitDelete deleteUnit(DbSession& dm, const QString& name);

}  // namespace velstra
