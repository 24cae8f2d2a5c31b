#pragma once

#include <QString>

namespace talvo {

// Which mechanism hears the hotkey beside the X11 key monitor.
enum class ShortcutDesktop {
    X11Only,  // an X11 session: the monitor hears every key
    Sway,     // sway's IPC binding
    Gnome,    // a GNOME custom keybinding
    Kde,      // a KGlobalAccel shortcut, or kwinrc's entry for a modifier alone
    Other,    // a Wayland desktop Talvo cannot bind on: the user binds `talvo --toggle`
};

// The session as its environment describes it.
struct SessionEnvironment {
    QString sessionType;     // XDG_SESSION_TYPE
    QString waylandDisplay;  // WAYLAND_DISPLAY
    QString currentDesktop;  // XDG_CURRENT_DESKTOP, a colon list
    QString swaySocket;      // SWAYSOCK

    static SessionEnvironment current();
};

ShortcutDesktop chooseShortcutDesktop(const SessionEnvironment& env);

}  // namespace talvo
