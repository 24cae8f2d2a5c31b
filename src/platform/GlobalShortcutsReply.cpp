#include "platform/GlobalShortcutsReply.h"

#include "platform/DesktopKeyNames.h"

#include <QStringList>

namespace talvo {
namespace {

std::optional<PortalShortcut> find(const QList<PortalShortcut>& shortcuts, const QString& id) {
    for (const PortalShortcut& shortcut : shortcuts)
        if (shortcut.id == id) return shortcut;
    return std::nullopt;
}

}  // namespace

std::optional<QString> portalTrigger(const ShortcutKey& key) {
    // The portal's key names are xkb's, the ones GNOME's accelerators use too.
    const auto names = desktopKeyNames(key.keyCode, key.flag);
    if (!names || names->gnomeAccelerator.isEmpty()) return std::nullopt;
    return names->gnomeAccelerator;
}

GlobalShortcutsAnswer readBindShortcuts(unsigned response, const QList<PortalShortcut>& shortcuts, const QString& id) {
    using Outcome = GlobalShortcutsAnswer::Outcome;
    if (response == 1) return {Outcome::Refused, {}};
    if (response != 0) return {Outcome::Unconfirmed, {}};
    const auto ours = find(shortcuts, id);
    if (!ours) return {Outcome::NotBound, {}};
    return {Outcome::Bound, ours->triggerDescription};
}

GlobalShortcutsAnswer readListShortcuts(unsigned response, const QList<PortalShortcut>& shortcuts, const QString& id) {
    using Outcome = GlobalShortcutsAnswer::Outcome;
    if (response == 1) return {Outcome::Refused, {}};
    const auto ours = response == 0 ? find(shortcuts, id) : std::nullopt;
    if (!ours) return {Outcome::NotBound, {}};
    return {Outcome::Bound, ours->triggerDescription};
}

bool portalInterfaceMissing(const QString& errorName) {
    static const QStringList missing = {
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),  // a property Get of an interface not there
    };
    return missing.contains(errorName);
}

}  // namespace talvo
