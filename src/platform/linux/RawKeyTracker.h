#pragma once

#include "platform/KeyMonitor.h"

#include <optional>
#include <set>
#include <utility>

namespace talvo {

// Turns raw key transitions (press/release of one X key code on one input device) into
// the events the hotkey code expects, keeping the modifier flags from the modifier keys
// themselves: asking the server for its state at each event races with the keys.
class RawKeyTracker {
public:
    // A modifier key gives flags-changed with the new flags, on press and on release;
    // another key gives key-down on press (a repeat while held) and key-up on the release
    // of a press it saw.
    std::optional<KeyEvent> handle(int device, unsigned xKeycode, bool press);

    // The flag of every modifier key now held, on any device.
    ModifierFlags flags() const;

private:
    // Keys held, per device: two keyboards holding the same key release it separately,
    // and a release whose press came before we started is simply not found.
    std::set<std::pair<int, unsigned>> down_;
};

}  // namespace talvo
