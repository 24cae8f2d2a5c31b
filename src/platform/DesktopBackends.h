#pragma once

#include <QString>

#include <map>
#include <set>

namespace talvo {

// What the desktop session offers for putting text into other programs, as probed at
// start-up.
struct DesktopCapabilities {
    QString sessionType;                  // XDG_SESSION_TYPE: "x11", "wayland", "tty" or empty
    QString desktop;                      // XDG_CURRENT_DESKTOP, e.g. "GNOME", "KDE", "sway"
    bool wayland = false;                 // a Wayland compositor answered on WAYLAND_DISPLAY
    bool x11 = false;                     // an X display is set (the X server or Xwayland)
    std::set<QString> globals;            // the Wayland registry's interface names
    std::map<QString, unsigned> portals;  // portal interface (short name) -> its version
};

// How the clipboard is set.
enum class ClipboardMechanism {
    X11Selection,     // the X11 clipboard (under Wayland through Xwayland)
    WlrDataControl,   // zwlr_data_control_manager_v1 on a Wayland connection of its own
    ExtDataControl,   // ext_data_control_manager_v1, its standard successor, likewise
    ClipboardPortal,  // the Clipboard portal inside the RemoteDesktop portal's session (GNOME 48)
};

// How the paste keystroke is typed.
enum class KeystrokeMechanism {
    XTest,                // the X server's XTEST (under Wayland it reaches X11 programs only)
    VirtualKeyboard,      // zwp_virtual_keyboard_manager_v1 (wlroots compositors)
    KwinFakeInput,        // org_kde_kwin_fake_input (KWin, for a program its desktop entry allows)
    RemoteDesktopPortal,  // the RemoteDesktop portal's keyboard, once the user consents (GNOME)
    None,                 // nothing can type keys: the user presses Ctrl+V
};

struct DesktopBackends {
    ClipboardMechanism clipboard = ClipboardMechanism::X11Selection;
    KeystrokeMechanism keystroke = KeystrokeMechanism::XTest;
    // Talvo's own windows use Qt's xcb platform: under Wayland when Xwayland is there, as
    // the compositor then leaves the recording panel an unfocused overlay.
    bool windowsOnXcb = true;
};

// The mechanisms to use with these capabilities.
DesktopBackends chooseDesktopBackends(const DesktopCapabilities& capabilities);

// The status line for a paste that could not be typed in this Wayland session (no
// keystroke mechanism reaches the program with the focus), naming what the desktop lacks,
// in the interface language. Empty outside Wayland, where a missing XTest is the cause.
QString missingKeystrokeText(const DesktopCapabilities& capabilities);

// One line naming the mechanisms and the session, for app.log and the About window:
// "wayland (sway): clipboard wlr-data-control, keystroke virtual keyboard".
QString describeDesktopBackends(const DesktopCapabilities& capabilities, const DesktopBackends& backends);

}  // namespace talvo
