// Which mechanism hears the hotkey, by what the session's environment says; and one press
// heard by two of them acting once.
#include "hotkeys/OnePressOneAction.h"
#include "platform/ShortcutChoice.h"

#include <gtest/gtest.h>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

TEST(ShortcutChoice, TheDesktopDecides) {
    struct Case {
        SessionEnvironment env;
        ShortcutDesktop choice;
    };
    const QString w = QStringLiteral("wayland");
    const QString x = QStringLiteral("x11");
    const QString sock = QStringLiteral("/run/user/1000/sway-ipc.sock");
    const Case cases[] = {
        {{x, {}, QStringLiteral("GNOME"), {}}, ShortcutDesktop::X11Only},
        {{x, QStringLiteral("wayland-0"), QStringLiteral("GNOME"), {}}, ShortcutDesktop::X11Only},
        {{{}, {}, {}, {}}, ShortcutDesktop::X11Only},
        {{w, QStringLiteral("wayland-0"), QStringLiteral("sway"), sock}, ShortcutDesktop::Sway},
        {{{}, QStringLiteral("wayland-1"), {}, sock}, ShortcutDesktop::Sway},
        {{w, QStringLiteral("wayland-0"), QStringLiteral("ubuntu:GNOME"), {}}, ShortcutDesktop::Gnome},
        {{w, QStringLiteral("wayland-0"), QStringLiteral("gnome"), {}}, ShortcutDesktop::Gnome},
        {{w, QStringLiteral("wayland-0"), QStringLiteral("KDE"), {}}, ShortcutDesktop::Kde},
        {{{}, QStringLiteral("wayland-0"), QStringLiteral("kde:plasma"), {}}, ShortcutDesktop::Kde},
        {{x, {}, QStringLiteral("KDE"), {}}, ShortcutDesktop::X11Only},
        {{w, QStringLiteral("wayland-0"), QStringLiteral("Hyprland"), {}}, ShortcutDesktop::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseShortcutDesktop(c.env), c.choice)
            << c.env.sessionType.toStdString() << " " << c.env.currentDesktop.toStdString();
    }
}

TEST(OnePressOneAction, ThePressHeardTwiceActsOnceAndRealPressesAllAct) {
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    OnePressOneAction gate([&] { return now; });
    using S = OnePressOneAction::Source;

    EXPECT_TRUE(gate.admit(S::KeyMonitor));
    now += 60ms;
    EXPECT_FALSE(gate.admit(S::DesktopShortcut));  // the same press, through the desktop
    now += 100ms;
    EXPECT_TRUE(gate.admit(S::KeyMonitor));  // a quick second press on the same path
    now += OnePressOneAction::kWindow;
    EXPECT_TRUE(gate.admit(S::DesktopShortcut));  // the other path, after the window
    now += 10ms;
    EXPECT_FALSE(gate.admit(S::KeyMonitor));
    now += 5s;
    EXPECT_TRUE(gate.admit(S::KeyMonitor));
}

}  // namespace
