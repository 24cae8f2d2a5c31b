// The dictation controller and the way from a stopped recording to text, on fakes: a
// microphone fed by hand, engines that answer when told, and the test clock.
#include "AppHarness.h"

#include "base/AppLog.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "engines/ApiSession.h"
#include "hotkeys/HotkeyCapture.h"
#include "ui/MessageHUD.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

// Engines that record their calls; the test decides when and how they answer.
struct FakeEngines {
    std::vector<TranscriptionEngines::Completion> cloudCalls;
    std::vector<Config> cloudConfigs;
    std::deque<TextResult> localResults;
    int localCalls = 0;
    bool modelReady = true;
    bool engineAvailable = true;
    std::vector<std::function<void()>> backgroundWork;

    TranscriptionEngines engines() {
        TranscriptionEngines e;
        e.cloud = [this](const QByteArray&, const Config& cfg, TranscriptionEngines::Completion done) {
            cloudConfigs.push_back(cfg);
            cloudCalls.push_back(std::move(done));
        };
        e.local = [this](const QString&, const Config&) -> TextResult {
            ++localCalls;
            if (localResults.empty()) return Error::talvo(1, QStringLiteral("geen antwoord"));
            TextResult r = localResults.front();
            localResults.pop_front();
            return r;
        };
        e.localModelReady = [this](const Config&) { return modelReady; };
        e.localEngineAvailable = [this] { return engineAvailable; };
        e.localEngineFolders = {QStringLiteral("/opt/talvo/libexec/talvo"), QStringLiteral("/home/u/bin")};
        e.background = [this](std::function<void()> work) { backgroundWork.push_back(std::move(work)); };
        return e;
    }
    // Runs what would be on the background threads.
    void runBackground() {
        auto work = std::move(backgroundWork);
        backgroundWork.clear();
        for (auto& w : work) w();
    }
};

class DictationFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.writeConfig(R"({"engine": "auto", "provider": "openai", "duck_enabled": true, "duck_volume": 0.08})");
        h.launch(engines.engines());
    }

    Dictation& dictation() { return h.app->dictation(); }
    Settings& settings() { return h.app->settings(); }
    MessageHUD& messages() { return h.app->messages(); }
    bool busy() { return dictation().state() == DictationState::Transcribing; }
    void setKey(const char* key) {
        h.storeKey(QStringLiteral("openai_api_key"), key);
        // The application learns of a new key at start-up or through Save.
        h.launch(engines.engines());
    }
    void setLanguage(const char* lang) { settings().update(QStringLiteral("app_language"), lang); }
    // Records `seconds` of a signal at the amplitude, then stops through the toggle.
    void dictate(double seconds, float amplitude = 0.5f) {
        dictation().toggle();
        ASSERT_TRUE(dictation().isRecording());
        platform().audioInput.feed(seconds, amplitude);
        platform().mainQueue.runPending();
        dictation().toggle();
    }
    void answerCloud(TextResult result) {
        ASSERT_FALSE(engines.cloudCalls.empty());
        auto done = std::move(engines.cloudCalls.back());
        engines.cloudCalls.pop_back();
        done(std::move(result));  // as from the network thread: it only posts
        platform().mainQueue.runPending();
    }
    void finishBackground() {
        engines.runBackground();
        platform().mainQueue.runPending();
    }
    QString log() { return h.log(); }
    test::FakePlatform& platform() { return h.platform; }
    std::vector<QString> sounds() {
        std::vector<QString> names;
        for (const auto& [name, volume] : platform().soundPlayer.played)
            names.push_back(name + "@" + QString::number(volume));
        return names;
    }

    FakeEngines engines;
    test::AppHarness h;
};

TEST_F(DictationFlowTest, StartDucksShowsTheHudAndNamesTheHotkey) {
    setLanguage("en");
    dictation().toggle();
    EXPECT_TRUE(dictation().isRecording());
    EXPECT_EQ(sounds(), std::vector<QString>{"Pop@0.15"});
    EXPECT_EQ(dictation().statusLine(), "Recording… Right ⌘ Command = stop, Esc = cancel");
    platform().mainQueue.advance(1.0);
    EXPECT_FLOAT_EQ(platform().outputVolume.volumes[1], 0.08f);

    dictation().cancel();
    setLanguage("nl");
    dictation().toggle();
    EXPECT_EQ(dictation().statusLine(), "Opnemen… Rechter ⌘ Command = stop, Esc = annuleren");
}

