#pragma once
// How long work reports how far it got and learns that it should stop.

#include <QtGlobal>
#include <functional>

namespace velstra {

// Called every so often with the units done so far (rows, groups); false stops the work.
using Progress = std::function<bool(qint64 done)>;
// Rows read or written between two calls of a Progress.
constexpr qint64 kProgressEvery = 2048;

}  // namespace velstra
