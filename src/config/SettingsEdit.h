#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace talvo {

// What the Settings window's Save hands over: every control's value, as stored.
struct SettingsEdit {
    QString appLanguage;  // "nl" / "en"
    QString provider;     // "openai" / "groq"
    QString apiKey;       // the provider's key as typed (trimmed); empty removes the stored one
    QString model;        // the provider's model: openai_model or groq_model
    QString engine;       // "auto" / "openai" / "local"
    QString vocabulary;   // as typed
    bool duckEnabled = true;
    double duckVolume = 0.08;                 // rounded to two decimals by the window
    QString language;                         // the spoken language: "auto" or a code; empty leaves it as it is
    QString localModel;                       // the offline model's catalog name; empty leaves it as it is
    std::optional<QString> microphone;        // a source's name, empty: the system default; none leaves it
    std::optional<std::int64_t> historySize;  // dictations kept, 0: none; none leaves it as it is
    QString hotkeyMode;                       // "toggle" / "hold" / "auto"; empty leaves it as it is
    QString panelPosition;                    // "bottom" / "top" / "hidden"; empty leaves it as it is
    std::optional<bool> restoreClipboard;     // none leaves it as it is
    // The window never heard the stored key (the keyring had not answered) and none was
    // typed: the empty field says nothing, and the stored key stays as it is.
    bool keyUnknown = false;

    bool operator==(const SettingsEdit&) const = default;
};

}  // namespace talvo
