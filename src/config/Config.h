#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

namespace talvo {

// The settings record, read afresh from config.json (and the secret store) at every use.
struct Config {
    QString engine = QStringLiteral("auto");
    QString apiKey;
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

    bool operator==(const Config&) const = default;

    QString cloudModel() const;
    QString providerName() const;

    static QString defaultOpenAIBaseURL();
    static QString defaultGroqBaseURL();

    // Whether load() asks the secret store for the provider's key. Hot paths (every key
    // event looks up the hotkey) must not pay for a D-Bus round trip they don't use.
    enum class KeyLookup { WithKey, WithoutKey };

    static Config load(KeyLookup keys = KeyLookup::WithKey);
    static void writeTemplateIfMissing();
    static void migrateToKeychain();

    using Value = std::variant<QString, std::int64_t, bool, double>;
    static void update(const QString& key, const Value& value);
    static void update(const QString& key, const QString& value) { update(key, Value(value)); }
    static void update(const QString& key, const char* value) { update(key, Value(QString::fromUtf8(value))); }
    static void update(const QString& key, int value) { update(key, Value(std::int64_t{value})); }
    static void update(const QString& key, std::int64_t value) { update(key, Value(value)); }
    static void update(const QString& key, bool value) { update(key, Value(value)); }
    static void update(const QString& key, double value) { update(key, Value(value)); }
};

// The values the Settings window offers, in order.
extern const QStringList kEngineValues;
extern const QStringList kProviderValues;
extern const QStringList kModelValues;
extern const QStringList kGroqModels;
extern const QStringList kLangValues;

}  // namespace talvo
