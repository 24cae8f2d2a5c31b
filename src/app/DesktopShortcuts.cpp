#include "app/DesktopShortcuts.h"

#include "app/InstanceBus.h"
#include "base/Language.h"
#include "platform/ManualShortcut.h"
#include "platform/ShortcutChoice.h"
#include "platform/ShortcutKeysHint.h"
#include "platform/linux/GnomeKeybindings.h"
#include "platform/linux/KGlobalAccelShortcuts.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "platform/linux/SwayShortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>

namespace talvo {
namespace {

std::unique_ptr<ShortcutService> makeOne(ShortcutMechanism mechanism, const QString& program) {
    switch (mechanism) {
        case ShortcutMechanism::None:
        case ShortcutMechanism::Portal: return nullptr;
        case ShortcutMechanism::SwayIpc: return std::make_unique<SwayShortcuts>(qEnvironmentVariable("SWAYSOCK"));
        case ShortcutMechanism::GnomeKeybinding: return std::make_unique<GnomeKeybindings>(program);
        case ShortcutMechanism::KGlobalAccel:
            return std::make_unique<KGlobalAccelShortcuts>(
                DBusMethod{InstanceBus::serviceName(), InstanceBus::objectPath(), InstanceBus::interfaceName(),
                           QStringLiteral("Toggle")},
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kwinrc"));
        case ShortcutMechanism::Manual: return std::make_unique<ManualShortcut>(program);
    }
    return nullptr;
}

std::unique_ptr<ShortcutService> make(ShortcutMechanism mechanism, const QString& program) {
    auto service = makeOne(mechanism, program);
    if (service) service->setKeysHint([mechanism] { return shortcutKeysHint(mechanism); });
    return service;
}

// This login as the session bus knows it: the desktop shell's connection, which lives as
// long as the login does.
QString currentLogin() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus ? bus->serviceOwner(QStringLiteral("org.gnome.Shell")).value() : QString();
}

}  // namespace

std::unique_ptr<ShortcutService> makeDesktopShortcuts(const QString& program) {
    const ShortcutDesktop desktop = chooseShortcutDesktop(SessionEnvironment::current());
    if (desktop == ShortcutDesktop::X11Only) return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ShortcutMechanisms present;
    // Whether the portal has the interface is for the service to find out, without holding
    // the start-up up: where it has none, the fallback takes over.
    present.portal = desktop != ShortcutDesktop::Sway;
    present.gnomeKeybindings = desktop == ShortcutDesktop::Gnome && GnomeKeybindings::available();
    present.kglobalaccel = desktop == ShortcutDesktop::Kde && KGlobalAccelShortcuts::available();
    const ShortcutPlan plan = planShortcuts(desktop, present);
    if (plan.first != ShortcutMechanism::Portal) {
        // The program's name for the portals it may use later (the RemoteDesktop keyboard).
        if (desktop != ShortcutDesktop::Sway)
            PortalGlobalShortcuts::registerAppLater(bus, QStringLiteral(TALVO_BUNDLE_ID));
        return make(plan.first, program);
    }

    std::optional<PortalGlobalShortcuts::LoginRecord> record;
    QString boundBefore;
    if (desktop == ShortcutDesktop::Gnome) {
        record = PortalGlobalShortcuts::LoginRecord{QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                                                        QStringLiteral("/talvo-shortcut-portal"),
                                                    currentLogin()};
        QFile file(record->file);
        if (file.open(QIODevice::ReadOnly)) boundBefore = QString::fromUtf8(file.readAll()).trimmed();
    }
    auto portal = std::make_unique<PortalGlobalShortcuts>(bus, make(plan.fallback, program), record);
    if (desktop == ShortcutDesktop::Kde) portal->lateModifierPress();
    // Once the fallback took over, its hint is the one that holds.
    portal->setKeysHint([service = portal.get()] {
        const ShortcutService* fallback = service->fallback();
        return service->usingFallback() && fallback ? fallback->keysHint()
                                                    : shortcutKeysHint(ShortcutMechanism::Portal);
    });
    if (portalFiresAgain(desktop, boundBefore, record ? record->login : QString())) {
        portal->registerAs(QStringLiteral(TALVO_BUNDLE_ID));
    } else {
        portal->useFallback(t(QStringLiteral("Talvo is opnieuw gestart binnen deze aanmelding, waarin GNOME de "
                                             "portaalsneltoets niet meer doorgeeft"),
                              QStringLiteral("Talvo was restarted within this login, in which GNOME no longer "
                                             "delivers the portal shortcut")));
        PortalGlobalShortcuts::registerAppLater(bus, QStringLiteral(TALVO_BUNDLE_ID));
    }
    return portal;
}

}  // namespace talvo
