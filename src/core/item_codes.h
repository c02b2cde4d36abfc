#pragma once
// Item codes with a meaning of their own, known to the till and to the lists.

#include <QString>

namespace velstra {

// The code of the till's self-service amount line; never stored in the catalog.
inline const QString kSelfServiceItemCode = QStringLiteral("9999");

}  // namespace velstra
