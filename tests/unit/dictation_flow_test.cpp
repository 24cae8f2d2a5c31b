// The dictation controller and the way from a stopped recording to text, on fakes: a
// microphone fed by hand, engines that answer when told, and the test clock.
#include "AppHarness.h"

#include "base/AppLog.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "engines/ApiSession.h"
#include "engines/CloudTranscription.h"
#include "engines/EngineErrors.h"
#include "hotkeys/HotkeyCapture.h"
#include "ui/MessageHUD.h"
#include "ui/ModelOfferWindow.h"
#include "ui/TrayMenu.h"

#include <QAction>
#include <QMenu>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>

using namespace talvo;
using talvo::test::readFile;
using talvo::test::writeFile;

namespace {

Error httpError(long status, const QByteArray& body) {
    return std::get<Error>(cloudResult(status, body, QStringLiteral("OpenAI")));
}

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
        e.cloud = [this](const ByteChunks&, const Config& cfg, TranscriptionEngines::Completion done) {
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
    EXPECT_EQ(dictation().statusLine(), "Recording… Right Super = stop, Esc = cancel");
    platform().mainQueue.advance(1.0);
    EXPECT_FLOAT_EQ(platform().outputVolume.volumes[1], 0.08f);

    dictation().cancel();
    setLanguage("nl");
    dictation().toggle();
    EXPECT_EQ(dictation().statusLine(), "Opnemen… Rechter Super = stop, Esc = annuleren");
}

TEST_F(DictationFlowTest, DuckingOffLeavesTheVolumeAlone) {
    settings().update(QStringLiteral("duck_enabled"), false);
    dictation().toggle();
    platform().mainQueue.advance(1.0);
    EXPECT_TRUE(platform().outputVolume.writes.empty());
}

TEST_F(DictationFlowTest, MicrophoneFailureEndsTheRecordingWithTheWarning) {
    platform().audioInput.format = {0, 0};  // no source
    dictation().toggle();
    // The press is heard at once; the microphone's answer comes through the main queue.
    EXPECT_TRUE(dictation().isRecording());
    platform().mainQueue.runPending();
    EXPECT_FALSE(dictation().isRecording());
    EXPECT_EQ(dictation().statusLine(), "⚠️ Microfoon: Geen microfoon beschikbaar (of geen toestemming).");
    EXPECT_EQ(sounds(), (std::vector<QString>{"Pop@0.15", "Basso@0.5"}));
    platform().mainQueue.advance(1.0);
    EXPECT_TRUE(platform().outputVolume.writes.empty());
}

TEST_F(DictationFlowTest, ASlowMicrophoneStartHoldsNothingUpAndAStopBeforeItAnswersLeavesNoneRunning) {
    setLanguage("en");
    platform().audioInput.answerLater = true;

    // Stopped before the sound server answered: nothing was recorded, so nothing is lost,
    // and the start is called off rather than left to begin a capture later.
    dictation().toggle();
    EXPECT_TRUE(dictation().isRecording());
    EXPECT_EQ(dictation().statusLine(), "Recording… Right Super = stop, Esc = cancel");
    dictation().toggle();
    platform().mainQueue.advance(1.0);
    EXPECT_EQ(dictation().state(), DictationState::Idle);
    EXPECT_EQ(dictation().statusLine(), "Recording too short");
    EXPECT_FALSE(platform().audioInput.answerStart()) << "the stop left a start under way";
    EXPECT_TRUE(platform().outputVolume.writes.empty()) << "no microphone ran: the music stays";

    // The same with Escape.
    dictation().toggle();
    dictation().cancel();
    EXPECT_FALSE(platform().audioInput.answerStart());
    EXPECT_EQ(dictation().statusLine(), "Recording cancelled");

    // A late failure ends the recording already shown with the microphone's error.
    platform().audioInput.format = {0, 0};
    dictation().toggle();
    ASSERT_TRUE(platform().audioInput.answerStart());
    platform().mainQueue.runPending();
    EXPECT_EQ(dictation().state(), DictationState::Idle);
    EXPECT_EQ(dictation().statusLine(), "⚠️ Microphone: Geen microfoon beschikbaar (of geen toestemming).");

    // A late success: the first samples count, and the music goes down from then on.
    platform().audioInput.format = {48000, 1};
    dictation().toggle();
    ASSERT_TRUE(platform().audioInput.answerStart());
    platform().mainQueue.advance(1.0);
    EXPECT_FLOAT_EQ(platform().outputVolume.volumes[1], 0.08f);
    platform().audioInput.feed(1.0, 0.5f);
    dictation().toggle();
    platform().mainQueue.runPending();
    EXPECT_TRUE(busy());
    EXPECT_EQ(dictation().statusLine(), "Transcribing… (1s of audio)");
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
    // Written off the main thread, beside the upload.
    EXPECT_TRUE(platform().mainQueue.runUntil([&] { return QFileInfo(h.paths.lastRecording).size() > 44; }, 10.0));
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
    answerCloud(cloudResult(401, "nope", QStringLiteral("OpenAI")));
    EXPECT_EQ(dictation().statusLine(),
              "OpenAI refused the API key (401) - check it in Settings - falling back to local Whisper…");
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
    answerCloud(curlError(CURLE_COULDNT_CONNECT, "Couldn't connect to server"));
    finishBackground();
    EXPECT_FALSE(busy());
    // The cloud's cause is the one shown; the log has the fallback's too.
    EXPECT_EQ(dictation().statusLine(), "⚠️ No connection to OpenAI - check your network");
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

// Once the watchdog has given up and said so, the engines' late answers (the cloud's, the
// local fallback's, the cross-check's) are neither pasted nor shown, also while a newer
// dictation runs: that one goes on and gets its own text.
TEST_F(DictationFlowTest, AResultAfterTheWatchdogGaveUpIsNeitherPastedNorShown) {
    setKey("sk-test");
    setLanguage("en");
    const QString gaveUp =
        "⚠️ Transcription took too long and was aborted - the recording is saved as laatste-opname.wav";
    std::vector<QString> errors;  // of each finished dictation, as the history keeps them
    QObject::connect(&dictation(), &Dictation::finished,
                     [&](const FinishedDictation& f) { errors.push_back(f.entry.error); });

    dictate(2.0);
    platform().mainQueue.advance(119.9);
    EXPECT_TRUE(busy());
    platform().mainQueue.advance(0.2);
    EXPECT_FALSE(busy());
    EXPECT_EQ(dictation().statusLine(), gaveUp);
    EXPECT_TRUE(log().contains("WAAKHOND: transcriptie hing, app vrijgegeven"));
    answerCloud(QStringLiteral("te laat"));
    EXPECT_EQ(dictation().lastText(), "");
    EXPECT_TRUE(platform().pasteboard.written.empty());
    EXPECT_TRUE(platform().keySynthesizer.chords.empty());
    EXPECT_EQ(dictation().statusLine(), gaveUp);
    EXPECT_EQ(errors, std::vector<QString>{"Transcription took too long and was aborted"});
    EXPECT_TRUE(log().contains("Laat resultaat van een afgebroken transcriptie genegeerd"));

    // The cloud answers in time but the local run after it (the fallback, the cross-check
    // of a short text) hangs past the watchdog, and answers while a new dictation runs.
    for (const TextResult& cloud : {TextResult(httpError(500, "{}")), TextResult(QStringLiteral("kort"))}) {
        SCOPED_TRACE(std::holds_alternative<Error>(cloud) ? "fallback" : "cross-check");
        errors.clear();
        platform().mainQueue.advance(1.0);  // the paste of before is done
        const QString before = dictation().lastText();
        const std::size_t pastes = platform().keySynthesizer.chords.size();
        engines.localResults = {QStringLiteral("veel te laat, van de lokale Whisper")};
        dictate(12.0);
        answerCloud(cloud);
        ASSERT_EQ(engines.backgroundWork.size(), 1u);
        platform().mainQueue.advance(120.1);
        EXPECT_EQ(dictation().statusLine(), gaveUp);
        dictate(2.0);
        ASSERT_TRUE(busy());
        const QString working = dictation().statusLine();
        finishBackground();
        EXPECT_EQ(dictation().lastText(), before);
        EXPECT_EQ(platform().keySynthesizer.chords.size(), pastes);
        EXPECT_TRUE(busy()) << "the new dictation goes on";
        EXPECT_EQ(dictation().statusLine(), working);
        answerCloud(QStringLiteral("Het nieuwe dictaat."));
        EXPECT_EQ(dictation().lastText(), "Het nieuwe dictaat.");
        EXPECT_EQ(errors, (std::vector<QString>{"Transcription took too long and was aborted", ""}));
    }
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

// What the user is told when a dictation ends in failure: the real cause in the status
// line, and a panel when the user has to do something about it. The cloud's cause wins
// over the fallback's, which the panel adds.
TEST_F(DictationFlowTest, FailuresTellTheirCauseInTheInterfaceLanguage) {
    setKey("sk-test");
    std::vector<QString> notices;
    QObject::connect(&dictation(), &Dictation::notice, [&](const QString& text, double) { notices.push_back(text); });
    const Error modelMissing =
        Error::talvo(3, QStringLiteral("Het offline taalmodel is nog niet gedownload."), ErrorKind::ModelMissing);
    const Error whisperMissing =
        Error::talvo(3, QStringLiteral("whisper-cli ontbreekt in de app."), ErrorKind::WhisperMissing);
    const Error whisperFailed =
        Error::talvo(1, QStringLiteral("whisper-cli stopte met code 1."), ErrorKind::WhisperFailed);
    struct Case {
        std::optional<Error> cloud;  // none: the local engine alone
        Error local;
        QString interimEn;
        QString statusEn, statusNl;
        QString panelEn, panelNl;  // empty: no panel
    };
    const QString refusedEn = "OpenAI refused the API key (401) - check it in Settings";
    const QString refusedNl = "OpenAI weigerde de API-sleutel (401) - controleer hem in Instellingen";
    const QString modelEn = "Also: Local Whisper unavailable: the offline model has not been downloaded";
    const QString modelNl = "Ook: Lokale Whisper niet beschikbaar: het offline model is niet gedownload";
    const Case cases[] = {
        {httpError(401, "{\"error\":\"bad key\"}"), modelMissing, refusedEn + " - falling back to local Whisper…",
         "⚠️ " + refusedEn, "⚠️ " + refusedNl, "⚠️ " + refusedEn + "\n" + modelEn,
         "⚠️ " + refusedNl + "\n" + modelNl},
        {httpError(403, ""), whisperFailed,
         "OpenAI refused the API key (403) - check it in Settings - falling back to local Whisper…",
         "⚠️ OpenAI refused the API key (403) - check it in Settings",
         "⚠️ OpenAI weigerde de API-sleutel (403) - controleer hem in Instellingen",
         "⚠️ OpenAI refused the API key (403) - check it in Settings\nAlso: Local Whisper failed (whisper-cli, "
         "code "
         "1)",
         "⚠️ OpenAI weigerde de API-sleutel (403) - controleer hem in Instellingen\nOok: Lokale Whisper mislukt "
         "(whisper-cli, code 1)"},
        {httpError(429, "slow down"), whisperFailed,
         "OpenAI: rate limit or quota reached (429) - try again later or check your credit - falling back to local "
         "Whisper…",
         "⚠️ OpenAI: rate limit or quota reached (429) - try again later or check your credit",
         "⚠️ OpenAI: limiet of tegoed bereikt (429) - probeer het later opnieuw of controleer je tegoed",
         "⚠️ OpenAI: rate limit or quota reached (429) - try again later or check your credit\nAlso: Local Whisper "
         "failed (whisper-cli, code 1)",
         "⚠️ OpenAI: limiet of tegoed bereikt (429) - probeer het later opnieuw of controleer je tegoed\nOok: "
         "Lokale "
         "Whisper mislukt (whisper-cli, code 1)"},
        {httpError(503, "down"), whisperFailed, "OpenAI had a server error (503) - falling back to local Whisper…",
         "⚠️ OpenAI had a server error (503)", "⚠️ OpenAI had een storing (503)", "", ""},
        {curlError(CURLE_OPERATION_TIMEDOUT, "Operation timed out"), whisperFailed,
         "OpenAI did not answer in time - falling back to local Whisper…", "⚠️ OpenAI did not answer in time",
         "⚠️ OpenAI antwoordde niet op tijd", "", ""},
        {curlError(CURLE_COULDNT_CONNECT, "Couldn't connect to server"), whisperFailed,
         "OpenAI unreachable - falling back to local Whisper…", "⚠️ No connection to OpenAI - check your network",
         "⚠️ Geen verbinding met OpenAI - controleer je netwerk",
         "⚠️ No connection to OpenAI - check your network\nAlso: Local Whisper failed (whisper-cli, code 1)",
         "⚠️ Geen verbinding met OpenAI - controleer je netwerk\nOok: Lokale Whisper mislukt (whisper-cli, code "
         "1)"},
        {curlError(CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host"), whisperMissing,
         "OpenAI unreachable - falling back to local Whisper…", "⚠️ No connection to OpenAI - check your network",
         "⚠️ Geen verbinding met OpenAI - controleer je netwerk",
         "⚠️ No connection to OpenAI - check your network\nAlso: Local Whisper unavailable: whisper-cli is not "
         "installed",
         "⚠️ Geen verbinding met OpenAI - controleer je netwerk\nOok: Lokale Whisper niet beschikbaar: whisper-cli "
         "is niet geïnstalleerd"},
        {std::nullopt, whisperMissing, "", "⚠️ Local Whisper unavailable: whisper-cli is not installed",
         "⚠️ Lokale Whisper niet beschikbaar: whisper-cli is niet geïnstalleerd",
         "⚠️ Local Whisper unavailable: whisper-cli is not installed",
         "⚠️ Lokale Whisper niet beschikbaar: whisper-cli is niet geïnstalleerd"},
        {std::nullopt, modelMissing, "", "⚠️ Local Whisper unavailable: the offline model has not been downloaded",
         "⚠️ Lokale Whisper niet beschikbaar: het offline model is niet gedownload",
         "⚠️ Local Whisper unavailable: the offline model has not been downloaded",
         "⚠️ Lokale Whisper niet beschikbaar: het offline model is niet gedownload"},
        {std::nullopt, whisperFailed, "", "⚠️ Local Whisper failed (whisper-cli, code 1)",
         "⚠️ Lokale Whisper mislukt (whisper-cli, code 1)", "", ""},
        {std::nullopt, Error::talvo(9, QStringLiteral("iets anders")), "", "⚠️ Failed: iets anders",
         "⚠️ Mislukt: iets anders", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusEn.toStdString());
        settings().update(QStringLiteral("engine"), c.cloud ? "auto" : "local");
        for (const bool english : {true, false}) {
            setLanguage(english ? "en" : "nl");
            notices.clear();
            engines.localResults = {c.local};
            dictate(2.0);
            if (c.cloud) {
                answerCloud(*c.cloud);
                if (english) {
                    EXPECT_EQ(dictation().statusLine(), c.interimEn);
                }
            }
            finishBackground();
            EXPECT_FALSE(busy());
            EXPECT_EQ(dictation().statusLine(), english ? c.statusEn : c.statusNl);
            const QString panel = english ? c.panelEn : c.panelNl;
            if (panel.isEmpty()) {
                EXPECT_TRUE(notices.empty());
            } else {
                EXPECT_EQ(notices, std::vector<QString>{panel})
                    << (notices.empty() ? std::string() : notices.back().toStdString());
                EXPECT_EQ(messages().text(), panel) << messages().text().toStdString();
            }
        }
    }
    // The log keeps the components' own words.
    EXPECT_TRUE(log().contains("OpenAI mislukt: OpenAI 401: {\"error\":\"bad key\"} - fallback naar lokaal"));
    EXPECT_TRUE(log().contains("Lokale transcriptie mislukt: whisper-cli ontbreekt in de app."));
}

// A declined model offer keeps the recording; the menu's "again" runs it through the
// engines as a new dictation would.
TEST_F(DictationFlowTest, DeclinedOfferKeepsTheRecordingForTranscribingAgain) {
    setLanguage("en");
    settings().update(QStringLiteral("engine"), "local");
    QAction* again = nullptr;
    for (QAction* a : h.app->trayMenu()->menu()->actions()) {
        if (a->text() == "Transcribe last recording again") again = a;
    }
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isEnabled());  // nothing recorded yet

    engines.modelReady = false;
    std::function<void(bool)> offerDone;
    dictation().setModelOffer([&](std::function<void(bool)> done) { offerDone = std::move(done); });
    std::vector<QString> notices;
    QObject::connect(&dictation(), &Dictation::notice, [&](const QString& text, double) { notices.push_back(text); });
    dictate(2.0);
    ASSERT_TRUE(offerDone);
    // The menu learns of the recording once it is on disk.
    EXPECT_TRUE(platform().mainQueue.runUntil([&] { return again->isEnabled(); }, 10.0));
    offerDone(false);
    const QString kept = "Recording kept - choose 'Transcribe last recording again' in the menu";
    EXPECT_EQ(dictation().statusLine(), kept);
    EXPECT_EQ(notices, std::vector<QString>{kept});
    EXPECT_TRUE(QFileInfo::exists(h.paths.lastRecording));
    EXPECT_TRUE(again->isEnabled());

    engines.modelReady = true;
    engines.localResults.push_back(QStringLiteral("alsnog"));
    again->trigger();
    EXPECT_TRUE(busy());
    const qint64 seconds = (QFileInfo(h.paths.lastRecording).size() - 44) / 32000;
    EXPECT_EQ(dictation().statusLine(), QStringLiteral("Transcribing… (%1s of audio)").arg(seconds));
    EXPECT_FALSE(again->isEnabled());  // not while busy
    finishBackground();
    EXPECT_EQ(dictation().lastText(), "alsnog");
    EXPECT_EQ(dictation().statusLine(), "Pasted via local Whisper");

    // It runs under a watchdog of its own.
    engines.localResults.push_back(QStringLiteral("nooit"));
    again->trigger();
    platform().mainQueue.advance(120.1);
    EXPECT_FALSE(busy());
}

// While the model offer waits for its answer, the hotkey, the menu's toggle and
// "transcribe again" start nothing: the offer transcribes the recording it was opened for,
// which stays in laatste-opname.wav, and the user is told to answer it first.
TEST_F(DictationFlowTest, WhileTheModelOfferWaitsNoNewRecordingTakesItsPlace) {
    setLanguage("en");
    settings().update(QStringLiteral("engine"), "local");
    engines.modelReady = false;
    std::vector<std::function<void(bool)>> offers;
    dictation().setModelOffer([&](std::function<void(bool)> done) { offers.push_back(std::move(done)); });
    std::vector<QByteArray> transcribed;  // the recordings the finished dictations carry
    QObject::connect(&dictation(), &Dictation::finished,
                     [&](const FinishedDictation& f) { transcribed.push_back(f.wav); });
    int offerWaiting = 0;
    QObject::connect(&dictation(), &Dictation::offerWaiting, [&] { ++offerWaiting; });

    dictate(2.0, 0.5f);
    ASSERT_EQ(offers.size(), 1u);
    // laatste-opname.wav is written off the main thread.
    ASSERT_TRUE(platform().mainQueue.runUntil([&] { return readFile(h.paths.lastRecording).size() > 44; }, 10.0));
    const QByteArray offered = readFile(h.paths.lastRecording);
    const QString refused = "⚠️ Download or skip the offline model first - the last recording waits for it";
    const std::function<void()> attempts[] = {[&] { dictation().toggle(); }, [&] { dictation().hotkeyPressed(); },
                                              [&] { dictation().transcribeLastRecording(); }};
    for (const auto& attempt : attempts) {
        attempt();
        EXPECT_EQ(dictation().state(), DictationState::Idle);
        EXPECT_EQ(dictation().statusLine(), refused);
        dictation().hotkeyReleased();
    }
    EXPECT_EQ(offerWaiting, 3);
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_EQ(readFile(h.paths.lastRecording), offered);

    engines.modelReady = true;
    engines.localResults = {QStringLiteral("de eerste")};
    offers.front()(true);
    finishBackground();
    EXPECT_EQ(dictation().lastText(), "de eerste");
    EXPECT_EQ(transcribed, std::vector<QByteArray>{offered});

    // Answered: dictating works again.
    engines.localResults = {QStringLiteral("de tweede")};
    dictate(2.0, 0.3f);
    finishBackground();
    EXPECT_EQ(dictation().lastText(), "de tweede");
}

// The real offer window: a refused press brings it forward rather than opening another,
// and once declined the hotkey records again.
TEST_F(DictationFlowTest, ARefusedPressShowsTheWaitingOfferAndADeclineFreesTheHotkey) {
    settings().update(QStringLiteral("engine"), "local");
    engines.modelReady = false;
    dictate(2.0);
    QPointer<ModelOfferWindow> window = h.app->modelOffer().window();
    ASSERT_NE(window, nullptr);
    window->hide();  // behind other windows, or closed from the title bar
    dictation().toggle();
    EXPECT_FALSE(dictation().isRecording());
    EXPECT_EQ(h.app->modelOffer().window(), window);
    EXPECT_TRUE(window->isVisible());

    window->declineButton->click();
    EXPECT_EQ(dictation().statusLine(), "Opname bewaard - kies 'Laatste opname opnieuw transcriberen' in het menu");
    dictation().toggle();
    EXPECT_TRUE(dictation().isRecording());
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