TEST_F(DictationFlowTest, DuckingOffLeavesTheVolumeAlone) {
    settings().update(QStringLiteral("duck_enabled"), false);
    dictation().toggle();
    platform().mainQueue.advance(1.0);
    EXPECT_TRUE(platform().outputVolume.writes.empty());
}

TEST_F(DictationFlowTest, MicrophoneFailureStaysIdleWithTheWarning) {
    platform().audioInput.format = {0, 0};  // no source
    dictation().toggle();
    EXPECT_FALSE(dictation().isRecording());
    EXPECT_EQ(dictation().statusLine(), "⚠️ Microfoon: Geen microfoon beschikbaar (of geen toestemming).");
    EXPECT_EQ(sounds(), std::vector<QString>{"Basso@0.5"});
    platform().mainQueue.advance(1.0);
    EXPECT_TRUE(platform().outputVolume.writes.empty());
}

TEST_F(DictationFlowTest, PressesWhileBusyOrCapturingChangeNothing) {
    setKey("sk-test");
    const auto pressChangesNothing = [this] {
        const QString status = dictation().statusLine();
        const auto played = platform().soundPlayer.played.size();
        dictation().toggle();
        EXPECT_FALSE(dictation().isRecording());
        EXPECT_EQ(dictation().statusLine(), status);
        EXPECT_EQ(platform().soundPlayer.played.size(), played);
    };
    dictate(2.0);  // the cloud holds the job
    ASSERT_TRUE(busy());
    pressChangesNothing();
    answerCloud(QStringLiteral("klaar"));

    h.app->hotkeyCapture().start();
    ASSERT_EQ(dictation().state(), DictationState::CapturingHotkey);
    pressChangesNothing();
}

TEST_F(DictationFlowTest, EscapeCancelsAndRestoresTheVolume) {
    setLanguage("en");
    dictation().toggle();
    platform().mainQueue.advance(1.0);
    dictation().cancel();
    platform().mainQueue.advance(1.0);
    EXPECT_FALSE(dictation().isRecording());
    EXPECT_EQ(dictation().statusLine(), "Recording cancelled");
    EXPECT_EQ(sounds().back(), "Basso@0.2");
    EXPECT_FLOAT_EQ(platform().outputVolume.volumes[1], 0.5f);
    EXPECT_TRUE(engines.cloudCalls.empty());
}

TEST_F(DictationFlowTest, DeviceChangeCancelsOnlyARunningRecording) {
    setLanguage("en");
    platform().audioInput.deviceChanged();
    EXPECT_FALSE(log().contains("Audio-apparaat"));

    dictation().toggle();
    platform().audioInput.deviceChanged();
    EXPECT_FALSE(dictation().isRecording());
    EXPECT_EQ(dictation().statusLine(), "Audio device changed - recording stopped");
    EXPECT_TRUE(log().contains("Audio-apparaat gewisseld tijdens opname - opname gestopt"));
    ASSERT_NE(messages().panel(), nullptr);
    EXPECT_TRUE(messages().panel()->isVisible());
    platform().mainQueue.advance(4.9);
    EXPECT_TRUE(messages().panel()->isVisible());
    platform().mainQueue.advance(0.2);
    EXPECT_FALSE(messages().panel()->isVisible());
    EXPECT_TRUE(engines.cloudCalls.empty());
}

TEST_F(DictationFlowTest, ShortAndSilentRecordingsAreDropped) {
    setLanguage("en");
    dictate(0.2);
    EXPECT_EQ(dictation().statusLine(), "Recording too short");
    EXPECT_FALSE(busy());

    dictate(1.0, 0.0f);
    EXPECT_EQ(dictation().statusLine(), "No microphone signal - is another app using the mic?");
    EXPECT_TRUE(log().contains("Stilte gedetecteerd (piek 0), overgeslagen"));
    EXPECT_TRUE(messages().panel()->isVisible());
    platform().mainQueue.advance(6.1);
    EXPECT_FALSE(messages().panel()->isVisible());

    EXPECT_TRUE(engines.cloudCalls.empty());
    EXPECT_EQ(engines.localCalls, 0);
    EXPECT_FALSE(QFile::exists(h.paths.lastRecording));
}

