// Against the real Secret Service (gnome-keyring on a private session bus).
#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/ProcessValues.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

const QString kOpenAI = QStringLiteral("openai_api_key");
const QString kGroq = QStringLiteral("groq_api_key");

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFreshDataFolder();
        Keychain::set(QString(), kOpenAI);
        Keychain::set(QString(), kGroq);
    }
};

TEST_F(SecretServiceTest, SetReplacesAndEmptyRemoves) {
    EXPECT_EQ(Keychain::get(kOpenAI), std::nullopt);
    Keychain::set(QStringLiteral("sk-one"), kOpenAI);
    Keychain::set(QStringLiteral("sk-two"), kOpenAI);
    EXPECT_EQ(Keychain::get(kOpenAI), QStringLiteral("sk-two"));
    EXPECT_EQ(Keychain::get(kGroq), std::nullopt);

    Keychain::set(QString(), kOpenAI);
    EXPECT_EQ(Keychain::get(kOpenAI), std::nullopt);
    EXPECT_EQ(systemSecretStore().lookup(Keychain::service(), kOpenAI), std::nullopt);
}

TEST_F(SecretServiceTest, ItemsOfOtherServicesAreNeitherSeenNorTouched) {
    SecretStore& store = systemSecretStore();
    store.store(QStringLiteral("other.app"), kOpenAI, "sk-theirs");
    EXPECT_EQ(Keychain::get(kOpenAI), std::nullopt);
    Keychain::set(QStringLiteral("sk-ours"), kOpenAI);
    Keychain::set(QString(), kOpenAI);
    EXPECT_EQ(store.lookup(QStringLiteral("other.app"), kOpenAI), QByteArray("sk-theirs"));
}

TEST_F(SecretServiceTest, UnusableItemsReadAsNone) {
    SecretStore& store = systemSecretStore();
    store.store(Keychain::service(), kOpenAI, QByteArray("\xc3\x28", 2));
    EXPECT_EQ(Keychain::get(kOpenAI), std::nullopt);
    store.clear(Keychain::service(), kOpenAI);
    store.store(Keychain::service(), kOpenAI, QByteArray());
    EXPECT_EQ(Keychain::get(kOpenAI), std::nullopt);
}

TEST_F(SecretServiceTest, LoadTakesTheProvidersStoredKey) {
    Keychain::set(QStringLiteral("gsk-stored"), kGroq);
    writeFile(kConfigURL, R"({"provider": "groq", "openai_api_key": "sk-file"})");
    EXPECT_EQ(Config::load().apiKey, "gsk-stored");
    Keychain::set(QString(), kGroq);
    EXPECT_EQ(Config::load().apiKey, "");
}

TEST_F(SecretServiceTest, MigrationKeepsADifferentStoredKey) {
    Keychain::set(QStringLiteral("sk-already"), kOpenAI);
    writeFile(kConfigURL, R"({"openai_api_key": "sk-file"})");
    Config::migrateToKeychain();
    appLogFlush();
    EXPECT_EQ(Keychain::get(kOpenAI), QStringLiteral("sk-already"));
    EXPECT_EQ(nlohmann::json::parse(readFile(kConfigURL).toStdString())["openai_api_key"], "sk-file");
    EXPECT_FALSE(readFile(kLogURL).contains("Sleutelhanger"));
}

}  // namespace
