// No Secret Service at all (no session bus): reads find nothing, and the key stays in the
// file rather than being lost.
#include "SettingsAnswers.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

TEST(NoSecretServiceTest, MigrationLeavesTheKeyInTheFile) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    const Paths paths = test::useFreshDataFolder();
    writeFile(paths.config, "{\"openai_api_key\": \" sk-file\\n\"}");
    Keychain keychain(systemSecretStore());
    Settings settings(paths.config, keychain);
    settings.load();
    appLogFlush();
    EXPECT_EQ(nlohmann::json::parse(readFile(paths.config).toStdString())["openai_api_key"], " sk-file\n");
    EXPECT_EQ(keychain.get(QStringLiteral("openai_api_key")), std::nullopt);
    EXPECT_TRUE(settings.hasApiKey());
    EXPECT_EQ(talvo::test::keyedConfig(settings).apiKey, "sk-file");
}