TEST_F(DictationFlowTest, CloudTextIsDeliveredAndTheRecordingKept) {
    setKey("sk-test");
    dictate(3.9);
    EXPECT_TRUE(busy());
    EXPECT_EQ(dictation().statusLine(), "Transcriberen… (3 sec audio)");
    EXPECT_TRUE(log().contains("Opname gestopt: 3s audio, start transcriptie"));
    EXPECT_GT(QFileInfo(h.paths.lastRecording).size(), 44);
    ASSERT_EQ(engines.cloudCalls.size(), 1u);
    EXPECT_EQ(engines.cloudConfigs[0].apiKey, "sk-test");

    answerCloud(QStringLiteral("Hallo wereld"));
    EXPECT_FALSE(busy());
    EXPECT_EQ(dictation().lastText(), "Hallo wereld");
    EXPECT_EQ(dictation().statusLine(), "Geplakt via OpenAI gpt-4o-transcribe");
    EXPECT_EQ(engines.localCalls, 0);
}

TEST_F(DictationFlowTest, EngineOpenAIWithoutKeyStillTriesTheCloudThenFallsBack) {
    settings().update(QStringLiteral("engine"), "openai");
    setLanguage("en");
    engines.modelReady = false;  // the fallback does not ask
    engines.localResults.push_back(QStringLiteral("lokaal"));
    dictate(2.0);
    ASSERT_EQ(engines.cloudCalls.size(), 1u);
    answerCloud(Error::talvo(401, QStringLiteral("OpenAI 401: nope")));
    EXPECT_EQ(dictation().statusLine(), "OpenAI unreachable - falling back to local Whisper…");
    EXPECT_TRUE(log().contains("OpenAI mislukt: OpenAI 401: nope - fallback naar lokaal"));
    EXPECT_TRUE(busy());
    finishBackground();
    EXPECT_EQ(dictation().lastText(), "lokaal");
    EXPECT_EQ(dictation().statusLine(), "Pasted via local Whisper");
}

TEST_F(DictationFlowTest, FallbackFailureEndsInTheFailedStatus) {
    setKey("sk-test");
    setLanguage("en");
    engines.localResults.push_back(Error::talvo(3, QStringLiteral("Offline model ontbreekt.")));
    dictate(2.0);
    answerCloud(Error{QStringLiteral("curl"), 7, QStringLiteral("Couldn't connect to server")});
    finishBackground();
    EXPECT_FALSE(busy());
    EXPECT_EQ(dictation().statusLine(), "⚠️ Failed: Offline model ontbreekt.");
    EXPECT_EQ(sounds().back(), "Basso@0.5");
    EXPECT_TRUE(log().contains("Lokale transcriptie mislukt: Offline model ontbreekt."));
    EXPECT_EQ(dictation().lastText(), "");
}

