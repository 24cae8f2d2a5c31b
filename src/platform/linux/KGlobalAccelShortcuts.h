#pragma once

#include "platform/ShortcutRepeatFilter.h"
#include "platform/ShortcutService.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace talvo {

// The D-Bus method a desktop setting calls: service, object path, interface, method.
struct DBusMethod {
    QString service;
    QString path;
    QString interface;
    QString method;
};

// kwinrc's [ModifierOnlyShortcuts] group, edited as text so that every other line of the
// user's file stays as it was. Pure.
namespace kwin_modifier_only {
inline constexpr const char* kGroup = "ModifierOnlyShortcuts";
// The value KWin reads: "service,path,interface,method".
QString entryValue(const DBusMethod& target);
// The value of key in the group; empty when absent.
QString value(const QString& kwinrc, const QString& key);
// The file with key=value in the group (the group made at the end when missing).
QString withEntry(const QString& kwinrc, const QString& key, const QString& value);
// The file without key in the group.
QString withoutEntry(const QString& kwinrc, const QString& key);
// Whether the KWin that wrote supportInformation (its "KWin version: N.M" line) reads the
// group: KWin 6 dropped it, a modifier alone being a KGlobalAccel shortcut there. A text
// without a version counts as an older KWin's.
bool readsGroup(const QString& supportInformation);
}  // namespace kwin_modifier_only

// The hotkey on KDE. An ordinary key is a KGlobalAccel shortcut of Talvo's own component,
// registered over D-Bus while Talvo runs; KWin reports its presses and releases. Before
// KWin 6 a modifier alone cannot be a KGlobalAccel shortcut: it is an entry of kwinrc's
// [ModifierOnlyShortcuts] calling Talvo's Toggle method, which stays in the user's
// settings, so it is written only once the user agreed. KWin fires it for either side
// of the modifier, and only on release of the key alone. KWin 6 takes a modifier alone
// as a KGlobalAccel shortcut like any other key (either side too).
class KGlobalAccelShortcuts final : public ShortcutService {
    Q_OBJECT
public:
    KGlobalAccelShortcuts(DBusMethod toggle, QString kwinrcPath, QObject* parent = nullptr);
    ~KGlobalAccelShortcuts() override;

    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override;
    void unbind() override;
    bool reportsRelease() const override { return actionBound_; }
    // What tells a held key's repeat from a new press runs on clock (a test's own).
    void timeRepeatsWith(ShortcutRepeatFilter::Clock clock) { repeats_.setClock(std::move(clock)); }

    // [component, action, friendly component, friendly action] as KGlobalAccel names them.
    static QStringList actionId();
    // Whether KGlobalAccel answers on the session bus or the bus can start it.
    static bool available();

private Q_SLOTS:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);
    void onReleased(const QString& component, const QString& action, qlonglong timestamp);

private:
    ShortcutBinding bindSequence(const ShortcutKey& key, const QString& sequence);
    ShortcutBinding bindModifier(const ShortcutKey& key, const QString& modifier, bool mayWriteSettings);
    void unregisterAction();
    // Takes out an entry of ours for modifier (a user's own value stays); says if it did.
    bool removeModifierEntry(const QString& modifier);
    bool writeKwinrc(const QString& text);
    void reconfigureKwin();

    DBusMethod toggle_;
    QString kwinrcPath_;
    QString componentPath_;
    bool actionBound_ = false;
    ShortcutRepeatFilter repeats_;
    QString modifierBound_;
    std::optional<bool> kwinReadsModifierGroup_;  // asked of KWin once
};

}  // namespace talvo
