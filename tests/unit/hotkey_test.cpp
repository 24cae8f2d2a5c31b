#include "TestEnv.h"

#include "base/Language.h"
#include "config/Config.h"
#include "hotkeys/HotkeyOption.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

struct HotkeyCase {
    const char* name;
    const char* file;
    const char* lang;
    HotkeyOption expected;
};

TEST(CurrentHotkeyTest, ConfigurationToHotkeyTable) {
    test::useFreshDataFolder();
    const HotkeyOption rightCommand{"rechter-command", "Rechter Super", "Right Super", 54, kFlagCommand};
    const HotkeyCase cases[] = {
        {"default", R"({"hotkey": "rechter-command", "custom_keycode": -1})", "nl", rightCommand},
        {"no file at all", nullptr, "nl", rightCommand},
        {"fn", R"({"hotkey": "fn"})", "en", {"fn", "Fn", "Fn", 63, kFlagFunction}},
        {"right shift",
         R"({"hotkey": "rechter-shift"})",
         "nl",
         {"rechter-shift", "Rechter Shift", "Right Shift", 60, kFlagShift}},
        {"custom F5",
         R"({"hotkey": "custom", "custom_keycode": 96, "custom_label": "F5", "custom_is_modifier": false})",
         "nl",
         {"custom", "F5", "F5", 96, kFlagNone}},
        {"custom modifier without label, English",
         R"({"hotkey": "custom", "custom_keycode": 55, "custom_label": "", "custom_is_modifier": true})",
         "en",
         {"custom", "Key 55", "Key 55", 55, kFlagCommand}},
        {"custom without label, Dutch",
         R"({"hotkey": "custom", "custom_keycode": 10})",
         "de",
         {"custom", "Toets 10", "Toets 10", 10, kFlagNone}},
        {"modifier flag asked for a plain key",
         R"({"hotkey": "custom", "custom_keycode": 96, "custom_is_modifier": true})",
         "nl",
         {"custom", "Toets 96", "Toets 96", 96, kFlagNone}},
        {"custom with no captured key", R"({"hotkey": "custom", "custom_keycode": -1, "custom_label": "F5"})", "nl",
         rightCommand},
        {"custom code beyond 16 bits", R"({"hotkey": "custom", "custom_keycode": 65536, "custom_label": "X"})", "nl",
         rightCommand},
        {"largest 16-bit code",
         R"({"hotkey": "custom", "custom_keycode": 65535, "custom_label": "X"})",
         "nl",
         {"custom", "X", "X", 65535, kFlagNone}},
        {"unknown id", R"({"hotkey": "linker-command"})", "nl", rightCommand},
        {"id compared exactly", R"({"hotkey": "FN"})", "nl", rightCommand},
    };
    for (const HotkeyCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        setInterfaceLanguage(QString::fromLatin1(tc.lang));
        EXPECT_EQ(currentHotkey(tc.file ? Config::fromBytes(tc.file) : Config{}), tc.expected);
    }
    setInterfaceLanguage(QStringLiteral("nl"));
}

TEST(HotkeyTablesTest, LabelsFlagsAndNames) {
    test::useFreshDataFolder();
    ASSERT_EQ(hotkeyOptions().size(), 5u);
    EXPECT_EQ(keyNames().size(), 34u);
    EXPECT_EQ(keyNames().at(49), "Spatie");
    EXPECT_EQ(keyNames().at(10), "§");
    EXPECT_EQ(keyNames().at(90), "F20");

    setInterfaceLanguage(QStringLiteral("fr"));
    EXPECT_EQ(hotkeyOptions()[4].label(), "Fn");
    EXPECT_EQ(modifierLabel(55), QStringLiteral("Linker Super"));
    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(hotkeyOptions()[4].label(), "Fn");
    EXPECT_EQ(modifierLabel(62), QStringLiteral("Right Ctrl"));
    EXPECT_EQ(modifierLabel(57), std::nullopt);
    EXPECT_EQ(modifierLabel(96), std::nullopt);
    setInterfaceLanguage(QStringLiteral("nl"));

    const std::pair<std::uint16_t, ModifierFlags> flags[] = {
        {54, kFlagCommand},  {55, kFlagCommand}, {56, kFlagShift},   {60, kFlagShift},
        {58, kFlagOption},   {61, kFlagOption},  {59, kFlagControl}, {62, kFlagControl},
        {63, kFlagFunction}, {57, kFlagNone},    {96, kFlagNone},
    };
    for (const auto& [code, flag] : flags) EXPECT_EQ(modifierFlag(code), flag) << code;
}

}  // namespace
