// No Secret Service at all (no session bus): reads find nothing, and the key stays in the
// file rather than being lost.
#include "TestEnv.h"

#include "base/AppLog.h"
#include "base/ProcessValues.h"
#include "config/Config.h"
#include "config/Keychain.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

TEST(NoSecretServiceTest, MigrationLeavesTheKeyInTheFile) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    test::useFreshDataFolder();
    writeFile(kConfigURL, "{\"openai_api_key\": \" sk-file\\n\"}");
    Config::migrateToKeychain();
    appLogFlush();
    EXPECT_EQ(nlohmann::json::parse(readFile(kConfigURL).toStdString())["openai_api_key"], " sk-file\n");
    EXPECT_EQ(Keychain::get(QStringLiteral("openai_api_key")), std::nullopt);
    EXPECT_EQ(Config::load().apiKey, "sk-file");
}
