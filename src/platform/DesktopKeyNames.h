#pragma once

#include "platform/ModifierFlags.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace talvo {

// How each desktop's shortcut settings name one key.
struct DesktopKeyNames {
    QString gnomeAccelerator;  // GSettings custom keybinding "binding"
    QString swayBindsym;       // sway/i3 bindsym key
    QString kdeKeySequence;    // KGlobalAccel key sequence; empty for a modifier alone
    QString kdeModifierOnly;   // kwinrc [ModifierOnlyShortcuts] key; empty for other keys
    bool operator==(const DesktopKeyNames&) const = default;
};

// The names of a virtual key code (a modifier alone when flag is set); none for a key the
// desktops cannot bind by name (Fn, letters whose symbol depends on the layout).
std::optional<DesktopKeyNames> desktopKeyNames(std::uint16_t keyCode, ModifierFlags flag);

}  // namespace talvo
