#include "platform/DesktopBackends.h"

#include "base/Language.h"

#include <QStringList>

namespace talvo {
namespace {

QString clipboardName(ClipboardMechanism mechanism) {
    switch (mechanism) {
        case ClipboardMechanism::X11Selection: return QStringLiteral("X11 selection");
        case ClipboardMechanism::WlrDataControl: return QStringLiteral("wlr-data-control");
        case ClipboardMechanism::ExtDataControl: return QStringLiteral("ext-data-control");
        case ClipboardMechanism::ClipboardPortal: return QStringLiteral("Clipboard portal");
    }
    return {};
}

QString keystrokeName(KeystrokeMechanism mechanism) {
    switch (mechanism) {
        case KeystrokeMechanism::XTest: return QStringLiteral("XTest");
        case KeystrokeMechanism::VirtualKeyboard: return QStringLiteral("virtual keyboard");
        case KeystrokeMechanism::KwinFakeInput: return QStringLiteral("KWin fake input");
        case KeystrokeMechanism::RemoteDesktopPortal: return QStringLiteral("RemoteDesktop portal");
        case KeystrokeMechanism::None: return QStringLiteral("none");
    }
    return {};
}

}  // namespace

DesktopBackends chooseDesktopBackends(const DesktopCapabilities& capabilities) {
    DesktopBackends chosen;
    if (!capabilities.wayland) return chosen;  // an X11 session: everything through the X server

    const auto offers = [&](const char* interface) { return capabilities.globals.contains(QLatin1String(interface)); };
    chosen.windowsOnXcb = capabilities.x11;
    // Without data-control (GNOME) the X11 clipboard is the one mutter hands to Wayland
    // programs even while its owner has no focus; Qt's own Wayland clipboard is not.
    // The standard protocol where there is one: compositors may drop the older.
    if (offers("ext_data_control_manager_v1")) {
        chosen.clipboard = ClipboardMechanism::ExtDataControl;
    } else if (offers("zwlr_data_control_manager_v1")) {
        chosen.clipboard = ClipboardMechanism::WlrDataControl;
    }
    if (offers("zwp_virtual_keyboard_manager_v1")) {
        chosen.keystroke = KeystrokeMechanism::VirtualKeyboard;
    } else if (offers("org_kde_kwin_fake_input")) {
        chosen.keystroke = KeystrokeMechanism::KwinFakeInput;
    } else if (capabilities.portals.contains(QStringLiteral("RemoteDesktop"))) {
        // Through the compositor's own keyboard state: X11 and Wayland programs alike.
        chosen.keystroke = KeystrokeMechanism::RemoteDesktopPortal;
    } else if (!capabilities.x11) {
        chosen.keystroke = KeystrokeMechanism::None;
    }
    // The Clipboard portal lives in the RemoteDesktop session, from the portal's version 2
    // on; where there is no data-control it spares mutter's bridge from X11.
    const auto portal = [&](const char* name) {
        const auto it = capabilities.portals.find(QLatin1String(name));
        return it == capabilities.portals.end() ? 0U : it->second;
    };
    if (chosen.clipboard == ClipboardMechanism::X11Selection &&
        chosen.keystroke == KeystrokeMechanism::RemoteDesktopPortal && portal("RemoteDesktop") >= 2 &&
        portal("Clipboard") >= 1) {
        chosen.clipboard = ClipboardMechanism::ClipboardPortal;
    }
    return chosen;
}

QString missingKeystrokeText(const DesktopCapabilities& capabilities) {
    if (!capabilities.wayland) return {};
    const auto desktopIs = [&](const char* name) {
        return capabilities.desktop.split(QLatin1Char(':')).contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    // XDG_CURRENT_DESKTOP may list several names ("ubuntu:GNOME").
    if (desktopIs("GNOME"))
        return t(
            QStringLiteral("⚠️ Tekst staat op klembord (Ctrl+V) - typen in Wayland-programma's kan op GNOME "
                           "alleen via het RemoteDesktop-portaal, en dat draait niet (xdg-desktop-portal-gnome)"),
            QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - on GNOME, typing into Wayland programs needs "
                           "the RemoteDesktop portal, which is not running (xdg-desktop-portal-gnome)"));
    if (desktopIs("KDE"))
        return t(QStringLiteral("⚠️ Tekst staat op klembord (Ctrl+V) - KWin geeft Talvo geen fake input: het "
                                "desktopbestand van Talvo mist X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"),
                 QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - KWin gives Talvo no fake input: Talvo's "
                                "desktop entry lacks X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"));
    return t(QStringLiteral("⚠️ Tekst staat op klembord (Ctrl+V) - de samensteller biedt geen virtueel toetsenbord "
                            "(zwp_virtual_keyboard_v1) en geen RemoteDesktop-portaal"),
             QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - the compositor offers no virtual keyboard "
                            "(zwp_virtual_keyboard_v1) and no RemoteDesktop portal"));
}

QString describeDesktopBackends(const DesktopCapabilities& capabilities, const DesktopBackends& backends) {
    QString session = capabilities.wayland ? QStringLiteral("wayland") : QStringLiteral("x11");
    if (!capabilities.desktop.isEmpty()) session += QStringLiteral(" (%1)").arg(capabilities.desktop);
    QString line = QStringLiteral("%1: clipboard %2, keystroke %3")
                       .arg(session, clipboardName(backends.clipboard), keystrokeName(backends.keystroke));
    if (capabilities.wayland && backends.keystroke == KeystrokeMechanism::XTest)
        line += QStringLiteral(" (X11 programs only)");
    if (capabilities.wayland) {
        QStringList portals;
        for (const auto& [name, version] : capabilities.portals)
            portals << QStringLiteral("%1 v%2").arg(name).arg(version);
        if (!portals.isEmpty()) line += QStringLiteral("; portals: ") + portals.join(QStringLiteral(", "));
    }
    return line;
}

}  // namespace talvo
