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

}  // namespace talvo
