// X key codes to virtual key codes and flags, the raw-event tracker and the ledger of
// keys Talvo synthesizes itself.
#include "platform/linux/RawKeyTracker.h"
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/XKeyTranslation.h"

#include <gtest/gtest.h>

#include <set>

using namespace talvo;

namespace {

TEST(XKeyTranslationTest, EvdevCodesToVirtualCodes) {
    struct Case {
        unsigned x;
        std::uint16_t mac;
        ModifierFlags flag;
        bool modifier;
    };
    const Case cases[] = {
        {133, 55, kFlagCommand, true},
        {134, 54, kFlagCommand, true},
        {64, 58, kFlagOption, true},
        {108, 61, kFlagOption, true},
        {37, 59, kFlagControl, true},
        {105, 62, kFlagControl, true},
        {50, 56, kFlagShift, true},
        {62, 60, kFlagShift, true},
        {66, 57, kFlagNone, true},  // Caps Lock
        {9, 53, kFlagNone, false},
        {65, 49, kFlagNone, false},
        {36, 36, kFlagNone, false},
        {23, 48, kFlagNone, false},
        {22, 51, kFlagNone, false},
        {119, 117, kFlagNone, false},
        {110, 115, kFlagNone, false},
        {115, 119, kFlagNone, false},
        {112, 116, kFlagNone, false},
        {117, 121, kFlagNone, false},
        {113, 123, kFlagNone, false},
        {114, 124, kFlagNone, false},
        {116, 125, kFlagNone, false},
        {111, 126, kFlagNone, false},
        {94, 10, kFlagNone, false},
        {38, 0, kFlagNone, false},
        {52, 6, kFlagNone, false},
        {29, 16, kFlagNone, false},
        {10, 18, kFlagNone, false},
        {19, 29, kFlagNone, false},
        {14, 23, kFlagNone, false},
        {67, 122, kFlagNone, false},
        {71, 96, kFlagNone, false},
        {76, 109, kFlagNone, false},
        {95, 103, kFlagNone, false},
        {96, 111, kFlagNone, false},
        {191, 105, kFlagNone, false},
        {195, 64, kFlagNone, false},
        {198, 90, kFlagNone, false},
        {104, 76, kFlagNone, false},
        // No virtual code: above the other platform's range, still one code per key.
        {107, 0x1000 + 107, kFlagNone, false},
        {78, 0x1000 + 78, kFlagNone, false},
        {255, 0x1000 + 255, kFlagNone, false},
        {0, 0x1000, kFlagNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(macKeyCode(c.x), c.mac);
        EXPECT_EQ(modifierFlagOfXKey(c.x), c.flag);
        EXPECT_EQ(isModifierXKey(c.x), c.modifier);
    }
}

TEST(XKeyTranslationTest, NoTwoKeysShareACode) {
    std::set<std::uint16_t> seen;
    for (unsigned x = 8; x < 256; ++x) {
        const std::uint16_t mac = macKeyCode(x);
        // Insert (Help's place) and Help itself are one key to the other platform.
        if (x == 146) continue;
        EXPECT_TRUE(seen.insert(mac).second) << "X key " << x << " gives " << mac << " twice";
    }
}

struct Step {
    int device;
    unsigned x;
    bool press;
    // Expected event; type none = nothing delivered.
    std::optional<KeyEvent::Type> type;
    std::uint16_t keyCode;
    ModifierFlags flags;
    bool repeat;
};

TEST(RawKeyTrackerTest, FlagsFollowTheModifierKeys) {
    constexpr auto F = KeyEvent::Type::FlagsChanged;
    constexpr auto K = KeyEvent::Type::KeyDown;
    constexpr auto U = KeyEvent::Type::KeyUp;
    const Step steps[] = {
        // Left and right Command: different codes, one flag while either is down.
        {3, 133, true, F, 55, kFlagCommand, false},
        {3, 134, true, F, 54, kFlagCommand, false},
        {3, 133, false, F, 55, kFlagCommand, false},
        {3, 134, false, F, 54, kFlagNone, false},
        // A key typed with Shift and Control held carries both flags, on press and release.
        {3, 50, true, F, 56, kFlagShift, false},
        {3, 105, true, F, 62, kFlagShift | kFlagControl, false},
        {3, 71, true, K, 96, kFlagShift | kFlagControl, false},
        {3, 71, false, U, 96, kFlagShift | kFlagControl, false},
        {3, 105, false, F, 62, kFlagShift, false},
        {3, 50, false, F, 56, kFlagNone, false},
        // The same key held on two keyboards stays down until both let go.
        {3, 37, true, F, 59, kFlagControl, false},
        {9, 37, true, F, 59, kFlagControl, false},
        {3, 37, false, F, 59, kFlagControl, false},
        {9, 37, false, F, 59, kFlagNone, false},
        // A release whose press we never saw; a second press without release.
        {3, 64, false, F, 58, kFlagNone, false},
        {3, 72, false, std::nullopt, 0, 0, false},
        {3, 62, true, F, 60, kFlagShift, false},
        {3, 62, true, std::nullopt, 0, 0, false},
        {3, 62, false, F, 60, kFlagNone, false},
        {3, 38, true, K, 0, kFlagNone, false},
        {3, 38, true, K, 0, kFlagNone, true},
        {3, 38, false, U, 0, kFlagNone, false},
        {3, 38, false, std::nullopt, 0, 0, false},
        // Caps Lock reports both ways and holds no flag.
        {3, 66, true, F, 57, kFlagNone, false},
        {3, 66, false, F, 57, kFlagNone, false},
    };
    RawKeyTracker tracker;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        const std::optional<KeyEvent> e = tracker.handle(s.device, s.x, s.press);
        ASSERT_EQ(e.has_value(), s.type.has_value());
        if (!e) continue;
        EXPECT_EQ(e->type, *s.type);
        EXPECT_EQ(e->keyCode, s.keyCode);
        EXPECT_EQ(e->modifierFlags, s.flags);
        EXPECT_EQ(e->isARepeat, s.repeat);
        EXPECT_EQ(e->nativeKeyCode, s.x);
    }
}

TEST(SyntheticKeyLedgerTest, AnnouncedTransitionsAreDroppedOnceAndExpire) {
    double now = 100;
    SyntheticKeyLedger ledger([&] { return now; });
    EXPECT_FALSE(ledger.consume(37, true));

    ledger.expect(37, true);
    ledger.expect(55, true);
    ledger.expect(55, false);
    ledger.expect(37, false);
    // Another key is not ours; each announcement drops one event.
    EXPECT_FALSE(ledger.consume(134, true));
    EXPECT_TRUE(ledger.consume(37, true));
    EXPECT_FALSE(ledger.consume(37, true));
    EXPECT_TRUE(ledger.consume(37, false));
    EXPECT_TRUE(ledger.consume(55, true));

    // One that never came back does not swallow a later key of someone else.
    now += SyntheticKeyLedger::kExpirySeconds + 0.01;
    EXPECT_FALSE(ledger.consume(55, false));

    ledger.expect(55, true);
    now += SyntheticKeyLedger::kExpirySeconds - 0.01;
    EXPECT_TRUE(ledger.consume(55, true));
}

}  // namespace
