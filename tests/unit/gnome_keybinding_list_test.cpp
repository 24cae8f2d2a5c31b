// Talvo's entry among GNOME's custom keybindings: merged in and taken out without touching
// the user's own.
#include "platform/linux/GnomeKeybindings.h"

#include <gtest/gtest.h>

using namespace talvo;
namespace gk = talvo::gnome_keybinding;

namespace {

const QString kBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString kOurs = kBase + QStringLiteral("talvo/");
const QString kUser0 = kBase + QStringLiteral("custom0/");
const QString kUser1 = kBase + QStringLiteral("custom1/");
// An entry of another program whose name merely contains ours.
const QString kLookalike = kBase + QStringLiteral("mytalvo/");
const QString kStale = kBase + QStringLiteral("talvo-old/");

TEST(GnomeKeybindingList, MergeKeepsOthersAndHoldsOursOnce) {
    struct Case {
        const char* what;
        QStringList before;
        QStringList after;
    };
    const Case cases[] = {
        {"empty", {}, {kOurs}},
        {"others present", {kUser0, kLookalike}, {kUser0, kLookalike, kOurs}},
        {"ours already present keeps its place", {kUser0, kOurs, kUser1}, {kUser0, kOurs, kUser1}},
        {"a stale one of ours is replaced in place", {kStale, kUser0}, {kOurs, kUser0}},
        {"ours twice and stale", {kOurs, kUser0, kStale, kOurs}, {kOurs, kUser0}},
    };
    for (const Case& c : cases) EXPECT_EQ(gk::merged(c.before), c.after) << c.what;
}

TEST(GnomeKeybindingList, RemovalTakesOnlyOurs) {
    EXPECT_EQ(gk::removed({kUser0, kOurs, kStale, kLookalike}), (QStringList{kUser0, kLookalike}));
    EXPECT_EQ(gk::removed({}), QStringList{});
    EXPECT_EQ(gk::removed({kUser0, kUser1}), (QStringList{kUser0, kUser1}));
}

TEST(GnomeKeybindingList, TheCommandQuotesTheProgramForTheShellSplit) {
    EXPECT_EQ(gk::toggleCommand(QStringLiteral("/usr/bin/talvo")), QStringLiteral("'/usr/bin/talvo' --toggle"));
    EXPECT_EQ(gk::toggleCommand(QStringLiteral("/home/a b/it's/talvo")),
              QStringLiteral("'/home/a b/it'\\''s/talvo' --toggle"));
}

// GNOME 43's overlay key is the left Super, 48's either Super; what it takes, no one else gets.
TEST(GnomeKeybindingList, TheOverlayKeyTakesItsSuperKeys) {
    struct Case {
        const char* accelerator;
        const char* overlayKey;
        bool taken;
    };
    const Case cases[] = {
        {"Super_R", "Super_L", false}, {"Super_L", "Super_L", true},  {"Super_R", "Super", true},
        {"Super_L", "Super", true},    {"Control_R", "Super", false}, {"Super_R", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gk::takenByOverlayKey(QLatin1String(c.accelerator), QLatin1String(c.overlayKey)), c.taken)
            << c.accelerator << " with " << c.overlayKey;
}

}  // namespace
