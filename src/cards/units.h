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
QList<Unit> loadUnits(Tf_dm& dm);

enum class UnitAdd { Added, Duplicate };

// Adds a unit as typed. Refused when a unit of that name exists.
UnitAdd addUnit(Tf_dm& dm, const Unit& unit);

enum class UnitDelete { Deleted, Missing };

// Deletes the unit of that name.
UnitDelete deleteUnit(Tf_dm& dm, const QString& name);

}  // namespace velstra
