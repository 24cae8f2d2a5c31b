#include "platform/ShortcutChoice.h"

#include <QStringList>

namespace talvo {

SessionEnvironment SessionEnvironment::current() {
    return {qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("SWAYSOCK")};
}

ShortcutDesktop chooseShortcutDesktop(const SessionEnvironment& env) {
    // A session that says it is X11 is one, even with a Wayland socket lying around; one
    // that says nothing is Wayland when it has a compositor to talk to.
    const bool wayland =
        env.sessionType == QLatin1String("wayland") || (env.sessionType.isEmpty() && !env.waylandDisplay.isEmpty());
    if (!wayland) return ShortcutDesktop::X11Only;
    if (!env.swaySocket.isEmpty()) return ShortcutDesktop::Sway;
    const QStringList desktops = env.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops)
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) return ShortcutDesktop::Gnome;
    for (const QString& desktop : desktops)
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return ShortcutDesktop::Kde;
    return ShortcutDesktop::Other;
}

ShortcutPlan planShortcuts(ShortcutDesktop desktop, const ShortcutMechanisms& present) {
    using M = ShortcutMechanism;
    switch (desktop) {
        case ShortcutDesktop::X11Only: return {M::None, M::None};
        // Bound at run time, press or release as asked, the right key alone: nothing better.
        case ShortcutDesktop::Sway: return {M::SwayIpc, M::None};
        // The portal writes nothing into the user's settings and reports releases; the
        // custom keybinding needs consent and hears presses only.
        case ShortcutDesktop::Gnome: {
            const M keybinding = present.gnomeKeybindings ? M::GnomeKeybinding : M::Manual;
            if (present.portal) return {M::Portal, keybinding};
            return {keybinding, M::None};
        }
        // KDE's portal is KGlobalAccel underneath; spoken to directly it also takes a
        // modifier alone (through kwinrc), which the portal turns into either side's.
        case ShortcutDesktop::Kde:
            if (present.kglobalaccel) return {M::KGlobalAccel, M::None};
            if (present.portal) return {M::Portal, M::Manual};
            return {M::Manual, M::None};
        case ShortcutDesktop::Other:
            if (present.portal) return {M::Portal, M::Manual};
            return {M::Manual, M::None};
    }
    return {M::None, M::None};
}

bool portalFiresAgain(ShortcutDesktop desktop, const QString& boundBefore, const QString& login) {
    if (desktop != ShortcutDesktop::Gnome) return true;
    return login.isEmpty() || boundBefore != login;
}

}  // namespace talvo
