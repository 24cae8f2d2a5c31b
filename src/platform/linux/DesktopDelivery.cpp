#include "platform/linux/DesktopDelivery.h"

#include "base/Paths.h"
#include "platform/linux/KwinFakeInput.h"
#include "platform/linux/PortalClipboardPasteboard.h"
#include "platform/linux/PortalRemoteDesktop.h"
#include "platform/linux/QtClipboardPasteboard.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/WaylandDataControlPasteboard.h"
#include "platform/linux/WaylandVirtualKeyboard.h"
#include "platform/linux/XTestKeySynthesizer.h"
#include "platform/linux/XwaylandKeySynthesizer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace talvo {
namespace {

// A compositor busy starting up (Xwayland, its outputs) can take a second or two to
// answer; Talvo's start waits no longer than this for it.
constexpr int kCompositorTimeoutMs = 2500;
constexpr int kPortalTimeoutMs = 250;

// The portal interfaces that can deliver text where the compositor offers no protocol.
constexpr const char* kPortals[] = {"RemoteDesktop", "Clipboard"};

void probePortals(DesktopCapabilities& capabilities) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    for (const char* name : kPortals) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.portal.") + QLatin1String(name) << QStringLiteral("version");
        // Only a portal that already runs: starting one here would hold up Talvo's start.
        call.setAutoStartService(false);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        const QVariant version = reply.arguments().constFirst().value<QDBusVariant>().variant();
        if (version.isValid()) capabilities.portals[QLatin1String(name)] = version.toUInt();
    }
}

}  // namespace

bool keepWindowsOnXcb() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return false;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

DesktopCapabilities probeDesktop(std::unique_ptr<WaylandClient>* keep) {
    DesktopCapabilities capabilities;
    capabilities.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    capabilities.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    capabilities.x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return capabilities;
    if (auto client = WaylandClient::connect(kCompositorTimeoutMs)) {
        capabilities.wayland = true;
        for (const WaylandClient::Global& global : client->globals()) capabilities.globals.insert(global.interface);
        if (keep) *keep = std::move(client);
    }
    if (capabilities.wayland) probePortals(capabilities);
    return capabilities;
}

DesktopDelivery::DesktopDelivery(const DesktopCapabilities& capabilities, SyntheticKeyLedger& ownKeys,
                                 std::unique_ptr<WaylandClient> probeConnection) {
    DesktopBackends backends = chooseDesktopBackends(capabilities);
    // A compositor that offered the protocol a moment ago may still refuse it now: the
    // X11 mechanisms stay the fallback.
    if (backends.clipboard == ClipboardMechanism::WlrDataControl ||
        backends.clipboard == ClipboardMechanism::ExtDataControl) {
        pasteboard_ = WaylandDataControlPasteboard::create(
            probeConnection ? std::move(probeConnection) : WaylandClient::connect(kCompositorTimeoutMs),
            std::make_unique<QtClipboardPasteboard>(),
            backends.clipboard == ClipboardMechanism::ExtDataControl ? WaylandDataControlPasteboard::Protocol::Ext
                                                                     : WaylandDataControlPasteboard::Protocol::Wlr);
        if (!pasteboard_) backends.clipboard = ClipboardMechanism::X11Selection;
    }
    if (!pasteboard_) pasteboard_ = std::make_unique<QtClipboardPasteboard>();
    if (backends.keystroke == KeystrokeMechanism::VirtualKeyboard) {
        keySynthesizer_ = WaylandVirtualKeyboard::create(WaylandClient::connect(kCompositorTimeoutMs));
    } else if (backends.keystroke == KeystrokeMechanism::KwinFakeInput) {
        keySynthesizer_ = KwinFakeInput::create(WaylandClient::connect(kCompositorTimeoutMs));
    } else if (backends.keystroke == KeystrokeMechanism::RemoteDesktopPortal) {
        // Consent and its restore token are the user's own business: a file of their own,
        // beside the settings rather than in them.
        auto portal = std::make_unique<PortalRemoteDesktop>(
            QDBusConnection::sessionBus(), capabilities.portals.at(QStringLiteral("RemoteDesktop")),
            Paths::fromEnvironment().dataFolder + QStringLiteral("/remote-desktop-token"),
            probeConnection ? std::move(probeConnection) : WaylandClient::connect(kCompositorTimeoutMs));
        if (capabilities.x11) portal->nameWindowsWith(std::make_unique<XTestKeySynthesizer>(ownKeys));
        pasteConsent_ = portal.get();
        // The X11 clipboard holds the text until the session runs with the clipboard.
        if (backends.clipboard == ClipboardMechanism::ClipboardPortal)
            pasteboard_ = std::make_unique<PortalClipboardPasteboard>(QDBusConnection::sessionBus(), *portal,
                                                                      std::move(pasteboard_));
        keySynthesizer_ = std::move(portal);
    }
    if (backends.clipboard == ClipboardMechanism::ClipboardPortal && !pasteConsent_)
        backends.clipboard = ClipboardMechanism::X11Selection;
    if (!keySynthesizer_ && backends.keystroke != KeystrokeMechanism::XTest)
        backends.keystroke = capabilities.x11 ? KeystrokeMechanism::XTest : KeystrokeMechanism::None;
    if (!keySynthesizer_ && capabilities.wayland)
        keySynthesizer_ = std::make_unique<XwaylandKeySynthesizer>(ownKeys, missingKeystrokeText(capabilities));
    // Without any mechanism XTest still answers canSynthesize() truthfully (no display).
    if (!keySynthesizer_) keySynthesizer_ = std::make_unique<XTestKeySynthesizer>(ownKeys);
    description_ = describeDesktopBackends(capabilities, backends);
}

DesktopDelivery::~DesktopDelivery() = default;

}  // namespace talvo
