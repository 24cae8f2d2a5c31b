#pragma once

#include "platform/ShortcutService.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace talvo {

// Where Talvo's entry lives among GNOME's custom keybindings, and how it is merged into
// and taken out of the list without touching the user's own entries. Pure.
namespace gnome_keybinding {
inline constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
inline constexpr const char* kListKey = "custom-keybindings";
inline constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
QString entryPath();
// Whether path is one of Talvo's entries, the current one or one of an older Talvo.
bool isOurs(const QString& path);
// The list with Talvo's entry once, at its place or at the end, and no stale one of ours.
QStringList merged(const QStringList& list);
// The list without any entry of ours.
QStringList removed(const QStringList& list);
// The command line gsd-media-keys runs (it splits it like a shell).
QString toggleCommand(const QString& program);
// Whether mutter's overlay-key setting (the key that opens the Activities overview, "Super"
// for either side since GNOME 4x) takes the accelerator, which GNOME then grabs for no one else.
bool takenByOverlayKey(const QString& accelerator, const QString& overlayKey);
}  // namespace gnome_keybinding

// The hotkey as a GNOME custom keybinding running `talvo --toggle`, written through
// GSettings. It changes the user's desktop settings and outlives Talvo, so it is written
// only once the user agreed. GNOME reports presses only.
class GnomeKeybindings final : public ShortcutService {
    Q_OBJECT
public:
    explicit GnomeKeybindings(QString program, QObject* parent = nullptr);

    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override;
    void unbind() override;
    bool reportsRelease() const override { return false; }

    // Whether this desktop has GNOME's keybinding settings at all.
    static bool available();

private:
    QString program_;
};

}  // namespace talvo
