// No Secret Service at all (no session bus): reads find nothing, and the key stays in the
// file rather than being lost.
#include "AppHarness.h"
#include "SettingsAnswers.h"
#include "TestEnv.h"

#include "base/AppLog.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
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

// Without any keyring the application starts, and a dictation goes to the local engine as
// for a user who never stored a key.
TEST(NoSecretServiceTest, ADictationWithoutAKeyringIsLocal) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    test::AppHarness h;
    h.platform.secretStore = &systemSecretStore();
    h.writeConfig(R"({"engine": "auto", "provider": "openai"})");
    std::vector<std::function<void()>> background;
    int cloudCalls = 0;
    TranscriptionEngines engines = test::enginesThatNeverFinish();
    engines.cloud = [&cloudCalls](const ByteChunks&, const Config&, TranscriptionEngines::Completion) { ++cloudCalls; };
    engines.local = [](const QString&, const Config&) -> TextResult { return QStringLiteral("lokaal"); };
    engines.background = [&background](std::function<void()> work) { background.push_back(std::move(work)); };
    h.launch(std::move(engines));

    Dictation& d = h.app->dictation();
    d.toggle();
    h.platform.audioInput.feed(1.0, 0.5f);
    h.platform.mainQueue.runPending();
    d.toggle();
    ASSERT_TRUE(h.platform.mainQueue.runUntil([&] { return !background.empty(); }, 20));
    background.front()();
    h.platform.mainQueue.runPending();
    EXPECT_EQ(cloudCalls, 0);
    EXPECT_EQ(d.statusLine(), "Geplakt via lokale Whisper");
}
