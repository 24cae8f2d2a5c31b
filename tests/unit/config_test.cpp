#include "FakeSecretStore.h"
#include "SettingsAnswers.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "config/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;
using json = nlohmann::json;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { paths = test::useFreshDataFolder(); }

    // A settings object over the file as it is now, loaded.
    Settings& loaded() {
        settings = std::make_unique<Settings>(paths.config, keychain);
        settings->load();
        return *settings;
    }
    void storeKey(const QString& account, const QByteArray& value) {
        store.items[{Keychain::service(), account}] = value;
    }
    std::optional<QByteArray> storedKey(const QString& account) {
        const auto it = store.items.find({Keychain::service(), account});
        if (it == store.items.end()) return std::nullopt;
        return it->second;
    }
    json fileObject() const { return json::parse(readFile(paths.config).toStdString()); }

    Paths paths;
    test::FakeSecretStore store;
    Keychain keychain{store};
    std::unique_ptr<Settings> settings;
};

TEST_F(ConfigTest, TemplateHoldsExactlyTheElevenMembersSortedAndLoadsAsFreshStart) {
    const Config cfg = loaded().config();
    const QByteArray bytes = readFile(paths.config);
    EXPECT_EQ(bytes, Config::templateText());
    const json obj = json::parse(bytes.toStdString());
    std::vector<std::string> keys;
    for (const auto& [k, v] : obj.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"app_language", "duck_enabled", "duck_volume", "engine", "groq_model", "hotkey",
                                        "language", "openai_api_key", "openai_model", "provider", "vocabulary"}));
    // Sorted in the file itself, not just after parsing; two-space indent, a final line break.
    EXPECT_LT(bytes.indexOf("\"app_language\""), bytes.indexOf("\"vocabulary\""));
    EXPECT_TRUE(bytes.startsWith("{\n  \"app_language\": \"nl\",\n"));
    EXPECT_TRUE(bytes.endsWith("}\n"));
    EXPECT_EQ(obj["duck_volume"], 0.08);
    EXPECT_EQ(obj["duck_enabled"], true);
    EXPECT_EQ(obj["openai_api_key"], "");

    EXPECT_EQ(cfg.engine, "auto");
    EXPECT_EQ(cfg.provider, "openai");
    EXPECT_EQ(cfg.model, "gpt-4o-transcribe");
    EXPECT_EQ(cfg.groqModel, "whisper-large-v3-turbo");
    EXPECT_EQ(cfg.language, "nl");
    EXPECT_EQ(cfg.appLanguage, "nl");
    EXPECT_EQ(cfg.vocabulary, "Claude Code, git, commit, branch, deploy, terminal, PHP, WordPress, SEO, API");
    EXPECT_EQ(cfg.hotkey, "rechter-command");
    EXPECT_EQ(cfg.customKeycode, -1);
    EXPECT_EQ(cfg.customLabel, "");
    EXPECT_FALSE(cfg.customIsModifier);
    EXPECT_TRUE(cfg.duckEnabled);
    EXPECT_DOUBLE_EQ(cfg.duckVolume, 0.08);
    EXPECT_EQ(cfg.apiKey, "");
    EXPECT_FALSE(settings->hasApiKey());

    // A later start leaves an existing file alone, even one the user edited.
    writeFile(paths.config, "{\"engine\": \"local\"}");
    EXPECT_EQ(loaded().config().engine, "local");
    EXPECT_EQ(readFile(paths.config), "{\"engine\": \"local\"}");
}

