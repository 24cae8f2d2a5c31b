#include "FakeSecretStore.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/ProcessValues.h"
#include "config/Config.h"
#include "config/Keychain.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;
using json = nlohmann::json;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFreshDataFolder();
        Keychain::setBackend(&store);
    }
    void TearDown() override { Keychain::setBackend(nullptr); }

    void storeKey(const QString& account, const QByteArray& value) {
        store.items[{Keychain::service(), account}] = value;
    }
    std::optional<QByteArray> storedKey(const QString& account) {
        const auto it = store.items.find({Keychain::service(), account});
        if (it == store.items.end()) return std::nullopt;
        return it->second;
    }
    json fileObject() { return json::parse(readFile(kConfigURL).toStdString()); }

    test::FakeSecretStore store;
};

TEST_F(ConfigTest, TemplateHoldsExactlyTheElevenMembersSortedAndLoadsAsFreshStart) {
    Config::writeTemplateIfMissing();
    const QByteArray bytes = readFile(kConfigURL);
    const json obj = json::parse(bytes.toStdString());
    std::vector<std::string> keys;
    for (const auto& [k, v] : obj.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"app_language", "duck_enabled", "duck_volume", "engine", "groq_model", "hotkey",
                                        "language", "openai_api_key", "openai_model", "provider", "vocabulary"}));
    // Sorted in the file itself, not just after parsing.
    EXPECT_LT(bytes.indexOf("\"app_language\""), bytes.indexOf("\"vocabulary\""));
    EXPECT_EQ(obj["duck_volume"], 0.08);
    EXPECT_EQ(obj["duck_enabled"], true);
    EXPECT_EQ(obj["openai_api_key"], "");

    const Config cfg = Config::load();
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

    // A second call leaves an existing file alone, even one the user edited.
    writeFile(kConfigURL, "{\"engine\": \"local\"}");
    Config::writeTemplateIfMissing();
    EXPECT_EQ(readFile(kConfigURL), "{\"engine\": \"local\"}");
}

struct LoadCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    std::function<void(const Config&)> check;
};

TEST_F(ConfigTest, LoadIsForgivingAboutTypesAndShapes) {
    const LoadCase cases[] = {
        {"no file", nullptr, [](const Config& c) { EXPECT_EQ(c, Config{}); }},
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
        {"file key trimmed for openai", "{\"openai_api_key\": \"  sk-abc\\n\"}",
         [](const Config& c) { EXPECT_EQ(c.apiKey, "sk-abc"); }},
        {"groq key never from the file", R"({"provider": "groq", "openai_api_key": "sk-abc"})",
         [](const Config& c) { EXPECT_EQ(c.apiKey, ""); }},
    };
    for (const LoadCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        QFile::remove(kConfigURL);
        if (tc.file) writeFile(kConfigURL, tc.file);
        tc.check(Config::load());
    }
}

TEST_F(ConfigTest, KeyComesFromTheStoreForTheChosenProvider) {
    writeFile(kConfigURL, R"({"provider": "groq", "openai_api_key": "sk-file"})");
    storeKey("groq_api_key", " gsk-stored ");
    storeKey("openai_api_key", "sk-stored");
    EXPECT_EQ(Config::load().apiKey, " gsk-stored ");  // as stored, not trimmed again

    writeFile(kConfigURL, R"({"provider": "openai", "openai_api_key": "sk-file"})");
    EXPECT_EQ(Config::load().apiKey, "sk-stored");
}

TEST_F(ConfigTest, LoadWithoutKeyNeverAsksTheStore) {
    writeFile(kConfigURL, R"({"openai_api_key": "sk-file"})");
    const Config cfg = Config::load(Config::KeyLookup::WithoutKey);
    EXPECT_EQ(store.lookups, 0);
    EXPECT_EQ(cfg.apiKey, "");
}

TEST_F(ConfigTest, UpdateKeepsUnknownMembersAndRewritesSorted) {
    writeFile(kConfigURL, R"({"zz_mine": {"nested": [1, 2]}, "hotkey": "fn", "engine": "local"})");
    Config::update(QStringLiteral("hotkey"), "custom");
    Config::update(QStringLiteral("custom_keycode"), 96);
    Config::update(QStringLiteral("duck_volume"), 0.13);
    Config::update(QStringLiteral("custom_is_modifier"), true);
    const json obj = fileObject();
    EXPECT_EQ(obj["zz_mine"], json::parse(R"({"nested": [1, 2]})"));
    EXPECT_EQ(obj["hotkey"], "custom");
    EXPECT_EQ(obj["custom_keycode"], 96);
    EXPECT_TRUE(obj["custom_keycode"].is_number_integer());
    EXPECT_EQ(obj["duck_volume"], 0.13);
    EXPECT_EQ(obj["custom_is_modifier"], true);
    EXPECT_EQ(obj["engine"], "local");
    const QByteArray bytes = readFile(kConfigURL);
    EXPECT_LT(bytes.indexOf("\"custom_keycode\""), bytes.indexOf("\"zz_mine\""));
}

TEST_F(ConfigTest, UpdateCreatesAMissingFileWithTheOneMember) {
    Config::update(QStringLiteral("app_language"), "en");
    EXPECT_EQ(fileObject(), json::parse(R"({"app_language": "en"})"));
}

TEST_F(ConfigTest, UpdateOnAnUnreadableFileKeepsItBeside) {
    for (const char* broken : {"{\"engine\": \"local\", oops", "[1, 2, 3]"}) {
        SCOPED_TRACE(broken);
        QFile::remove(kConfigURL + ".corrupt");
        writeFile(kConfigURL, broken);
        Config::update(QStringLiteral("app_language"), "en");
        EXPECT_EQ(readFile(kConfigURL + ".corrupt"), broken);
        EXPECT_EQ(fileObject(), json::parse(R"({"app_language": "en"})"));
    }
    appLogFlush();
    EXPECT_TRUE(readFile(kLogURL).contains("config.json onleesbaar; bewaard als config.json.corrupt"));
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

TEST_F(ConfigTest, MigrationMovesTheKeyOnlyWhenTheStoreReallyHoldsIt) {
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
        test::useFreshDataFolder();
        store.items.clear();
        store.refuseWrites = tc.refuseWrites;
        if (tc.storedBefore) storeKey("openai_api_key", *tc.storedBefore);
        writeFile(kConfigURL, tc.file);

        Config::migrateToKeychain();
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
        EXPECT_EQ(readFile(kLogURL).contains("API-sleutel verplaatst naar de Sleutelhanger"), tc.logged);
    }
}

TEST_F(ConfigTest, StoreReadsRejectEmptyAndInvalidUtf8) {
    storeKey("openai_api_key", "");
    EXPECT_EQ(Keychain::get("openai_api_key"), std::nullopt);
    storeKey("openai_api_key", QByteArray("sk-\xff\xfe", 5));
    EXPECT_EQ(Keychain::get("openai_api_key"), std::nullopt);
    storeKey("openai_api_key", "sk-ünï");
    EXPECT_EQ(Keychain::get("openai_api_key"), QStringLiteral("sk-ünï"));
    Keychain::set(QString(), "openai_api_key");
    EXPECT_EQ(storedKey("openai_api_key"), std::nullopt);
}

}  // namespace
