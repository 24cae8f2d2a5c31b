#pragma once

#include "platform/ModifierFlags.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace talvo {

// One selectable hotkey: a modifier pressed on its own (flag set) or an ordinary key.
struct HotkeyOption {
    QString id;
    QString nlLabel;
    QString enLabel;
    std::uint16_t keyCode = 0;
    ModifierFlags flag = kFlagNone;

    QString label() const;
    bool operator==(const HotkeyOption&) const = default;
};

// The five built-in hotkeys; row 0 is also the fallback. Each row's label() follows the
// interface language at the time it is asked.
const std::vector<HotkeyOption>& hotkeyOptions();
// Display names of keys that have no printable character of their own.
const std::map<std::uint16_t, QString>& keyNames();

ModifierFlags modifierFlag(std::uint16_t keyCode);
std::optional<QString> modifierLabel(std::uint16_t keyCode);

struct Config;

// The hotkey the settings choose: a captured key, a built-in one, or row 0 when they name
// none of these.
HotkeyOption currentHotkey(const Config& cfg);

}  // namespace talvo
