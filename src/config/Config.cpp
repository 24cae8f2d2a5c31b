#include "config/Config.h"

#include "base/Language.h"
#include "config/SpokenLanguages.h"

namespace talvo {

const QStringList kEngineValues{QStringLiteral("auto"), QStringLiteral("openai"), QStringLiteral("local")};
const QStringList kProviderValues{QStringLiteral("openai"), QStringLiteral("groq")};
const QStringList kModelValues{QStringLiteral("gpt-4o-transcribe"), QStringLiteral("gpt-4o-mini-transcribe"),
                               QStringLiteral("whisper-1")};
const QStringList kGroqModels{QStringLiteral("whisper-large-v3-turbo")};
const QStringList kLangValues{QStringLiteral("nl"), QStringLiteral("en")};
const QStringList kHotkeyModeValues{QStringLiteral("toggle"), QStringLiteral("hold"), QStringLiteral("auto")};
const QStringList kPanelPositionValues{QStringLiteral("bottom"), QStringLiteral("top"), QStringLiteral("hidden")};

namespace {

using json = nlohmann::json;

QString stringMember(const json& obj, const char* key, const QString& fallback) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return QString::fromStdString(it->get_ref<const std::string&>());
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

namespace {

// Nesting deeper than any settings file needs; the JSON reader and writer recurse per
// level, so a hostile file must be refused before either sees it.
constexpr int kMaxDepth = 64;

bool nestsTooDeep(const QByteArray& bytes) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<json> Config::parseObject(const QByteArray& bytes) {
    if (nestsTooDeep(bytes)) return std::nullopt;
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

Config Config::fromObject(const json& o) {
    Config cfg;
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
    cfg.localModel = stringMember(o, "local_model", cfg.localModel);
    cfg.microphone = stringMember(o, "microphone", cfg.microphone);
    // A negative size (never unsigned here), or one beyond any use, keeps the default.
    if (const auto it = o.find("history_size");
        it != o.end() && it->is_number_unsigned() && it->get<std::uint64_t>() <= kMaxHistorySize) {
        cfg.historySize = static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
    cfg.hotkeyMode = stringMember(o, "hotkey_mode", cfg.hotkeyMode);
    cfg.panelPosition = stringMember(o, "panel_position", cfg.panelPosition);

    if (const auto it = o.find("paste_chords"); it != o.end() && it->is_object()) {
        // Entries whose chord is not one Talvo can type are left out; the rest still count.
        for (const auto& [program, chord] : it->items()) {
            if (!chord.is_string()) continue;
            if (const auto known = pasteChordFromName(QString::fromStdString(chord.get<std::string>())))
                cfg.pasteChords[QString::fromStdString(program).toLower()] = *known;
        }
    }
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
    if (const auto it = o.find("desktop_shortcut_allowed"); it != o.end() && it->is_boolean()) {
        cfg.desktopShortcutAllowed = it->get<bool>();
    }
    if (const auto it = o.find("duck_enabled"); it != o.end() && it->is_boolean()) {
        cfg.duckEnabled = it->get<bool>();
    }
    if (const auto it = o.find("duck_volume"); it != o.end() && it->is_number()) {
        cfg.duckVolume = it->get<double>();
    }
    if (const auto it = o.find("restore_clipboard"); it != o.end() && it->is_boolean()) {
        cfg.restoreClipboard = it->get<bool>();
    }
    return cfg;
}

Config Config::fromBytes(const QByteArray& bytes) {
    const auto obj = parseObject(bytes);
    return obj ? fromObject(*obj) : Config{};
}

QString Config::fileApiKey(const json& object) {
    // Blanks and line breaks at both ends, as the key may have been pasted with them.
    return stringMember(object, "openai_api_key", QString()).trimmed();
}

void Config::applyMembers(json& object, const Members& members) {
    for (const auto& [key, value] : members) object[key.toStdString()] = toJson(value);
}

QByteArray Config::fileText(const json& object) {
    // Sorted keys come from json's std::map objects; two-space indent.
    const std::string text = object.dump(2) + "\n";
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray Config::templateText() { return templateText(systemLanguageCode()); }

QByteArray Config::templateText(const QString& systemLanguage) {
    const json tmpl = {
        {"app_language", interfaceLanguageFor(systemLanguage).toStdString()},
        {"provider", "openai"},
        {"groq_model", "whisper-large-v3-turbo"},
        {"engine", "auto"},
        {"openai_api_key", ""},
        {"openai_model", "gpt-4o-transcribe"},
        {"language", spokenLanguageFor(systemLanguage).toStdString()},
        {"vocabulary", "Claude Code, git, commit, branch, deploy, terminal, PHP, WordPress, SEO, API"},
        {"hotkey", "rechter-command"},
        {"duck_enabled", true},
        {"duck_volume", 0.08},
    };
    return fileText(tmpl);
}

}  // namespace talvo
