#pragma once
// The item catalog: the consumption items the till offers, each with a
// four-digit code, a name, a unit price and a remark. Items are added and
// deleted; a changed price is a delete followed by an add.

#include "core/db_session.h"
#include "core/item_codes.h"

#include <QList>
#include <QString>

namespace velstra {

struct CatalogItem {
    QString code;    // kembianh
    QString name;    // kemmingch
    Money price;     // danj, yuan
    QString remark;  // beizh
};

// Every item, in the order the database returns them.
QList<CatalogItem> loadCatalog(DbSession& dm);

enum class ItemAdd { Added, Reserved, Duplicate };

// Adds an item under an already zero-filled code. Refused for the self-service
// code and when the code or the name is taken.
ItemAdd addItem(DbSession& dm, const CatalogItem& item);

enum class ItemDelete { Deleted, Missing };

ItemDelete deleteItem(DbSession& dm, const QString& code);

}  // namespace velstra