// A new file speaks the desktop's language: Dutch only on a Dutch desktop, and the
// spoken language is the desktop's when it is offered, else detected.
TEST_F(ConfigTest, ANewFileTakesItsLanguagesFromTheDesktop) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* appLanguage;
        const char* spoken;
    };
    const Case cases[] = {
        {"", "nl_BE.UTF-8", "nl", "nl"}, {"de_DE.UTF-8", "nl_NL.UTF-8", "en", "de"},
        {"", "C.UTF-8", "en", "auto"},   {"", "hu_HU", "en", "auto"},
        {"", "", "en", "auto"},
    };
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    qunsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "/" + c.lang);
        qputenv("LC_ALL", c.lcAll);
        qputenv("LANG", c.lang);
        const json obj = json::parse(Config::templateText().toStdString());
        EXPECT_EQ(obj["app_language"], c.appLanguage);
        EXPECT_EQ(obj["language"], c.spoken);
        EXPECT_EQ(obj.size(), 11u);
    }
    qputenv("LC_ALL", saved[0]);
    qputenv("LC_MESSAGES", saved[1]);
    qputenv("LANG", saved[2]);
}

struct ParseCase {
    const char* name;
    const char* file;
    std::function<void(const Config&)> check;
};

TEST_F(ConfigTest, ReadingIsForgivingAboutTypesAndShapes) {
    const ParseCase cases[] = {
        {"empty", "", [](const Config& c) { EXPECT_EQ(c, Config{}); }},
        {"not json", "{ engine: local", [](const Config& c) { EXPECT_EQ(c, Config{}); }},
        {"array top level", R"(["engine", "local"])", [](const Config& c) { EXPECT_EQ(c, Config{}); }},
        {"string top level", R"("local")", [](const Config& c) { EXPECT_EQ(c, Config{}); }},
        {"wrong types fall back",
         R"({"duck_volume": "0.2", "duck_enabled": "no", "custom_keycode": 12.5, "custom_is_modifier": 1,
             "engine": 7, "hotkey": null, "vocabulary": ["a"]})",
         [](const Config& c) {
             EXPECT_DOUBLE_EQ(c.duckVolume, 0.08);
             EXPECT_TRUE(c.duckEnabled);
             EXPECT_EQ(c.customKeycode, -1);
             EXPECT_FALSE(c.customIsModifier);
             EXPECT_EQ(c.engine, "auto");
             EXPECT_EQ(c.hotkey, "rechter-command");
             EXPECT_EQ(c.vocabulary, "");
         }},
        {"missing vocabulary is empty, not the sample", R"({"engine": "local"})",
         [](const Config& c) {
             EXPECT_EQ(c.vocabulary, "");
             EXPECT_EQ(c.engine, "local");
         }},
        {"values kept as written, outside the lists too",
         R"({"engine": "cloud", "provider": "Groq", "app_language": "de", "duck_volume": 1, "custom_keycode": 70000,
             "language": " en "})",
         [](const Config& c) {
             EXPECT_EQ(c.engine, "cloud");
             EXPECT_EQ(c.provider, "Groq");
             EXPECT_EQ(c.providerName(), "OpenAI");
             EXPECT_EQ(c.appLanguage, "de");
             EXPECT_DOUBLE_EQ(c.duckVolume, 1.0);
             EXPECT_EQ(c.customKeycode, 70000);
             EXPECT_EQ(c.language, " en ");
         }},
        {"a key code beyond the signed range is none", R"({"custom_keycode": 18446744073709551615})",
         [](const Config& c) { EXPECT_EQ(c.customKeycode, -1); }},
        {"groq picks its model and name", R"({"provider": "groq", "groq_model": "g", "openai_model": "o"})",
         [](const Config& c) {
             EXPECT_EQ(c.cloudModel(), "g");
             EXPECT_EQ(c.providerName(), "Groq");
         }},
        {"remote addresses are optional members",
         R"({"openai_base_url": "http://127.0.0.1:9", "groq_base_url": 5, "model_url": "http://127.0.0.1:8/m"})",
         [](const Config& c) {
             EXPECT_EQ(c.openaiBaseURL, "http://127.0.0.1:9");
             EXPECT_EQ(c.groqBaseURL, "https://api.groq.com");
             EXPECT_EQ(c.modelURL, "http://127.0.0.1:8/m");
         }},
        {"paste chords: classes lower-cased, unknown chords and non-strings left out",
         R"({"paste_chords": {"MyTerm": " Ctrl+Shift+V", "oldterm": "shift+insert", "x": "ctrl+v", "bad": "alt+v",
             "n": 1}})",
         [](const Config& c) {
             const PasteChords expected{
                 {"myterm", PasteChord::CtrlShiftV}, {"oldterm", PasteChord::ShiftInsert}, {"x", PasteChord::CtrlV}};
             EXPECT_EQ(c.pasteChords, expected);
         }},
        {"paste chords of the wrong shape are none", R"({"paste_chords": ["xterm", "ctrl+v"]})",
         [](const Config& c) { EXPECT_TRUE(c.pasteChords.empty()); }},
        {"the offline model is an optional member", R"({"local_model": "base"})",
         [](const Config& c) { EXPECT_EQ(c.localModel, "base"); }},
        {"without it, the model of before", R"({"local_model": 3})",
         [](const Config& c) { EXPECT_EQ(c.localModel, "large-v3-turbo"); }},
        {"hotkey mode, panel and clipboard restore: today's behaviour without them", R"({"engine": "local"})",
         [](const Config& c) {
             EXPECT_EQ(c.hotkeyMode, "toggle");
             EXPECT_EQ(c.panelPosition, "bottom");
             EXPECT_FALSE(c.restoreClipboard);
         }},
        {"hotkey mode, panel and clipboard restore as written",
         R"({"hotkey_mode": "hold", "panel_position": "hidden", "restore_clipboard": true})",
         [](const Config& c) {
             EXPECT_EQ(c.hotkeyMode, "hold");
             EXPECT_EQ(c.panelPosition, "hidden");
             EXPECT_TRUE(c.restoreClipboard);
         }},
        {"hotkey mode, panel and clipboard restore of the wrong types",
         R"({"hotkey_mode": 1, "panel_position": ["top"], "restore_clipboard": "yes"})",
         [](const Config& c) {
             EXPECT_EQ(c.hotkeyMode, "toggle");
             EXPECT_EQ(c.panelPosition, "bottom");
             EXPECT_FALSE(c.restoreClipboard);
         }},
        {"the file's key is never part of the record", R"({"openai_api_key": "sk-abc"})",
         [](const Config& c) { EXPECT_EQ(c.apiKey, ""); }},
    };
    for (const ParseCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        tc.check(Config::fromBytes(tc.file));
    }
}

