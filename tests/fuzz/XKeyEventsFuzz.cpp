// Raw key transitions as the X server sends them, in any order (releases without presses,
// presses twice, several keyboards, key codes beyond a real keyboard's): the tracked flags
// must be exactly those of the modifier keys still held, and every event must carry a key
// code that names its key and no other.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "platform/linux/RawKeyTracker.h"
#include "platform/linux/XKeyTranslation.h"

#include <map>
#include <set>
#include <utility>

namespace {

bool knownOrOffset(unsigned x, std::uint16_t code) {
    return code < talvo::kUnmappedKeyBase || code == talvo::kUnmappedKeyBase + x;
}

void checkTranslationIsOneToOne() {
    static const bool checked = [] {
        std::map<std::uint16_t, unsigned> seen;
        for (unsigned x = 0; x < 256; ++x) {
            const std::uint16_t code = talvo::macKeyCode(x);
            FUZZ_CHECK(knownOrOffset(x, code));
            const auto [it, fresh] = seen.emplace(code, x);
            // Two keys sharing a code would act as each other; Help and Insert (which sits
            // in Help's place) are meant to.
            FUZZ_CHECK(fresh || (code == talvo::macKeyCode(118) && x == 146));
            if (talvo::modifierFlagOfXKey(x) != talvo::kFlagNone) FUZZ_CHECK(talvo::isModifierXKey(x));
        }
        return true;
    }();
    (void)checked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkTranslationIsOneToOne();
    talvo::fuzz::FuzzInput in(data, size);
    talvo::RawKeyTracker tracker;
    std::set<std::pair<int, unsigned>> held;
    for (std::size_t i = 0; i < size / 3 && i < 4096; ++i) {
        const int device = in.byte() % 4;
        const std::uint8_t raw = in.byte();
        // Mostly real key codes, sometimes beyond them.
        const unsigned keycode = (in.byte() & 1) ? raw : raw + 256u * (raw % 3);
        const bool press = (raw & 0x80) != 0 || (keycode % 2 == 0);

        const bool wasHeld = held.contains({device, keycode});
        if (press) {
            held.insert({device, keycode});
        } else {
            held.erase({device, keycode});
        }
        talvo::ModifierFlags expected = talvo::kFlagNone;
        for (const auto& key : held) expected |= talvo::modifierFlagOfXKey(key.second);

        const auto event = tracker.handle(device, keycode, press);
        FUZZ_CHECK(tracker.flags() == expected);
        if (!event) {
            FUZZ_CHECK(press ? talvo::isModifierXKey(keycode) && wasHeld : !talvo::isModifierXKey(keycode) && !wasHeld);
            continue;
        }
        FUZZ_CHECK(event->modifierFlags == expected);
        FUZZ_CHECK(event->nativeKeyCode == keycode);
        FUZZ_CHECK(event->keyCode == talvo::macKeyCode(keycode));
        if (talvo::isModifierXKey(keycode)) {
            FUZZ_CHECK(event->type == talvo::KeyEvent::Type::FlagsChanged);
        } else {
            FUZZ_CHECK(event->type == (press ? talvo::KeyEvent::Type::KeyDown : talvo::KeyEvent::Type::KeyUp));
            FUZZ_CHECK(press ? event->isARepeat == wasHeld : wasHeld && !event->isARepeat);
        }
    }
    return 0;
}
