#pragma once

namespace velstra {

struct ScreenContext;

// Reads confg.ini into the session values and opens the connection, telling the
// operator what is wrong. False when the program cannot go on to the login: the
// caller then offers the connection screen and ends.
bool DataModuleCreate(ScreenContext& ctx);

// Names the application; sets no display name, so that each window and message
// box carries exactly its own caption.
void setUpApplication();

// Start-up: configuration, connection, login, main window, event loop.
int runProgram(int argc, char** argv);

}  // namespace velstra
