#pragma once

#include "platform/ModifierFlags.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace talvo {

// One keyboard event of the whole desktop, in the terms the hotkey code speaks: virtual
// key codes and device-independent modifier flags.
struct KeyEvent {
    // KeyUp: the release of an ordinary key that was seen going down; a modifier key's
    // release is a FlagsChanged without its flag.
    enum class Type { FlagsChanged, KeyDown, KeyUp };

    Type type = Type::KeyDown;
    std::uint16_t keyCode = 0;
    // The flags after this event (for a modifier key: including or excluding its own).
    ModifierFlags modifierFlags = kFlagNone;
    // The key's text in the current layout without Shift or other modifiers; key-down only.
    QString charactersIgnoringModifiers;
    bool isARepeat = false;
    // The display server's own code of the key, which the toolkit reports for the same
    // press when it reaches one of our windows.
    std::uint32_t nativeKeyCode = 0;
};

// The global source of key events: every press, release and modifier change of the desktop,
// whichever window has the focus, our own included.
class KeyMonitor {
public:
    enum class Availability { Running, NoDisplay, NoXInput2 };
    using Handler = std::function<void(const KeyEvent&)>;

    virtual ~KeyMonitor() = default;

    // Delivers every key event to handler on the main thread from now on. Called once.
    virtual Availability start(Handler handler) = 0;
};

}  // namespace talvo
