#pragma once

#include "hotkeys/ModifierFlags.h"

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

// The five built-in hotkeys; row 0 is also the fallback.
extern std::vector<HotkeyOption> kHotkeyOptions;
// Display names of keys that have no printable character of their own.
extern std::map<std::uint16_t, QString> kKeyNames;

// Fills the two tables (start-up).
void buildHotkeyTables();

ModifierFlags modifierFlag(std::uint16_t keyCode);
std::optional<QString> modifierLabel(std::uint16_t keyCode);

struct Config;

// The hotkey the settings choose: a captured key, a built-in one, or row 0 when they name
// none of these.
HotkeyOption currentHotkey(const Config& cfg);

}  // namespace talvo
