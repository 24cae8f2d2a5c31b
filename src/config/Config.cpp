#include "config/Config.h"

#include "base/AppLog.h"
#include "base/ProcessValues.h"
#include "config/Keychain.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <optional>

namespace talvo {

const QStringList kEngineValues{QStringLiteral("auto"), QStringLiteral("openai"), QStringLiteral("local")};
const QStringList kProviderValues{QStringLiteral("openai"), QStringLiteral("groq")};
const QStringList kModelValues{QStringLiteral("gpt-4o-transcribe"), QStringLiteral("gpt-4o-mini-transcribe"),
                               QStringLiteral("whisper-1")};
const QStringList kGroqModels{QStringLiteral("whisper-large-v3-turbo")};
const QStringList kLangValues{QStringLiteral("nl"), QStringLiteral("en")};

namespace {

using json = nlohmann::json;

std::optional<QByteArray> readConfigFile() {
    QFile file(kConfigURL);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// The file's top-level object, or none when the file is missing, unreadable, not JSON, or
// not an object.
std::optional<json> parseObject(const QByteArray& bytes) {
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

std::optional<json> readConfigObject() {
    const auto bytes = readConfigFile();
    if (!bytes) return std::nullopt;
    return parseObject(*bytes);
}

QString stringMember(const json& obj, const char* key, const QString& fallback) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// Blanks and line breaks at both ends, as the key may have been pasted with them.
QString trimmedKey(const QString& s) { return s.trimmed(); }

bool writeObject(const json& obj) {
    // Sorted keys come from json's std::map objects; two-space indent.
    const std::string text = obj.dump(2) + "\n";
    QSaveFile file(kConfigURL);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

json toJson(const Config::Value& value) {
    return std::visit(
        [](const auto& v) -> json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>) {
                return v.toStdString();
            } else {
                return v;
            }
        },
        value);
}

}  // namespace

QString Config::defaultOpenAIBaseURL() { return QStringLiteral("https://api.openai.com"); }
QString Config::defaultGroqBaseURL() { return QStringLiteral("https://api.groq.com"); }

QString Config::cloudModel() const { return provider == QLatin1String("groq") ? groqModel : model; }

QString Config::providerName() const {
    return provider == QLatin1String("groq") ? QStringLiteral("Groq") : QStringLiteral("OpenAI");
}

Config Config::load(KeyLookup keys) {
    Config cfg;
    const auto obj = readConfigObject();
    if (!obj) return cfg;
    const json& o = *obj;

    cfg.engine = stringMember(o, "engine", cfg.engine);
    cfg.model = stringMember(o, "openai_model", cfg.model);
    cfg.language = stringMember(o, "language", cfg.language);
    cfg.vocabulary = stringMember(o, "vocabulary", cfg.vocabulary);
    cfg.appLanguage = stringMember(o, "app_language", cfg.appLanguage);
    cfg.provider = stringMember(o, "provider", cfg.provider);
    cfg.groqModel = stringMember(o, "groq_model", cfg.groqModel);
    cfg.hotkey = stringMember(o, "hotkey", cfg.hotkey);
    cfg.customLabel = stringMember(o, "custom_label", cfg.customLabel);
    cfg.openaiBaseURL = stringMember(o, "openai_base_url", cfg.openaiBaseURL);
    cfg.groqBaseURL = stringMember(o, "groq_base_url", cfg.groqBaseURL);
    cfg.modelURL = stringMember(o, "model_url", cfg.modelURL);

    if (const auto it = o.find("custom_keycode"); it != o.end() && it->is_number_integer()) {
        // An unsigned value beyond the signed range is no key code anyone captured.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            cfg.customKeycode = -1;
        } else {
            cfg.customKeycode = it->get<std::int64_t>();
        }
    }
    if (const auto it = o.find("custom_is_modifier"); it != o.end() && it->is_boolean()) {
        cfg.customIsModifier = it->get<bool>();
    }
    if (const auto it = o.find("duck_enabled"); it != o.end() && it->is_boolean()) {
        cfg.duckEnabled = it->get<bool>();
    }
    if (const auto it = o.find("duck_volume"); it != o.end() && it->is_number()) {
        cfg.duckVolume = it->get<double>();
    }

    if (keys == KeyLookup::WithKey) {
        const QString fileKey = trimmedKey(stringMember(o, "openai_api_key", QString()));
        if (const auto stored = Keychain::get(cfg.provider + QStringLiteral("_api_key"))) {
            cfg.apiKey = *stored;
        } else if (cfg.provider == QLatin1String("openai")) {
            cfg.apiKey = fileKey;
        }
    }
    return cfg;
}

void Config::writeTemplateIfMissing() {
    if (QFileInfo::exists(kConfigURL) || QFileInfo(kConfigURL).isSymLink()) return;
    const json tmpl = {
        {"app_language", "nl"},
        {"provider", "openai"},
        {"groq_model", "whisper-large-v3-turbo"},
        {"engine", "auto"},
        {"openai_api_key", ""},
        {"openai_model", "gpt-4o-transcribe"},
        {"language", "nl"},
        {"vocabulary", "Claude Code, git, commit, branch, deploy, terminal, PHP, WordPress, SEO, API"},
        {"hotkey", "rechter-command"},
        {"duck_enabled", true},
        {"duck_volume", 0.08},
    };
    const std::string text = tmpl.dump(2) + "\n";
    QFile file(kConfigURL);
    // NewOnly: never replace a file that appeared since the check.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
    file.write(text.data(), static_cast<qint64>(text.size()));
}

void Config::update(const QString& key, const Value& value) {
    json obj = json::object();
    if (const auto bytes = readConfigFile()) {
        if (auto parsed = parseObject(*bytes)) {
            obj = std::move(*parsed);
        } else {
            // Keep the user's unreadable settings beside the new file instead of
            // replacing them with a file that holds only this one member.
            const QString corrupt = kConfigURL + QStringLiteral(".corrupt");
            QFile::remove(corrupt);
            if (!QFile::copy(kConfigURL, corrupt)) {
                appLog(QStringLiteral("config.json onleesbaar en niet te bewaren; niet gewijzigd"));
                return;
            }
            appLog(QStringLiteral("config.json onleesbaar; bewaard als config.json.corrupt"));
        }
    } else if (QFileInfo::exists(kConfigURL)) {
        // Exists but cannot be read (permissions): writing over it would lose it.
        appLog(QStringLiteral("config.json niet leesbaar; niet gewijzigd"));
        return;
    }
    obj[key.toStdString()] = toJson(value);
    writeObject(obj);
}

void Config::migrateToKeychain() {
    const auto obj = readConfigObject();
    if (!obj) return;
    const auto it = obj->find("openai_api_key");
    if (it == obj->end() || !it->is_string()) return;
    const QString key = trimmedKey(QString::fromStdString(it->get_ref<const std::string&>()));
    if (key.isEmpty()) return;

    const QString account = QStringLiteral("openai_api_key");
    if (!Keychain::get(account)) Keychain::set(key, account);
    // Blank the file only when the store really holds this key, so none is ever lost.
    if (Keychain::get(account) == key) {
        update(account, QString());
        appLog(QStringLiteral("API-sleutel verplaatst naar de Sleutelhanger"));
    }
}

}  // namespace talvo
