#pragma once

#include <functional>

namespace talvo {

// Turns SIGTERM and SIGINT into a call of onSignal on the main thread, so that the
// process ends through the same path as the menu's quit item.
void installQuitSignalHandlers(std::function<void()> onSignal);

}  // namespace talvo
