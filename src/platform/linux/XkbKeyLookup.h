#pragma once

#include "platform/PasteChord.h"

#include <cstdint>
#include <optional>
#include <vector>

struct xkb_keymap;

namespace talvo {

// A key of a keymap and the layout (xkb group) in which it gives a symbol.
struct KeyInLayout {
    std::uint32_t keycode;  // xkb key code: the evdev code + 8
    std::uint32_t layout;
};

// The key that gives this keysym on its first level, in the preferred layout if one does
// (the V of a French or Dvorak keyboard is not where the US one has it), else in the
// first other layout that has it (a Russian layout beside a Latin one). None when no
// layout of the keymap has the symbol.
std::optional<KeyInLayout> keyGivingSymbol(xkb_keymap* keymap, std::uint32_t keysym, std::uint32_t preferredLayout);

// The keys that type a paste chord with a keymap: its modifiers in the order they are
// pressed (with the modifier mask each holds) and the key itself (the "v" of the
// preferred layout, or Insert). None when the keymap lacks one of them: a V without its
// Ctrl would type a letter into the user's text.
struct ChordKeys {
    struct Modifier {
        std::uint32_t keycode;
        std::uint32_t mask;
    };
    std::vector<Modifier> modifiers;
    KeyInLayout key;
};
std::optional<ChordKeys> chordKeys(xkb_keymap* keymap, PasteChord chord, std::uint32_t preferredLayout);

}  // namespace talvo
