#pragma once

#include "platform/KeyMonitor.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace talvo::test {

// Key events as the desktop's key monitor delivers them, for tests that play keys.

// A modifier key going down or up: the flags after it.
inline KeyEvent flagsChanged(std::uint16_t keyCode, ModifierFlags flags) {
    KeyEvent e;
    e.type = KeyEvent::Type::FlagsChanged;
    e.keyCode = keyCode;
    e.modifierFlags = flags;
    return e;
}

inline KeyEvent keyEvent(KeyEvent::Type type, std::uint16_t keyCode, ModifierFlags flags = kFlagNone,
                         bool repeat = false, QString characters = {}) {
    KeyEvent e;
    e.type = type;
    e.keyCode = keyCode;
    e.modifierFlags = flags;
    e.isARepeat = repeat;
    e.charactersIgnoringModifiers = std::move(characters);
    return e;
}

}  // namespace talvo::test
