#include "platform/linux/GnomeKeybindings.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "platform/DesktopKeyNames.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace talvo {
namespace gnome_keybinding {

namespace {
const QString kListPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
}

QString entryPath() { return kListPath + QStringLiteral("talvo/"); }

bool isOurs(const QString& path) {
    if (!path.startsWith(kListPath)) return false;
    const QString name = path.mid(kListPath.size()).chopped(path.endsWith(QLatin1Char('/')) ? 1 : 0);
    return name == QLatin1String("talvo") || name.startsWith(QLatin1String("talvo-"));
}

QStringList merged(const QStringList& list) {
    QStringList out;
    bool placed = false;
    for (const QString& path : list) {
        if (!isOurs(path)) {
            out << path;
        } else if (!placed) {
            out << entryPath();
            placed = true;
        }
    }
    if (!placed) out << entryPath();
    return out;
}

QStringList removed(const QStringList& list) {
    QStringList out;
    for (const QString& path : list)
        if (!isOurs(path)) out << path;
    return out;
}

QString toggleCommand(const QString& program) {
    const QByteArray local = program.toUtf8();
    std::unique_ptr<gchar, decltype(&g_free)> quoted(g_shell_quote(local.constData()), g_free);
    return QString::fromUtf8(quoted.get()) + QStringLiteral(" --toggle");
}

bool takenByOverlayKey(const QString& accelerator, const QString& overlayKey) {
    if (overlayKey.isEmpty()) return false;
    if (accelerator == overlayKey) return true;
    return overlayKey == QLatin1String("Super") &&
           (accelerator == QLatin1String("Super_L") || accelerator == QLatin1String("Super_R"));
}

}  // namespace gnome_keybinding

