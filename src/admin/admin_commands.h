#pragma once
// The velstra-admin subcommands that read or copy a whole database: verify,
// copy and backup. Each takes the process's arguments (program name first, then
// the subcommand), prints what it did and returns the process exit code.

#include "admin/db_copy.h"

#include <QStringList>
#include <functional>

namespace velstra {

// Exit codes shared by the subcommands.
inline constexpr int kAdminOk = 0;
inline constexpr int kAdminFaults = 1;  // the books do not hold, the copy differs
inline constexpr int kAdminFailed = 2;  // could not run: arguments, confg.ini, database
inline constexpr int kAdminInterrupted = 130;  // stopped by Ctrl-C or SIGTERM, nothing written

int runVerifyCommand(const QStringList& arguments);
// watch, when given, sees the copy's progress after every batch.
int runCopyCommand(const QStringList& arguments,
                   const std::function<void(const CopyProgress&)>& watch = {});
int runBackupCommand(const QStringList& arguments);

}  // namespace velstra
