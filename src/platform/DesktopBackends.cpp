#include "platform/DesktopBackends.h"

#include <QStringList>

namespace talvo {
namespace {

QString clipboardName(ClipboardMechanism mechanism) {
    switch (mechanism) {
        case ClipboardMechanism::X11Selection: return QStringLiteral("X11 selection");
        case ClipboardMechanism::WlrDataControl: return QStringLiteral("wlr-data-control");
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
    if (offers("zwlr_data_control_manager_v1")) {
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
    return chosen;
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