TEST_F(ConfigTest, ApplyingMembersKeepsEveryOtherMember) {
    json obj = json::parse(R"({"zz_mine": {"nested": [1, 2]}, "hotkey": "fn", "engine": "local"})");
    Config::applyMembers(obj, {{QStringLiteral("hotkey"), QStringLiteral("custom")},
                               {QStringLiteral("custom_keycode"), std::int64_t{96}},
                               {QStringLiteral("duck_volume"), 0.13},
                               {QStringLiteral("custom_is_modifier"), true}});
    EXPECT_EQ(obj, json::parse(R"({"zz_mine": {"nested": [1, 2]}, "hotkey": "custom", "engine": "local",
                                   "custom_keycode": 96, "duck_volume": 0.13, "custom_is_modifier": true})"));
    EXPECT_TRUE(obj["custom_keycode"].is_number_integer());
    const QByteArray text = Config::fileText(obj);
    EXPECT_LT(text.indexOf("\"custom_keycode\""), text.indexOf("\"zz_mine\""));
}

struct KeyCase {
    const char* name;
    const char* file;
    std::optional<QByteArray> openaiStored;
    std::optional<QByteArray> groqStored;
    const char* expectedKey;
};

TEST_F(ConfigTest, TheKeyComesFromTheStoreForTheChosenProviderAndOnlyOpenAIFallsBackToTheFile) {
    const KeyCase cases[] = {
        {"groq: stored, as stored", R"({"provider": "groq", "openai_api_key": "sk-file"})", "sk-stored", " gsk-stored ",
         " gsk-stored "},
        {"openai: stored before the file", R"({"provider": "openai", "openai_api_key": "sk-file"})", "sk-stored",
         std::nullopt, "sk-stored"},
        {"groq key never from the file", R"({"provider": "groq", "openai_api_key": "sk-abc"})", std::nullopt,
         std::nullopt, ""},
        {"no key anywhere", R"({"provider": "openai"})", std::nullopt, std::nullopt, ""},
    };
    for (const KeyCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        store.items.clear();
        if (tc.openaiStored) storeKey("openai_api_key", *tc.openaiStored);
        if (tc.groqStored) storeKey("groq_api_key", *tc.groqStored);
        writeFile(paths.config, tc.file);
        Settings& s = loaded();
        EXPECT_EQ(talvo::test::keyedConfig(s).apiKey, tc.expectedKey);
        EXPECT_EQ(s.hasApiKey(), QString::fromUtf8(tc.expectedKey) != QString());
        EXPECT_EQ(s.config().apiKey, "");
    }

    // A key the store refuses stays in the file and is still used from there, trimmed.
    store.items.clear();
    store.refuseWrites = true;
    writeFile(paths.config, "{\"openai_api_key\": \"  sk-abc\\n\"}");
    EXPECT_EQ(talvo::test::keyedConfig(loaded()).apiKey, "sk-abc");
    EXPECT_TRUE(settings->hasApiKey());
}

