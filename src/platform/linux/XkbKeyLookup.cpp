#include "platform/linux/XkbKeyLookup.h"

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

}  // namespace talvo
