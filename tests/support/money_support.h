#pragma once
// Amounts in tests: yuan("12.5") and readable failure messages for Money.

#include "core/money.h"

#include <ostream>

namespace velstra {

inline void PrintTo(const Money& m, std::ostream* os) { *os << m.text().toStdString(); }

namespace test {

inline Money yuan(const char* text) { return moneyFromText(QString::fromUtf8(text)); }

}  // namespace test
}  // namespace velstra
