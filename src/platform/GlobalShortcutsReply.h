#pragma once

#include "platform/ShortcutService.h"

#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// One shortcut as the GlobalShortcuts portal lists it in an answer.
struct PortalShortcut {
    QString id;
    QString triggerDescription;  // how the desktop names the key it bound; may be empty
};

// What a BindShortcuts or ListShortcuts answer says about Talvo's one shortcut.
struct GlobalShortcutsAnswer {
    enum class Outcome {
        Bound,        // the desktop fires it
        NotBound,     // the desktop answered but left Talvo's shortcut out
        Refused,      // the user said no (1)
        Unconfirmed,  // 2 (or an unknown code): it may still be bound, ask ListShortcuts
    };
    Outcome outcome = Outcome::Unconfirmed;
    QString trigger;  // for Bound: the desktop's name of the key, when it gave one
};

// The key in the portal's trigger syntax, xkb's key name (a modifier alone is its own
// key, "Super_R"); none for a key it cannot name, which the desktop then lets the user pick.
std::optional<QString> portalTrigger(const ShortcutKey& key);

// response is the Response signal's code; shortcuts what its results listed.
GlobalShortcutsAnswer readBindShortcuts(unsigned response, const QList<PortalShortcut>& shortcuts, const QString& id);
// A ListShortcuts answer: only a listed shortcut counts as bound, whatever the code says.
GlobalShortcutsAnswer readListShortcuts(unsigned response, const QList<PortalShortcut>& shortcuts, const QString& id);

// Whether a D-Bus error name means the portal has no such interface (or no frontend at
// all), so the next mechanism should take over rather than report a failure.
bool portalInterfaceMissing(const QString& errorName);

}  // namespace talvo
