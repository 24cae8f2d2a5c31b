// How each desktop's shortcut settings name the hotkeys Talvo offers.
#include "platform/DesktopKeyNames.h"
#include "platform/linux/SwayShortcuts.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

TEST(DesktopKeyNames, TheOfferedHotkeysAndOrdinaryKeys) {
    struct Case {
        std::uint16_t code;
        ModifierFlags flag;
        std::optional<DesktopKeyNames> names;
    };
    const auto n = [](const char* gnome, const char* sway, const char* kde, const char* modOnly) {
        return DesktopKeyNames{QString::fromLatin1(gnome), QString::fromLatin1(sway), QString::fromLatin1(kde),
                               QString::fromLatin1(modOnly)};
    };
    const Case cases[] = {
        {KeyCode::RightCommand, kFlagCommand, n("Super_R", "Super_R", "", "Meta")},
        {KeyCode::RightOption, kFlagOption, n("Alt_R", "Alt_R", "", "Alt")},
        {KeyCode::RightControl, kFlagControl, n("Control_R", "Control_R", "", "Control")},
        {KeyCode::RightShift, kFlagShift, n("Shift_R", "Shift_R", "", "Shift")},
        {KeyCode::LeftCommand, kFlagCommand, n("Super_L", "Super_L", "", "Meta")},
        // Fn never reaches the desktop as a key of its own.
        {KeyCode::Function, kFlagFunction, std::nullopt},
        {105, kFlagNone, n("F13", "F13", "F13", "")},
        {KeyCode::Space, kFlagNone, n("space", "space", "Space", "")},
        {116, kFlagNone, n("Prior", "Prior", "PgUp", "")},
        // A letter's symbol depends on the layout; a modifier code is no ordinary key.
        {0, kFlagNone, std::nullopt},
        {KeyCode::RightCommand, kFlagNone, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopKeyNames(c.code, c.flag), c.names) << "key code " << c.code;
    }
}

TEST(DesktopKeyNames, SwayBindsPressWithoutRepeatAndReleaseAndUnbindsBoth) {
    EXPECT_EQ(SwayShortcuts::bindCommand(QStringLiteral("Super_R")),
              QStringLiteral("bindsym --no-repeat Super_R nop talvo-hotkey-pressed; "
                             "bindsym --release Super_R nop talvo-hotkey-released"));
    EXPECT_EQ(SwayShortcuts::unbindCommand(QStringLiteral("Super_R")),
              QStringLiteral("unbindsym --no-repeat Super_R; unbindsym --release Super_R"));
}

}  // namespace
