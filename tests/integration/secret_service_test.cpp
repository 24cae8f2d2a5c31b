// Against the real Secret Service (gnome-keyring on a private session bus).
#include "SettingsAnswers.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

const QString kOpenAI = QStringLiteral("openai_api_key");
const QString kGroq = QStringLiteral("groq_api_key");

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        paths = test::useFreshDataFolder();
        keychain.set(QString(), kOpenAI);
        keychain.set(QString(), kGroq);
    }
    Settings& loaded() {
        settings = std::make_unique<Settings>(paths.config, keychain);
        settings->load();
        return *settings;
    }

    Paths paths;
    Keychain keychain{systemSecretStore()};
    std::unique_ptr<Settings> settings;
};

TEST_F(SecretServiceTest, SetReplacesAndEmptyRemoves) {
    EXPECT_EQ(keychain.get(kOpenAI), std::nullopt);
    keychain.set(QStringLiteral("sk-one"), kOpenAI);
    keychain.set(QStringLiteral("sk-two"), kOpenAI);
    EXPECT_EQ(keychain.get(kOpenAI), QStringLiteral("sk-two"));
    EXPECT_EQ(keychain.get(kGroq), std::nullopt);

    keychain.set(QString(), kOpenAI);
    EXPECT_EQ(keychain.get(kOpenAI), std::nullopt);
    EXPECT_EQ(systemSecretStore().lookup(Keychain::service(), kOpenAI), std::nullopt);
}

TEST_F(SecretServiceTest, ItemsOfOtherServicesAreNeitherSeenNorTouched) {
    SecretStore& store = systemSecretStore();
    store.store(QStringLiteral("other.app"), kOpenAI, "sk-theirs");
    EXPECT_EQ(keychain.get(kOpenAI), std::nullopt);
    keychain.set(QStringLiteral("sk-ours"), kOpenAI);
    keychain.set(QString(), kOpenAI);
    EXPECT_EQ(store.lookup(QStringLiteral("other.app"), kOpenAI), QByteArray("sk-theirs"));
}

TEST_F(SecretServiceTest, UnusableItemsReadAsNone) {
    SecretStore& store = systemSecretStore();
    store.store(Keychain::service(), kOpenAI, QByteArray("\xc3\x28", 2));
    EXPECT_EQ(keychain.get(kOpenAI), std::nullopt);
    store.clear(Keychain::service(), kOpenAI);
    store.store(Keychain::service(), kOpenAI, QByteArray());
    EXPECT_EQ(keychain.get(kOpenAI), std::nullopt);
}

TEST_F(SecretServiceTest, TheSettingsTakeTheProvidersStoredKey) {
    keychain.set(QStringLiteral("gsk-stored"), kGroq);
    writeFile(paths.config, R"({"provider": "groq", "openai_api_key": "sk-file"})");
    Settings& s = loaded();
    EXPECT_TRUE(s.hasApiKey());
    EXPECT_EQ(talvo::test::keyedConfig(s).apiKey, "gsk-stored");
    keychain.set(QString(), kGroq);
    EXPECT_EQ(talvo::test::keyedConfig(s).apiKey, "");
}

TEST_F(SecretServiceTest, MigrationKeepsADifferentStoredKey) {
    keychain.set(QStringLiteral("sk-already"), kOpenAI);
    writeFile(paths.config, R"({"openai_api_key": "sk-file"})");
    loaded();
    appLogFlush();
    EXPECT_EQ(keychain.get(kOpenAI), QStringLiteral("sk-already"));
    EXPECT_EQ(nlohmann::json::parse(readFile(paths.config).toStdString())["openai_api_key"], "sk-file");
    EXPECT_FALSE(readFile(paths.log).contains("Sleutelhanger"));
}

}  // namespace
