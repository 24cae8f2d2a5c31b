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

// The ways a desktop shortcut can be bound.
enum class ShortcutMechanism {
    None,             // the X11 monitor alone
    SwayIpc,          // sway's IPC binding
    Portal,           // the GlobalShortcuts portal
    GnomeKeybinding,  // a GNOME custom keybinding running `talvo --toggle`
    KGlobalAccel,     // KGlobalAccel, or kwinrc's entry for a modifier alone
    Manual,           // the user binds `talvo --toggle` in the desktop's settings
};

// Which of them the session offers, as probed at start.
struct ShortcutMechanisms {
    bool portal = false;  // the portal may have GlobalShortcuts here (its service finds out)
    bool gnomeKeybindings = false;
    bool kglobalaccel = false;
};

// The mechanism tried first, and the one that takes over where it does not bind (the
// portal missing after all, refused, or not firing); None when nothing follows.
struct ShortcutPlan {
    ShortcutMechanism first = ShortcutMechanism::None;
    ShortcutMechanism fallback = ShortcutMechanism::None;
    bool operator==(const ShortcutPlan&) const = default;
};
ShortcutPlan planShortcuts(ShortcutDesktop desktop, const ShortcutMechanisms& present);

// GNOME's portal never delivers a key to a second session of the same program within one
// login, so a Talvo started again there uses the fallback. boundBefore is the login in
// which a portal session of Talvo's was bound, as recorded then; login this one's.
bool portalFiresAgain(ShortcutDesktop desktop, const QString& boundBefore, const QString& login);

}  // namespace talvo