TEST_F(ConfigTest, UpdateKeepsUnknownMembersAndRewritesSorted) {
    writeFile(paths.config, R"({"zz_mine": {"nested": [1, 2]}, "hotkey": "fn", "engine": "local"})");
    Settings& s = loaded();
    EXPECT_TRUE(s.update(QStringLiteral("hotkey"), QStringLiteral("custom")));
    EXPECT_TRUE(s.update(QStringLiteral("custom_keycode"), 96));
    EXPECT_TRUE(s.update(QStringLiteral("duck_volume"), 0.13));
    EXPECT_TRUE(s.update(QStringLiteral("custom_is_modifier"), true));
    const json obj = fileObject();
    EXPECT_EQ(obj["zz_mine"], json::parse(R"({"nested": [1, 2]})"));
    EXPECT_EQ(obj["hotkey"], "custom");
    EXPECT_EQ(obj["custom_keycode"], 96);
    EXPECT_TRUE(obj["custom_keycode"].is_number_integer());
    EXPECT_EQ(obj["duck_volume"], 0.13);
    EXPECT_EQ(obj["custom_is_modifier"], true);
    EXPECT_EQ(obj["engine"], "local");
    const QByteArray bytes = readFile(paths.config);
    EXPECT_LT(bytes.indexOf("\"custom_keycode\""), bytes.indexOf("\"zz_mine\""));
    EXPECT_TRUE(bytes.endsWith("}\n"));

    // What was written is what is in force.
    EXPECT_EQ(s.config(), Config::fromBytes(bytes));
}

TEST_F(ConfigTest, UpdateCreatesAMissingFileWithTheMembers) {
    Settings& s = loaded();
    QFile::remove(paths.config);
    EXPECT_TRUE(s.update(QStringLiteral("app_language"), QStringLiteral("en")));
    EXPECT_EQ(fileObject(), json::parse(R"({"app_language": "en"})"));
    EXPECT_EQ(s.config().appLanguage, "en");
}

TEST_F(ConfigTest, UpdateOnAnUnparsableFileKeepsItBeside) {
    for (const char* broken : {"{\"engine\": \"local\", oops", "[1, 2, 3]"}) {
        SCOPED_TRACE(broken);
        QFile::remove(paths.config + ".corrupt");
        writeFile(paths.config, broken);
        Settings& s = loaded();
        EXPECT_EQ(s.config(), Config{});
        EXPECT_TRUE(s.update(QStringLiteral("app_language"), QStringLiteral("en")));
        EXPECT_EQ(readFile(paths.config + ".corrupt"), broken);
        EXPECT_EQ(fileObject(), json::parse(R"({"app_language": "en"})"));
    }
    appLogFlush();
    EXPECT_TRUE(readFile(paths.log).contains("config.json onleesbaar; bewaard als config.json.corrupt"));
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    // Something there that no one can read as a file, whoever runs the test.
    QDir().mkpath(paths.config);
    Settings& s = loaded();
    EXPECT_EQ(s.config(), Config{});
    EXPECT_FALSE(s.update(QStringLiteral("app_language"), QStringLiteral("en")));
    EXPECT_TRUE(QFileInfo(paths.config).isDir());
    EXPECT_FALSE(QFileInfo::exists(paths.config + ".corrupt"));
    appLogFlush();
    EXPECT_TRUE(readFile(paths.log).contains("config.json niet leesbaar; niet gewijzigd"));
}

