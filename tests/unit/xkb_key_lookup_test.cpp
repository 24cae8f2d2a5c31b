// The key that gives "v" in real xkb keymaps.
#include "platform/linux/XkbKeyLookup.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <memory>

using namespace talvo;

namespace {

// xkb key codes: evdev + 8.
constexpr std::uint32_t kKeyV = 55;      // KEY_V: V on QWERTY and AZERTY
constexpr std::uint32_t kKeyDot = 60;    // KEY_DOT: V on Dvorak
constexpr std::uint32_t kKeyCtrlL = 37;  // KEY_LEFTCTRL

struct Keymap {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES),
                                                                       xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, xkb_keymap_unref};

    Keymap(const char* layout, const char* variant) {
        xkb_context_include_path_append_default(context.get());
        const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
        keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
};

TEST(XkbKeyLookupTest, FindsTheKeyGivingVInTheLayout) {
    struct Case {
        const char* layout;
        const char* variant;
        std::uint32_t preferred;
        std::uint32_t keycode;
        std::uint32_t layoutIndex;
    };
    const Case cases[] = {
        {"us", "", 0, kKeyV, 0},
        {"fr", "", 0, kKeyV, 0},
        {"us", "dvorak", 0, kKeyDot, 0},
        // No v in Cyrillic: the key of the Latin layout beside it, in that layout.
        {"ru,us", ",", 0, kKeyV, 1},
        // The Latin layout in force wins over a later one.
        {"us(dvorak),us", "", 0, kKeyDot, 0},
        {"us(dvorak),us", "", 1, kKeyV, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.variant);
        const Keymap map(c.layout, c.variant);
        ASSERT_NE(map.keymap, nullptr);
        const auto key = keyGivingSymbol(map.keymap.get(), XKB_KEY_v, c.preferred);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->keycode, c.keycode);
        EXPECT_EQ(key->layout, c.layoutIndex);
    }
}

TEST(XkbKeyLookupTest, ModifiersAndMissingSymbols) {
    const Keymap map("ru", "");
    ASSERT_NE(map.keymap, nullptr);
    EXPECT_FALSE(keyGivingSymbol(map.keymap.get(), XKB_KEY_v, 0).has_value());
    const auto ctrl = keyGivingSymbol(map.keymap.get(), XKB_KEY_Control_L, 0);
    ASSERT_TRUE(ctrl.has_value());
    EXPECT_EQ(ctrl->keycode, kKeyCtrlL);
    // A layout index past the keymap's is no layout at all.
    EXPECT_FALSE(keyGivingSymbol(map.keymap.get(), XKB_KEY_v, 7).has_value());
}

}  // namespace