TEST_F(DictationFlowTest, ShortCloudTextOnALongRecordingIsCrossChecked) {
    setKey("sk-test");
    struct Case {
        QString cloud;
        TextResult local;
        QString delivered;
        QString status;
    };
    const QString cloud31 = QString(31, QLatin1Char('a'));
    const Case cases[] = {
        {cloud31, QString(40, QLatin1Char('b')), QString(40, QLatin1Char('b')),
         "Geplakt via lokale Whisper (cloud miste tekst)"},
        {cloud31, QString(31, QLatin1Char('b')), cloud31, "Geplakt via OpenAI gpt-4o-transcribe"},  // tie
        {cloud31, Error::talvo(1, QStringLiteral("kapot")), cloud31, "Geplakt via OpenAI gpt-4o-transcribe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delivered.toStdString());
        engines.localResults = {c.local};
        dictate(10.5);
        answerCloud(c.cloud);
        EXPECT_EQ(dictation().statusLine(), "Cloud gaf weinig terug - lokale controle…");
        finishBackground();
        EXPECT_EQ(dictation().lastText(), c.delivered);
        EXPECT_EQ(dictation().statusLine(), c.status);
    }
    EXPECT_TRUE(log().contains("Verdacht kort cloud-resultaat (31 tekens / 10s) - lokale kruischeck"));
    EXPECT_TRUE(log().contains("Lokale kruischeck won: 40 vs 31 tekens"));
}

TEST_F(DictationFlowTest, WatchdogFreesAHungJobButALateResultStillArrives) {
    setKey("sk-test");
    setLanguage("en");
    dictate(2.0);
    platform().mainQueue.advance(119.9);
    EXPECT_TRUE(busy());
    platform().mainQueue.advance(0.2);
    EXPECT_FALSE(busy());
    EXPECT_EQ(dictation().statusLine(),
              "⚠️ Transcription took too long and was aborted - the recording is saved as laatste-opname.wav");
    EXPECT_TRUE(log().contains("WAAKHOND: transcriptie hing, app vrijgegeven"));

    answerCloud(QStringLiteral("te laat"));
    EXPECT_EQ(dictation().lastText(), "te laat");
}

TEST_F(DictationFlowTest, WatchdogOfAnEndedJobLeavesTheNextOneAlone) {
    setKey("sk-test");
    dictate(2.0);
    answerCloud(QStringLiteral("eerste"));
    platform().mainQueue.advance(50.0);
    dictate(2.0);                        // watchdog at 50 + 120
    platform().mainQueue.advance(75.0);  // the first job's watchdog fires here
    EXPECT_TRUE(busy());
    platform().mainQueue.advance(50.0);
    EXPECT_FALSE(busy());
}

TEST_F(DictationFlowTest, MissingModelOffersTheDownloadAndGoesOnUnderTheSameWatchdog) {
    settings().update(QStringLiteral("engine"), "local");
    engines.modelReady = false;
    std::function<void(bool)> offerDone;
    dictation().setModelOffer([&](std::function<void(bool)> done) { offerDone = std::move(done); });
    dictate(2.0);
    EXPECT_FALSE(busy());
    EXPECT_EQ(dictation().statusLine(), "Offline model nog niet geïnstalleerd");
    ASSERT_TRUE(offerDone);

    platform().mainQueue.advance(60.0);  // the download takes a minute
    engines.modelReady = true;
    offerDone(true);
    EXPECT_TRUE(busy());
    EXPECT_EQ(dictation().statusLine(), "Transcriberen…");
    platform().mainQueue.advance(60.5);  // the job's own 120 s are up
    EXPECT_FALSE(busy());
    EXPECT_EQ(engines.backgroundWork.size(), 1u);
}

TEST_F(DictationFlowTest, WithoutWhisperCliNoModelIsOfferedAndTheMessageSaysWhereTalvoLooks) {
    settings().update(QStringLiteral("engine"), "local");
    engines.modelReady = false;
    engines.engineAvailable = false;
    bool offered = false;
    dictation().setModelOffer([&](std::function<void(bool)>) { offered = true; });
    const struct {
        const char* language;
        QString status;
        QString message;
    } cases[] = {
        {"nl", "Offline dicteren heeft whisper-cli nodig",
         "Offline dicteren heeft whisper-cli nodig. Talvo zoekt het in: /opt/talvo/libexec/talvo, /home/u/bin."},
        {"en", "Offline dictation needs whisper-cli",
         "Offline dictation needs whisper-cli. Talvo looks for it in: /opt/talvo/libexec/talvo, /home/u/bin."},
    };
    for (const auto& c : cases) {
        setLanguage(c.language);
        dictate(2.0);
        EXPECT_FALSE(busy());
        EXPECT_EQ(dictation().statusLine(), c.status);
        ASSERT_NE(messages().panel(), nullptr);
        EXPECT_TRUE(messages().panel()->isVisible());
        EXPECT_EQ(messages().text(), c.message);
    }
    EXPECT_FALSE(offered);
    EXPECT_EQ(engines.localCalls, 0);
    EXPECT_TRUE(engines.backgroundWork.empty());
}

// The application's own check: a whisper-cli in the resources folder, none in the data
// folder's bin/ and an empty PATH.
TEST_F(DictationFlowTest, TheModelIsOfferedOnlyWhenTheRealCheckFindsAWhisperCli) {
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QByteArray());
    ApiSession session;
    const QString resources = h.paths.dataFolder + QStringLiteral("/libexec");
    for (const bool bundled : {false, true}) {
        SCOPED_TRACE(bundled);
        if (bundled) {
            QDir().mkpath(resources);
            writeFile(resources + QStringLiteral("/whisper-cli"), "#!/bin/sh\n");
            QFile::setPermissions(resources + QStringLiteral("/whisper-cli"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const TranscriptionEngines real = TranscriptionEngines::real(session, h.paths, resources);
        TranscriptionEngines e = engines.engines();
        e.localEngineAvailable = real.localEngineAvailable;
        e.localEngineFolders = real.localEngineFolders;
        h.launch(e);
        settings().update(QStringLiteral("engine"), "local");
        engines.modelReady = false;
        bool offered = false;
        dictation().setModelOffer([&](std::function<void(bool)>) { offered = true; });
        dictate(2.0);
        EXPECT_EQ(offered, bundled);
        if (!bundled) {
            EXPECT_TRUE(messages().text().contains(h.paths.dataFolder + QStringLiteral("/bin")));
        }
    }
    qputenv("PATH", savedPath);
}

}  // namespace
