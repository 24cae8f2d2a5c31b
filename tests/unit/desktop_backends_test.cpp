// The clipboard and keystroke mechanisms chosen from what a session offers.
#include "platform/DesktopBackends.h"

#include "base/Language.h"

#include <gtest/gtest.h>

using namespace talvo;

namespace {

struct Case {
    const char* name;
    DesktopCapabilities capabilities;
    ClipboardMechanism clipboard;
    KeystrokeMechanism keystroke;
    bool windowsOnXcb;
};

// What the compositors measured here announce (the parts that matter for the choice).
const std::set<QString> kSway{"wl_seat", "zwlr_data_control_manager_v1", "zwp_virtual_keyboard_manager_v1"};
const std::set<QString> kKwin{"wl_seat", "zwlr_data_control_manager_v1", "org_kde_kwin_fake_input"};
const std::set<QString> kKwinWithoutFakeInput{"wl_seat", "zwlr_data_control_manager_v1"};
// wlroots 0.19 and later KWin offer the standard data-control beside the older one.
const std::set<QString> kSwayWithExt{"wl_seat", "ext_data_control_manager_v1", "zwlr_data_control_manager_v1",
                                     "zwp_virtual_keyboard_manager_v1"};
const std::set<QString> kOnlyExt{"wl_seat", "ext_data_control_manager_v1", "org_kde_kwin_fake_input"};
const std::set<QString> kMutter{"wl_seat", "wl_data_device_manager", "zwp_primary_selection_device_manager_v1"};

TEST(DesktopBackendsTest, ChoosesFromTheSessionsCapabilities) {
    const Case cases[] = {
        {"X11 session",
         {"x11", "XFCE", false, true, {}, {}},
         ClipboardMechanism::X11Selection,
         KeystrokeMechanism::XTest,
         true},
        // A Wayland variable left over from another session, nobody answering on it.
        {"X11 with a stale WAYLAND_DISPLAY",
         {"x11", "", false, true, {}, {}},
         ClipboardMechanism::X11Selection,
         KeystrokeMechanism::XTest,
         true},
        // mutter bridges the X11 clipboard; the portal's keyboard types into every program.
        {"GNOME 43, portal v1",
         {"wayland", "GNOME", true, true, kMutter, {{"RemoteDesktop", 1}}},
         ClipboardMechanism::X11Selection,
         KeystrokeMechanism::RemoteDesktopPortal,
         true},
        // GNOME 48: the clipboard inside the same session as the keys.
        {"GNOME, portal v2 with Clipboard",
         {"wayland", "GNOME", true, true, kMutter, {{"RemoteDesktop", 2}, {"Clipboard", 1}}},
         ClipboardMechanism::ClipboardPortal,
         KeystrokeMechanism::RemoteDesktopPortal,
         true},
        // The Clipboard portal needs a RemoteDesktop session of version 2.
        {"GNOME, portal v1 beside a Clipboard interface",
         {"wayland", "GNOME", true, true, kMutter, {{"RemoteDesktop", 1}, {"Clipboard", 1}}},
         ClipboardMechanism::X11Selection,
         KeystrokeMechanism::RemoteDesktopPortal,
         true},
        // Without a running portal only X11 programs can be typed into.
        {"GNOME without a portal",
         {"wayland", "GNOME", true, true, kMutter, {}},
         ClipboardMechanism::X11Selection,
         KeystrokeMechanism::XTest,
         true},
        {"KDE with fake input",
         {"wayland", "KDE", true, true, kKwin, {{"RemoteDesktop", 1}}},
         ClipboardMechanism::WlrDataControl,
         KeystrokeMechanism::KwinFakeInput,
         true},
        // KWin offers fake input only to a program its desktop entry names.
        {"KDE without fake input, with the portal",
         {"wayland", "KDE", true, true, kKwinWithoutFakeInput, {{"RemoteDesktop", 2}}},
         ClipboardMechanism::WlrDataControl,
         KeystrokeMechanism::RemoteDesktopPortal,
         true},
        // Data-control needs no consent: it stays KDE's clipboard.
        {"KDE without fake input, with the portal and its Clipboard",
         {"wayland", "KDE", true, true, kKwinWithoutFakeInput, {{"RemoteDesktop", 2}, {"Clipboard", 1}}},
         ClipboardMechanism::WlrDataControl,
         KeystrokeMechanism::RemoteDesktopPortal,
         true},
        {"KDE without fake input",
         {"wayland", "KDE", true, true, kKwinWithoutFakeInput, {}},
         ClipboardMechanism::WlrDataControl,
         KeystrokeMechanism::XTest,
         true},
        {"sway",
         {"wayland", "sway", true, true, kSway, {}},
         ClipboardMechanism::WlrDataControl,
         KeystrokeMechanism::VirtualKeyboard,
         true},
        {"sway with both data-controls",
         {"wayland", "sway", true, true, kSwayWithExt, {}},
         ClipboardMechanism::ExtDataControl,
         KeystrokeMechanism::VirtualKeyboard,
         true},
        {"KDE with the standard data-control only",
         {"wayland", "KDE", true, true, kOnlyExt, {}},
         ClipboardMechanism::ExtDataControl,
         KeystrokeMechanism::KwinFakeInput,
         true},
        {"sway without Xwayland",
         {"wayland", "sway", true, false, kSway, {}},
         ClipboardMechanism::WlrDataControl,
         KeystrokeMechanism::VirtualKeyboard,
         false},
        {"GNOME without Xwayland",
         {"wayland", "GNOME", true, false, kMutter, {}},
         ClipboardMechanism::X11Selection,
         KeystrokeMechanism::None,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopBackends chosen = chooseDesktopBackends(c.capabilities);
        EXPECT_EQ(chosen.clipboard, c.clipboard);
        EXPECT_EQ(chosen.keystroke, c.keystroke);
        EXPECT_EQ(chosen.windowsOnXcb, c.windowsOnXcb);
    }
}

TEST(DesktopBackendsTest, DescriptionNamesSessionMechanismsAndPortals) {
    const DesktopCapabilities sway{"wayland", "sway", true, true, kSway, {}};
    EXPECT_EQ(describeDesktopBackends(sway, chooseDesktopBackends(sway)),
              "wayland (sway): clipboard wlr-data-control, keystroke virtual keyboard");

    const DesktopCapabilities gnome{"wayland", "GNOME", true, true, kMutter, {{"RemoteDesktop", 1}}};
    EXPECT_EQ(describeDesktopBackends(gnome, chooseDesktopBackends(gnome)),
              "wayland (GNOME): clipboard X11 selection, keystroke RemoteDesktop portal; portals: "
              "RemoteDesktop v1");

    const DesktopCapabilities gnome48{"wayland", "GNOME", true,
                                      true,      kMutter, {{"RemoteDesktop", 2}, {"Clipboard", 1}}};
    EXPECT_EQ(describeDesktopBackends(gnome48, chooseDesktopBackends(gnome48)),
              "wayland (GNOME): clipboard Clipboard portal, keystroke RemoteDesktop portal; portals: "
              "Clipboard v1, RemoteDesktop v2");

    // A keystroke that reaches only some programs says so, for the bug report.
    const DesktopCapabilities bare{"wayland", "GNOME", true, true, kMutter, {}};
    EXPECT_EQ(describeDesktopBackends(bare, chooseDesktopBackends(bare)),
              "wayland (GNOME): clipboard X11 selection, keystroke XTest (X11 programs only)");

    const DesktopCapabilities x11{"x11", "", false, true, {}, {}};
    EXPECT_EQ(describeDesktopBackends(x11, chooseDesktopBackends(x11)),
              "x11: clipboard X11 selection, keystroke XTest");
}

// A paste that cannot be typed names what this desktop lacks, not an X server.
TEST(DesktopBackendsTest, MissingKeystrokeNamesTheDesktopsOwnMechanism) {
    struct TextCase {
        const char* desktop;
        bool wayland;
        const char* lang;
        const char* names;  // a part of the text that only this desktop's cause has
    };
    const TextCase cases[] = {
        {"GNOME", true, "en", "RemoteDesktop portal, which is not running"},
        {"ubuntu:GNOME", true, "nl", "alleen via het RemoteDesktop-portaal"},
        {"KDE", true, "en", "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"},
        {"KDE", true, "nl", "KWin geeft Talvo geen fake input"},
        {"sway", true, "en", "no virtual keyboard (zwp_virtual_keyboard_v1)"},
        {"", true, "nl", "geen virtueel toetsenbord"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.lang);
        setInterfaceLanguage(QString::fromLatin1(c.lang));
        const QString text = missingKeystrokeText({"wayland", c.desktop, c.wayland, true, {}, {}});
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.names))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("(Ctrl+V)"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("XTest"))) << text.toStdString();
    }
    setInterfaceLanguage(QStringLiteral("nl"));
    // On X11 the usual cause (no XTest) is Delivery's own text.
    EXPECT_TRUE(missingKeystrokeText({"x11", "GNOME", false, true, {}, {}}).isEmpty());
}

}  // namespace
