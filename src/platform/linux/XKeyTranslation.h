#pragma once

#include "platform/ModifierFlags.h"

#include <cstdint>

namespace talvo {

// Keys the other platform has no virtual code for get this base plus their X key code,
// outside that platform's range, so they can still be captured and matched.
inline constexpr std::uint16_t kUnmappedKeyBase = 0x1000;

// The virtual key code of an X key code (evdev keyboards: X code = evdev code + 8).
// Positional, so it does not depend on the layout.
std::uint16_t macKeyCode(unsigned xKeycode);

// The device-independent flag an X modifier key holds while it is down; none for others
// (Caps Lock included: it is a lock, not a held modifier).
ModifierFlags modifierFlagOfXKey(unsigned xKeycode);

// Whether the key reports flags-changed events instead of key-down.
bool isModifierXKey(unsigned xKeycode);

}  // namespace talvo
