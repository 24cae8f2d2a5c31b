// The whole application against a real gnome-keyring that stops answering (stopped with
// SIGSTOP) or is locked: the main queue keeps running while a call is outstanding, and the
// user is told why the cloud was skipped.
#include "AppHarness.h"
#include "SpawnedProgram.h"

#include "config/Keychain.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "platform/SecretStore.h"
#include "ui/SettingsDialog.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

using namespace talvo;

namespace {

const QString kOpenAI = QStringLiteral("openai_api_key");

// A call to the private session bus; its printed reply. Spawned, not through QProcess:
// this test runs under TSan too (see SpawnedProgram.h).
QString gdbus(const QStringList& arguments) {
    const test::ProgramResult result = test::runProgram(
        QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session")} + arguments, 20.0);
    return QString::fromUtf8(result.out).trimmed();
}

pid_t keyringPid() {
    const QString reply = gdbus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.freedesktop.secrets"});
    // "(uint32 1234,)"
    const QString digits = reply.section(QLatin1Char(' '), 1).section(QLatin1Char(','), 0, 0);
    return static_cast<pid_t>(digits.toInt());
}

class KeyringFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.platform.secretStore = &systemSecretStore();
        Keychain keychain(systemSecretStore());
        keychain.set(QStringLiteral("sk-in-the-keyring"), kOpenAI);
        h.writeConfig(R"({"engine": "auto", "provider": "openai"})");
        pid_ = keyringPid();
        ASSERT_GT(pid_, 0);
    }
    void TearDown() override { resume(); }

    void stop() { ASSERT_EQ(::kill(pid_, SIGSTOP), 0); }
    void resume() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

    TranscriptionEngines engines() {
        TranscriptionEngines e = test::enginesThatNeverFinish();
        e.cloud = [this](const ByteChunks&, const Config&, TranscriptionEngines::Completion) { ++cloudCalls; };
        e.local = [](const QString&, const Config&) -> TextResult { return QStringLiteral("lokaal getypt"); };
        e.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        return e;
    }
    Dictation& dictation() { return h.app->dictation(); }
    test::ManualMainQueue& queue() { return h.platform.mainQueue; }

    // Work posted now runs while the keyring still owes an answer: the interface answers.
    void expectTheMainQueueAnswers() {
        bool ran = false;
        queue().post([&ran] { ran = true; });
        EXPECT_TRUE(queue().runUntil([&ran] { return ran; }, 5));
    }
    // A recording of a second, stopped through the hotkey's toggle.
    void dictate() {
        dictation().toggle();
        ASSERT_TRUE(dictation().isRecording());
        h.platform.audioInput.feed(1.0, 0.5f);
        queue().runPending();
        dictation().toggle();
        ASSERT_EQ(dictation().state(), DictationState::Transcribing);
    }
    void runBackground() {
        auto work = std::move(background);
        background.clear();
        for (auto& w : work) w();
        queue().runPending();
    }

    test::AppHarness h;
    pid_t pid_ = 0;
    int cloudCalls = 0;
    std::vector<std::function<void()>> background;
};

TEST_F(KeyringFaultsTest, AHungKeyringDelaysNothingAndIsNamedWhenTheLocalEngineStandsIn) {
    stop();
    // Start-up asks the keyring and goes on: the menu is there and answers.
    h.launch(engines());
    ASSERT_NE(h.app->trayMenu(), nullptr);
    expectTheMainQueueAnswers();

    dictate();
    expectTheMainQueueAnswers();
    EXPECT_EQ(dictation().state(), DictationState::Transcribing);
    EXPECT_TRUE(background.empty());

    // The deadline, on the test's clock: the local engine takes over, and says why.
    queue().advance(Keychain::kDeadlineSeconds);
    EXPECT_EQ(cloudCalls, 0);
    EXPECT_EQ(dictation().statusLine(), "Sleutelring antwoordt niet - lokale Whisper gebruikt…");
    ASSERT_EQ(background.size(), 1u);
    runBackground();
    EXPECT_EQ(dictation().statusLine(), "Geplakt via lokale Whisper (sleutelring antwoordt niet)");
    EXPECT_TRUE(h.log().contains("Sleutelring antwoordt niet: geen API-sleutel voor de cloud"));
}

TEST_F(KeyringFaultsTest, SaveWithAHungKeyringSaysSoAndReportsTheStoreWhenItComes) {
    h.launch(engines());
    stop();
    h.app->trayMenu();
    QMenu* menu = h.platform.statusBar.last->menu;
    menu->actions().value(12)->trigger();  // "Instellingen…"
    SettingsDialog* dialog = h.app->settingsDialog();
    ASSERT_NE(dialog, nullptr);
    expectTheMainQueueAnswers();

    dialog->apiField()->setText(QStringLiteral("sk-typed-while-hung"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    expectTheMainQueueAnswers();
    queue().advance(Keychain::kDeadlineSeconds);
    EXPECT_EQ(dictation().statusLine(), "Instellingen bewaard - sleutelring antwoordt niet, API-sleutel wacht…");
    EXPECT_TRUE(dialog->isVisible());

    // Once the keyring answers, so does the window: the key was stored after all.
    resume();
    EXPECT_TRUE(queue().runUntil([&] { return dictation().statusLine() == "Instellingen bewaard"; }, 30))
        << dictation().statusLine().toStdString();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Keychain(systemSecretStore()).get(kOpenAI), QStringLiteral("sk-typed-while-hung"));
}

TEST_F(KeyringFaultsTest, SaveBeforeTheKeyringAnsweredLeavesTheStoredKeyAlone) {
    h.launch(engines());
    stop();
    h.platform.statusBar.last->menu->actions().value(12)->trigger();  // "Instellingen…"
    SettingsDialog* dialog = h.app->settingsDialog();
    ASSERT_NE(dialog, nullptr);
    // The field is empty only because the keyring has not said what is in it.
    EXPECT_EQ(dialog->apiField()->text(), "");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dictation().statusLine(), "Instellingen bewaard");
    EXPECT_FALSE(dialog->isVisible());

    resume();
    EXPECT_EQ(Keychain(systemSecretStore()).get(kOpenAI), QStringLiteral("sk-in-the-keyring"));
}

TEST_F(KeyringFaultsTest, ALockedKeyringIsNamedWhenTheLocalEngineStandsIn) {
    const QString locked =
        gdbus({"--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method",
               "org.freedesktop.Secret.Service.Lock", "['/org/freedesktop/secrets/aliases/default']"});
    ASSERT_TRUE(locked.contains("aliases/default")) << locked.toStdString();
    EXPECT_EQ(systemSecretStore().find(Keychain::service(), kOpenAI).status, SecretLookup::Status::Locked);

    h.launch(engines());
    dictate();
    // No prompt, no deadline: a locked keyring answers at once.
    ASSERT_TRUE(queue().runUntil([&] { return !background.empty(); }, 20));
    EXPECT_EQ(cloudCalls, 0);
    EXPECT_EQ(dictation().statusLine(), "Sleutelring vergrendeld - lokale Whisper gebruikt…");
    runBackground();
    EXPECT_EQ(dictation().statusLine(), "Geplakt via lokale Whisper (sleutelring vergrendeld)");
}

}  // namespace