namespace {

using SettingsPtr = std::unique_ptr<GSettings, decltype(&g_object_unref)>;

GSettingsSchema* lookup(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

QStringList readList(GSettings* settings) {
    QStringList out;
    gchar** values = g_settings_get_strv(settings, gnome_keybinding::kListKey);
    for (gchar** v = values; v && *v; ++v) out << QString::fromUtf8(*v);
    g_strfreev(values);
    return out;
}

bool writeList(GSettings* settings, const QStringList& list) {
    std::vector<QByteArray> bytes;
    std::vector<const gchar*> pointers;
    bytes.reserve(static_cast<std::size_t>(list.size()));
    pointers.reserve(static_cast<std::size_t>(list.size()) + 1);
    for (const QString& path : list) bytes.push_back(path.toUtf8());
    for (const QByteArray& b : bytes) pointers.push_back(b.constData());
    pointers.push_back(nullptr);
    return g_settings_set_strv(settings, gnome_keybinding::kListKey, pointers.data());
}

// mutter's overlay key; empty where mutter's settings are not installed.
QString overlayKey() {
    GSettingsSchema* schema = lookup("org.gnome.mutter");
    if (!schema) return {};
    const bool known = g_settings_schema_has_key(schema, "overlay-key");
    g_settings_schema_unref(schema);
    if (!known) return {};
    const SettingsPtr mutter{g_settings_new("org.gnome.mutter"), g_object_unref};
    gchar* value = g_settings_get_string(mutter.get(), "overlay-key");
    QString key = QString::fromUtf8(value);
    g_free(value);
    return key;
}

SettingsPtr listSettings() { return {g_settings_new(gnome_keybinding::kListSchema), g_object_unref}; }

SettingsPtr entrySettings() {
    const QByteArray path = gnome_keybinding::entryPath().toUtf8();
    return {g_settings_new_with_path(gnome_keybinding::kEntrySchema, path.constData()), g_object_unref};
}

}  // namespace

GnomeKeybindings::GnomeKeybindings(QString program, QObject* parent)
    : ShortcutService(parent), program_(std::move(program)) {}

bool GnomeKeybindings::available() {
    GSettingsSchema* list = lookup(gnome_keybinding::kListSchema);
    GSettingsSchema* entry = lookup(gnome_keybinding::kEntrySchema);
    const bool both = list && entry;
    if (list) g_settings_schema_unref(list);
    if (entry) g_settings_schema_unref(entry);
    return both;
}

ShortcutBinding GnomeKeybindings::bind(const ShortcutKey& key, bool mayWriteSettings) {
    const auto names = desktopKeyNames(key.keyCode, key.flag);
    if (!names) {
        return {ShortcutBinding::State::Unavailable,
                t(QStringLiteral("GNOME kan %1 niet als sneltoets binden: kies een andere toets").arg(key.label),
                  QStringLiteral("GNOME cannot bind %1 as a shortcut: choose another key").arg(key.label))};
    }
    if (!available()) {
        return {ShortcutBinding::State::Unavailable,
                t(QStringLiteral("De sneltoetsinstellingen van GNOME ontbreken (gnome-settings-daemon)"),
                  QStringLiteral("GNOME's shortcut settings are missing (gnome-settings-daemon)"))};
    }
    if (gnome_keybinding::takenByOverlayKey(names->gnomeAccelerator, overlayKey())) {
        // An entry written anyway would look bound and never fire.
        return {
            ShortcutBinding::State::Unavailable,
            t(QStringLiteral("GNOME gebruikt %1 voor het activiteitenoverzicht: kies een andere toets").arg(key.label),
              QStringLiteral("GNOME uses %1 for the Activities overview: choose another key").arg(key.label))};
    }
    const QByteArray binding = names->gnomeAccelerator.toUtf8();
    const QByteArray command = gnome_keybinding::toggleCommand(program_).toUtf8();
    if (!mayWriteSettings) {
        // Consent withdrawn: an entry written before goes; without one nothing is touched.
        const SettingsPtr list = listSettings();
        const QStringList paths = readList(list.get());
        if (std::any_of(paths.begin(), paths.end(), gnome_keybinding::isOurs)) unbind();
        return {ShortcutBinding::State::NeedsUser,
                t(QStringLiteral("Sta Talvo toe %1 als GNOME-sneltoets in te stellen (menu Sneltoets)").arg(key.label),
                  QStringLiteral("Allow Talvo to set %1 as a GNOME shortcut (Hotkey menu)").arg(key.label)),
                t(QStringLiteral("In de sneltoetsinstellingen van GNOME (%1 %2) komt één eigen sneltoets bij: naam "
                                 "\"Talvo\", toets \"%3\", opdracht \"%4\". De sneltoetsen die u zelf "
                                 "heeft blijven zoals ze zijn."),
                  QStringLiteral("GNOME's shortcut settings (%1 %2) get one entry of Talvo's own: name \"Talvo\", "
                                 "key \"%3\", command \"%4\". Your own shortcuts stay as they are."))
                    .arg(QString::fromLatin1(gnome_keybinding::kListSchema),
                         QString::fromLatin1(gnome_keybinding::kListKey), names->gnomeAccelerator,
                         QString::fromUtf8(command))};
    }
    const SettingsPtr entry = entrySettings();
    const bool written = g_settings_set_string(entry.get(), "name", "Talvo") &&
                         g_settings_set_string(entry.get(), "command", command.constData()) &&
                         g_settings_set_string(entry.get(), "binding", binding.constData());
    const SettingsPtr list = listSettings();
    const QStringList before = readList(list.get());
    const QStringList after = gnome_keybinding::merged(before);
    if (!written || (after != before && !writeList(list.get(), after))) {
        return {ShortcutBinding::State::Unavailable,
                t(QStringLiteral("GNOME neemt de sneltoets %1 niet aan").arg(key.label),
                  QStringLiteral("GNOME does not accept the shortcut %1").arg(key.label))};
    }
    g_settings_sync();
    appLog(QStringLiteral("GNOME-sneltoets %1 ingesteld: %2").arg(names->gnomeAccelerator, QString::fromUtf8(command)));
    return {
        ShortcutBinding::State::Bound,
        t(QStringLiteral("%1 is een GNOME-sneltoets (Instellingen › Toetsenbord › Sneltoetsen › Talvo)").arg(key.label),
          QStringLiteral("%1 is a GNOME shortcut (Settings › Keyboard › Shortcuts › Talvo)").arg(key.label))};
}

void GnomeKeybindings::unbind() {
    if (!available()) return;
    const SettingsPtr list = listSettings();
    const QStringList before = readList(list.get());
    const QStringList after = gnome_keybinding::removed(before);
    if (after != before) writeList(list.get(), after);
    const SettingsPtr entry = entrySettings();
    for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
    g_settings_sync();
}

}  // namespace talvo