struct MigrateCase {
    const char* name;
    const char* file;
    std::optional<QByteArray> storedBefore;
    bool refuseWrites;
    std::optional<QByteArray> storedAfter;
    const char* fileKeyAfter;  // nullptr: member absent
    bool logged;
};

TEST_F(ConfigTest, LoadMovesTheFilesKeyOnlyWhenTheStoreReallyHoldsIt) {
    const MigrateCase cases[] = {
        {"trimmed key moves", "{\"openai_api_key\": \"  sk-abc\\n\", \"x\": 1}", std::nullopt, false,
         QByteArray("sk-abc"), "", true},
        {"same key already stored", R"({"openai_api_key": "sk-abc"})", QByteArray("sk-abc"), false,
         QByteArray("sk-abc"), "", true},
        {"different key stored: both kept", R"({"openai_api_key": "sk-file"})", QByteArray("sk-other"), false,
         QByteArray("sk-other"), "sk-file", false},
        {"store refuses: file keeps it", R"({"openai_api_key": "sk-abc"})", std::nullopt, true, std::nullopt, "sk-abc",
         false},
        {"blank key: nothing", "{\"openai_api_key\": \" \\n\"}", std::nullopt, false, std::nullopt, " \n", false},
        {"not a string: nothing", R"({"openai_api_key": 42})", std::nullopt, false, std::nullopt, nullptr, false},
        {"no member: nothing", R"({"engine": "auto"})", std::nullopt, false, std::nullopt, nullptr, false},
    };
    for (const MigrateCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        paths = test::useFreshDataFolder();
        store.items.clear();
        store.refuseWrites = tc.refuseWrites;
        if (tc.storedBefore) storeKey("openai_api_key", *tc.storedBefore);
        writeFile(paths.config, tc.file);

        loaded();
        appLogFlush();

        EXPECT_EQ(storedKey("openai_api_key"), tc.storedAfter);
        const json obj = fileObject();
        if (tc.fileKeyAfter) {
            ASSERT_TRUE(obj.contains("openai_api_key"));
            if (obj["openai_api_key"].is_string()) {
                EXPECT_EQ(obj["openai_api_key"], tc.fileKeyAfter);
            }
        } else if (obj.contains("openai_api_key")) {
            EXPECT_FALSE(obj["openai_api_key"].is_string());
        }
        EXPECT_EQ(obj.contains("x"), QByteArray(tc.file).contains("\"x\""));
        EXPECT_EQ(readFile(paths.log).contains("API-sleutel verplaatst naar de Sleutelhanger"), tc.logged);
    }
}

TEST_F(ConfigTest, StoreReadsRejectEmptyAndInvalidUtf8) {
    storeKey("openai_api_key", "");
    EXPECT_EQ(keychain.get("openai_api_key"), std::nullopt);
    storeKey("openai_api_key", QByteArray("sk-\xff\xfe", 5));
    EXPECT_EQ(keychain.get("openai_api_key"), std::nullopt);
    storeKey("openai_api_key", "sk-ünï");
    EXPECT_EQ(keychain.get("openai_api_key"), QStringLiteral("sk-ünï"));
    keychain.set(QString(), "openai_api_key");
    EXPECT_EQ(storedKey("openai_api_key"), std::nullopt);
}

}  // namespace
