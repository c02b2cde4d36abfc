#pragma once

#include <functional>

namespace velstra {

struct ScreenContext;
class ConnectionScreen;

// Whether this is the first start of an installed program: no confg.ini beside the
// executable and none in the user's configuration folder.
bool isFirstStart(const ScreenContext& ctx);

// First start: writes a confg.ini in the user's configuration folder naming the
// embedded database in the user's data folder, offers it on the connection screen
// (runScreen shows the screen and tells whether the operator pressed 确定), and
// creates the embedded database when the operator keeps it and it does not exist
// yet. False when the operator cancels or the files cannot be made; nothing is
// then left behind.
bool offerFirstConfiguration(ScreenContext& ctx,
                             const std::function<bool(ConnectionScreen&)>& runScreen);

}  // namespace velstra
