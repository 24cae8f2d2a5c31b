#include "platform/linux/XkbKeyLookup.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace talvo {
namespace {

std::optional<std::uint32_t> keyInLayout(xkb_keymap* keymap, xkb_keysym_t keysym, xkb_layout_index_t layout) {
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t code = min; code <= max; ++code) {
        if (layout >= xkb_keymap_num_layouts_for_key(keymap, code)) continue;
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == keysym) return code;
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyInLayout> keyGivingSymbol(xkb_keymap* keymap, std::uint32_t keysym, std::uint32_t preferredLayout) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    if (preferredLayout < layouts) {
        if (auto code = keyInLayout(keymap, keysym, preferredLayout)) return KeyInLayout{*code, preferredLayout};
    }
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        if (layout == preferredLayout) continue;
        if (auto code = keyInLayout(keymap, keysym, layout)) return KeyInLayout{*code, layout};
    }
    return std::nullopt;
}

std::optional<ChordKeys> chordKeys(xkb_keymap* keymap, PasteChord chord, std::uint32_t preferredLayout) {
    ChordKeys keys{};
    auto addModifier = [&](xkb_keysym_t keysym, const char* name) {
        const auto key = keyGivingSymbol(keymap, keysym, preferredLayout);
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        if (!key || index == XKB_MOD_INVALID) return false;
        keys.modifiers.push_back({key->keycode, 1u << index});
        return true;
    };
    if (chord != PasteChord::ShiftInsert && !addModifier(XKB_KEY_Control_L, XKB_MOD_NAME_CTRL)) return std::nullopt;
    if (chord != PasteChord::CtrlV && !addModifier(XKB_KEY_Shift_L, XKB_MOD_NAME_SHIFT)) return std::nullopt;
    const auto key =
        keyGivingSymbol(keymap, chord == PasteChord::ShiftInsert ? XKB_KEY_Insert : XKB_KEY_v, preferredLayout);
    if (!key) return std::nullopt;
    keys.key = *key;
    return keys;
}

}  // namespace talvo
