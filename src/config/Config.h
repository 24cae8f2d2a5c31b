#pragma once

#include "platform/PasteChord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace talvo {

// The settings record: what config.json says, with the defaults for what it leaves out. The
// settings object (config/Settings.h) owns the one in force; these are values.
struct Config {
    QString engine = QStringLiteral("auto");
    QString apiKey;  // only in a record made for a request (Settings::withApiKey)
    QString model = QStringLiteral("gpt-4o-transcribe");
    QString language = QStringLiteral("nl");
    QString vocabulary;
    QString appLanguage = QStringLiteral("nl");
    QString provider = QStringLiteral("openai");
    QString groqModel = QStringLiteral("whisper-large-v3-turbo");
    QString hotkey = QStringLiteral("rechter-command");
    std::int64_t customKeycode = -1;
    QString customLabel;
    bool customIsModifier = false;
    bool duckEnabled = true;
    double duckVolume = 0.08;

    // Remote addresses: optional members the template does not write.
    QString openaiBaseURL = defaultOpenAIBaseURL();
    QString groqBaseURL = defaultGroqBaseURL();
    QString modelURL;  // empty: the built-in model download address
    // paste_chords: the user's own program classes and chords, beside the built-in ones.
    PasteChords pasteChords;
    // The offline model (engines/LocalModel.h's catalog); an unknown name is the default.
    QString localModel = QStringLiteral("large-v3-turbo");
    // The microphone: a PulseAudio source's name; empty (or absent) is the system default.
    QString microphone;
    // How many finished dictations the history keeps; 0 keeps none.
    std::int64_t historySize = 50;
    // hotkey_mode: "toggle" (press starts, press stops), "hold" (records while held) or
    // "auto" (a tap toggles, a longer hold records until release); anything else toggles.
    QString hotkeyMode = QStringLiteral("toggle");
    // panel_position: the recording panel at the "bottom" or "top" centre, or "hidden".
    QString panelPosition = QStringLiteral("bottom");
    // restore_clipboard: after pasting, what the clipboard held before goes back on it.
    bool restoreClipboard = false;
    // Whether Talvo may write its hotkey into the desktop's own shortcut settings (GNOME):
    // none until the user was asked.
    std::optional<bool> desktopShortcutAllowed;

    bool operator==(const Config&) const = default;

    QString cloudModel() const;
    QString providerName() const;

    static QString defaultOpenAIBaseURL();
    static QString defaultGroqBaseURL();

    // One member's value as it is written to the file.
    using Value = std::variant<QString, std::int64_t, bool, double>;
    using Members = std::vector<std::pair<QString, Value>>;

    // The file's top-level object, or none when the bytes are not JSON or not an object.
    static std::optional<nlohmann::json> parseObject(const QByteArray& bytes);
    // The record an object describes: members missing or of the wrong type keep their
    // defaults; the key is never taken from it (apiKey stays empty).
    static Config fromObject(const nlohmann::json& object);
    // fromObject of the bytes, or the defaults when they hold no object.
    static Config fromBytes(const QByteArray& bytes);
    // The key an older Talvo kept in the file (openai_api_key), trimmed; empty when none.
    static QString fileApiKey(const nlohmann::json& object);

    // Sets the members in the object, leaving every other member as it is.
    static void applyMembers(nlohmann::json& object, const Members& members);
    // The file's text: sorted keys, two-space indent, a line break at the end.
    static QByteArray fileText(const nlohmann::json& object);
    // The text of a new config.json: the interface and spoken languages follow the
    // desktop's language (systemLanguageCode()).
    static QByteArray templateText();
    static QByteArray templateText(const QString& systemLanguage);
};

// The largest history_size taken from the file.
inline constexpr std::int64_t kMaxHistorySize = 10000;

// The values the Settings window offers, in order.
extern const QStringList kEngineValues;
extern const QStringList kProviderValues;
extern const QStringList kModelValues;
extern const QStringList kGroqModels;
extern const QStringList kLangValues;
extern const QStringList kHotkeyModeValues;
extern const QStringList kPanelPositionValues;

}  // namespace talvo
