#pragma once

namespace velstra {

// Start-up: configuration, connection, login, main window, event loop.
int runProgram(int argc, char** argv);

}  // namespace velstra
