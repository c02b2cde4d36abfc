#pragma once
// The daily copy of the embedded database, started with the program.

namespace velstra {

struct ScreenContext;

// At the program's start on the embedded database: takes the day's copy
// (daily_backup.h) on a background thread; a failure is told to the operator
// when it is known. Nothing on a server database.
void startDailyBackup(ScreenContext& ctx);

}  // namespace velstra
