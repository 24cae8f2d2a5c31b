#include "platform/DesktopKeyNames.h"

namespace talvo {
namespace {

struct Row {
    std::uint16_t code;
    const char* keysym;      // the X keysym name, which GNOME and sway both use
    const char* kde;         // KGlobalAccel's name of the key
    const char* kdeModOnly;  // kwinrc's name of a modifier; KWin cannot tell left from right
};

// Modifiers as keys on their own; then keys whose symbol does not depend on the layout.
constexpr Row kRows[] = {
    {KeyCode::RightCommand, "Super_R", "", "Meta"},
    {KeyCode::LeftCommand, "Super_L", "", "Meta"},
    {KeyCode::RightOption, "Alt_R", "", "Alt"},
    {KeyCode::LeftOption, "Alt_L", "", "Alt"},
    {KeyCode::RightControl, "Control_R", "", "Control"},
    {KeyCode::LeftControl, "Control_L", "", "Control"},
    {KeyCode::RightShift, "Shift_R", "", "Shift"},
    {KeyCode::LeftShift, "Shift_L", "", "Shift"},
    {122, "F1", "F1", ""},
    {120, "F2", "F2", ""},
    {99, "F3", "F3", ""},
    {118, "F4", "F4", ""},
    {96, "F5", "F5", ""},
    {97, "F6", "F6", ""},
    {98, "F7", "F7", ""},
    {100, "F8", "F8", ""},
    {101, "F9", "F9", ""},
    {109, "F10", "F10", ""},
    {103, "F11", "F11", ""},
    {111, "F12", "F12", ""},
    {105, "F13", "F13", ""},
    {107, "F14", "F14", ""},
    {113, "F15", "F15", ""},
    {106, "F16", "F16", ""},
    {64, "F17", "F17", ""},
    {79, "F18", "F18", ""},
    {80, "F19", "F19", ""},
    {90, "F20", "F20", ""},
    {KeyCode::Space, "space", "Space", ""},
    {KeyCode::Return, "Return", "Return", ""},
    {KeyCode::Tab, "Tab", "Tab", ""},
    {115, "Home", "Home", ""},
    {119, "End", "End", ""},
    {116, "Prior", "PgUp", ""},
    {121, "Next", "PgDown", ""},
    {117, "Delete", "Del", ""},
};

}  // namespace

std::optional<DesktopKeyNames> desktopKeyNames(std::uint16_t keyCode, ModifierFlags flag) {
    for (const Row& row : kRows) {
        if (row.code != keyCode) continue;
        const bool modifier = *row.kdeModOnly != '\0';
        // A modifier code asked for as an ordinary key (or the reverse) is not this row.
        if (modifier != (flag != kFlagNone)) return std::nullopt;
        // GNOME writes a modifier alone as its keysym, everything else the same way.
        return DesktopKeyNames{QString::fromLatin1(row.keysym), QString::fromLatin1(row.keysym),
                               QString::fromLatin1(row.kde), QString::fromLatin1(row.kdeModOnly)};
    }
    return std::nullopt;
}

}  // namespace talvo
