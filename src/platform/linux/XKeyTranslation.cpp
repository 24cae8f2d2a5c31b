#include "platform/linux/XKeyTranslation.h"

#include <array>

namespace talvo {
namespace {

struct Row {
    std::uint8_t x;
    std::uint16_t mac;
    ModifierFlags flag = kFlagNone;
};

// X key codes of an evdev keyboard and the virtual key code of the key in the same place.
constexpr Row kRows[] = {
    // Modifiers: Command = Super, Option = Alt, Control = Ctrl.
    {133, KeyCode::LeftCommand, kFlagCommand},
    {134, KeyCode::RightCommand, kFlagCommand},
    {64, KeyCode::LeftOption, kFlagOption},
    {108, KeyCode::RightOption, kFlagOption},
    {37, KeyCode::LeftControl, kFlagControl},
    {105, KeyCode::RightControl, kFlagControl},
    {50, KeyCode::LeftShift, kFlagShift},
    {62, KeyCode::RightShift, kFlagShift},
    {66, KeyCode::CapsLock},
    // Letters.
    {38, 0},
    {56, 11},
    {54, 8},
    {40, 2},
    {26, 14},
    {41, 3},
    {42, 5},
    {43, 4},
    {31, 34},
    {44, 38},
    {45, 40},
    {46, 37},
    {58, 46},
    {57, 45},
    {32, 31},
    {33, 35},
    {24, 12},
    {27, 15},
    {39, 1},
    {28, 17},
    {30, 32},
    {55, 9},
    {25, 13},
    {53, 7},
    {29, 16},
    {52, 6},
    // Digits 1-9, 0.
    {10, 18},
    {11, 19},
    {12, 20},
    {13, 21},
    {14, 23},
    {15, 22},
    {16, 26},
    {17, 28},
    {18, 25},
    {19, 29},
    // Punctuation.
    {20, 27},  // minus
    {21, 24},  // equal
    {34, 33},  // bracket left
    {35, 30},  // bracket right
    {47, 41},  // semicolon
    {48, 39},  // apostrophe
    {49, 50},  // grave
    {51, 42},  // backslash
    {59, 43},  // comma
    {60, 47},  // period
    {61, 44},  // slash
    {94, 10},  // less/section, the extra key of ISO keyboards
    // Editing and navigation.
    {9, KeyCode::Escape},
    {22, KeyCode::Delete},  // BackSpace
    {23, KeyCode::Tab},
    {36, KeyCode::Return},
    {65, KeyCode::Space},
    {119, 117},  // Delete (forward)
    {118, 114},  // Insert sits where the Help key is
    {110, 115},  // Home
    {115, 119},  // End
    {112, 116},  // Page Up
    {117, 121},  // Page Down
    {113, 123},  // Left
    {114, 124},  // Right
    {116, 125},  // Down
    {111, 126},  // Up
    {146, 114},  // Help
    {135, 110},  // Menu
    // Function keys.
    {67, 122},
    {68, 120},
    {69, 99},
    {70, 118},
    {71, 96},
    {72, 97},
    {73, 98},
    {74, 100},
    {75, 101},
    {76, 109},
    {95, 103},
    {96, 111},
    {191, 105},
    {192, 107},
    {193, 113},
    {194, 106},
    {195, 64},
    {196, 79},
    {197, 80},
    {198, 90},
    // Keypad.
    {90, 82},
    {87, 83},
    {88, 84},
    {89, 85},
    {83, 86},
    {84, 87},
    {85, 88},
    {79, 89},
    {80, 91},
    {81, 92},
    {91, 65},
    {63, 67},
    {86, 69},
    {77, 71},
    {106, 75},
    {104, 76},
    {82, 78},
    {125, 81},
    // Volume.
    {123, 72},
    {122, 73},
    {121, 74},
    // Japanese keyboards.
    {132, 93},
    {97, 94},
    {103, 95},
    {102, 102},
    {100, 104},
};

constexpr unsigned kNoRow = 0xFF;

// X key codes are 8...255: a direct index into the rows.
constexpr std::array<std::uint8_t, 256> makeIndex() {
    std::array<std::uint8_t, 256> index{};
    for (auto& i : index) i = kNoRow;
    for (std::size_t r = 0; r < std::size(kRows); ++r) index[kRows[r].x] = static_cast<std::uint8_t>(r);
    return index;
}
constexpr bool eachXCodeOnce() {
    for (std::size_t a = 0; a < std::size(kRows); ++a)
        for (std::size_t b = a + 1; b < std::size(kRows); ++b)
            if (kRows[a].x == kRows[b].x) return false;
    return true;
}
static_assert(std::size(kRows) < kNoRow);
static_assert(eachXCodeOnce());
constexpr std::array<std::uint8_t, 256> kIndex = makeIndex();

const Row* rowOf(unsigned xKeycode) {
    if (xKeycode >= kIndex.size() || kIndex[xKeycode] == kNoRow) return nullptr;
    return &kRows[kIndex[xKeycode]];
}

}  // namespace

std::uint16_t macKeyCode(unsigned xKeycode) {
    if (const Row* row = rowOf(xKeycode)) return row->mac;
    // X key codes never exceed 255, so this stays far below 0xFFFF.
    return static_cast<std::uint16_t>(kUnmappedKeyBase + (xKeycode & 0xFFFu));
}

ModifierFlags modifierFlagOfXKey(unsigned xKeycode) {
    const Row* row = rowOf(xKeycode);
    return row ? row->flag : kFlagNone;
}

bool isModifierXKey(unsigned xKeycode) {
    const Row* row = rowOf(xKeycode);
    return row && (row->flag != kFlagNone || row->mac == KeyCode::CapsLock);
}

}  // namespace talvo
