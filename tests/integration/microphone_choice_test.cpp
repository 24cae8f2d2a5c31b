// The microphone choice against the private PulseAudio daemon of run-with.sh, with two
// more microphones beside its default (the monitor of "micfeed"): "deskmic" and "headmic",
// remapped sources fed through null sinks of their own, so each can be given a signal of
// its own.
#include "AppHarness.h"
#include "RecorderStart.h"
#include "SpawnedProgram.h"

#include "audio/Recorder.h"
#include "platform/linux/PulseAudioInput.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace talvo;
using namespace talvo::test;

namespace {

QString run(const QString& program, const QStringList& args) {
    const ProgramResult r = runProgram(program, args);
    EXPECT_TRUE(r.finished) << program.toStdString();
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                             << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QString pactl(const QStringList& args) { return run(QStringLiteral("pactl"), args); }

// The level Recorder reports for a sine of this amplitude.
float sineLevel(double amplitude) {
    return static_cast<float>((20 * std::log10(amplitude / std::sqrt(2.0)) + 50) / 50);
}

struct MicrophoneChoiceTest : ::testing::Test {
    QTemporaryDir dir;
    QStringList modules;  // unloaded at the end, last first
    QString deskModule;

    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER")) << "run through run-with.sh pulse";
        for (const char* feed : {"deskfeed", "headfeed"}) {
            modules << load({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + feed,
                             QStringLiteral("format=float32le"), QStringLiteral("rate=48000"),
                             QStringLiteral("channels=1")});
        }
        deskModule = load({QStringLiteral("module-remap-source"), QStringLiteral("master=deskfeed.monitor"),
                           QStringLiteral("source_name=deskmic"),
                           QStringLiteral("source_properties=device.description=Bureaumicrofoon")});
        modules << deskModule;
        modules << load({QStringLiteral("module-remap-source"), QStringLiteral("master=headfeed.monitor"),
                         QStringLiteral("source_name=headmic"),
                         QStringLiteral("source_properties=device.description=Headset")});
    }
    void TearDown() override {
        for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
            runProgram(QStringLiteral("pactl"), {QStringLiteral("unload-module"), *it});
        }
    }
    QString load(QStringList args) {
        args.prepend(QStringLiteral("load-module"));
        return pactl(args).trimmed();
    }
    void unloadDesk() {
        pactl({QStringLiteral("unload-module"), deskModule});
        modules.removeAll(deskModule);
    }

    // Half a second of 440 Hz at this amplitude, as raw float32 mono at 48 kHz.
    QString sineFile(double amplitude) {
        const QString file = dir.filePath(QStringLiteral("sine-%1.f32").arg(amplitude));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        std::vector<float> samples(24000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48000.0));
        f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        return file;
    }
    // Plays a different signal into each microphone at once and waits until all ended.
    void playInto(const std::vector<std::pair<QString, double>>& feeds) {
        std::vector<std::unique_ptr<SpawnedProgram>> players;
        for (const auto& [sink, amplitude] : feeds) {
            players.push_back(std::make_unique<SpawnedProgram>(
                QStringLiteral("pacat"),
                QStringList{QStringLiteral("--playback"), QStringLiteral("-d"), sink,
                            QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), sineFile(amplitude)}));
            EXPECT_TRUE(players.back()->started());
        }
        for (auto& p : players) EXPECT_EQ(p->wait(), 0) << "pacat";
    }
};

TEST_F(MicrophoneChoiceTest, SourcesAreListedByDescriptionWithoutMonitors) {
    ManualMainQueue queue;
    PulseAudioInput input(queue);
    std::optional<std::vector<AudioSource>> listed;
    input.listSources([&](std::vector<AudioSource> sources) { listed = std::move(sources); });
    // The answer comes through the main queue, not during the call.
    EXPECT_FALSE(listed.has_value());
    ASSERT_TRUE(queue.runUntil([&] { return listed.has_value(); }, 10.0));
    const std::vector<AudioSource> expected{{"deskmic", "Bureaumicrofoon"}, {"headmic", "Headset"}};
    EXPECT_EQ(*listed, expected);
}

TEST_F(MicrophoneChoiceTest, TheChosenMicrophoneIsRecordedNotTheOthers) {
    struct Case {
        std::string source;
        double expectedAmplitude;  // of the signal that microphone was given
    };
    // micfeed.monitor is the system default.
    for (const Case& c : {Case{"deskmic", 0.5}, Case{"headmic", 0.1}, Case{"", 0.02}}) {
        SCOPED_TRACE(c.source);
        ManualMainQueue queue;
        PulseAudioInput input(queue);
        Recorder recorder(input, queue);
        int levels = 0;
        recorder.levelHandler = [&](float) { ++levels; };
        ASSERT_EQ(startRecorder(recorder, queue, c.source), std::nullopt);
        EXPECT_FALSE(recorder.recordsDefaultInstead());
        ASSERT_TRUE(queue.runUntil([&] { return levels > 0; }, 5.0)) << "no block arrived";
        playInto(
            {{QStringLiteral("deskfeed"), 0.5}, {QStringLiteral("headfeed"), 0.1}, {QStringLiteral("micfeed"), 0.02}});
        // Until the recorded level shows the signal's tail has passed the remap.
        queue.runUntil([&] { return recorder.peakLevel() >= sineLevel(c.expectedAmplitude) - 0.01f; }, 2.0);
        recorder.stop();
        EXPECT_NEAR(recorder.peakLevel(), sineLevel(c.expectedAmplitude), 0.01);
    }
}

TEST_F(MicrophoneChoiceTest, OnlyTheChosenMicrophonesRemovalEndsTheRecording) {
    ManualMainQueue queue;
    PulseAudioInput input(queue);
    Recorder recorder(input, queue);
    int changes = 0;
    int levels = 0;
    input.setDeviceChangeHandler([&] { ++changes; });
    recorder.levelHandler = [&](float) { ++levels; };
    ASSERT_EQ(startRecorder(recorder, queue, "deskmic"), std::nullopt);
    ASSERT_TRUE(queue.runUntil([&] { return levels > 0; }, 5.0));

    // A new default is no news for a chosen microphone, nor is another one going.
    pactl({QStringLiteral("set-default-source"), QStringLiteral("headmic")});
    EXPECT_FALSE(queue.runUntil([&] { return changes > 0; }, 0.3));
    pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});

    unloadDesk();
    EXPECT_TRUE(queue.runUntil([&] { return changes > 0; }, 5.0));
    EXPECT_EQ(changes, 1);
    recorder.stop();
}

// The whole application on fakes but for the microphone, which is the real one.
struct MicrophoneDictationTest : MicrophoneChoiceTest {
    AppHarness h;
    std::unique_ptr<PulseAudioInput> input;

    Application& launch(const QByteArray& config) {
        h.writeConfig(config);
        input = std::make_unique<PulseAudioInput>(h.platform.mainQueue);
        FakePlatform& f = h.platform;
        const PlatformServices services{f.mainQueue,  f.statusBar,      f.soundPlayer,  f.loginItem,
                                        f.urlOpener,  *input,           f.outputVolume, f.keyMonitor,
                                        f.pasteboard, f.keySynthesizer, *f.secretStore};
        h.app = std::make_unique<Application>(services, h.paths, enginesThatNeverFinish());
        h.app->start();
        return *h.app;
    }
    void TearDown() override {
        h.app.reset();
        input.reset();
        MicrophoneChoiceTest::TearDown();
    }
};

TEST_F(MicrophoneDictationTest, AStoredMicrophoneThatIsGoneRecordsTheDefaultAndSaysSo) {
    Dictation& d = launch(R"({"microphone": "usb-mic-unplugged"})").dictation();
    d.toggle();
    ASSERT_TRUE(d.isRecording()) << d.statusLine().toStdString();
    // Said once the sound server has answered.
    ASSERT_TRUE(h.platform.mainQueue.runUntil([&] { return d.statusLine().contains("systeemstandaard"); }, 10.0));
    EXPECT_EQ(d.statusLine(),
              "Opnemen via systeemstandaard (gekozen microfoon ontbreekt)… Rechter Super = stop, Esc = "
              "annuleren");
    EXPECT_TRUE(h.log().contains("Gekozen microfoon usb-mic-unplugged niet gevonden - systeemstandaard gebruikt"));
    // It is the default's recording: a new default ends it, as for any default recording.
    pactl({QStringLiteral("set-default-source"), QStringLiteral("headmic")});
    EXPECT_TRUE(h.platform.mainQueue.runUntil([&] { return !d.isRecording(); }, 5.0));
    pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
}

TEST_F(MicrophoneDictationTest, RemovingTheChosenMicrophoneCancelsTheDictation) {
    Dictation& d = launch(R"({"microphone": "deskmic"})").dictation();
    int levels = 0;
    QObject::connect(&d, &Dictation::level, [&](float) { ++levels; });
    d.toggle();
    ASSERT_TRUE(d.isRecording());
    EXPECT_EQ(d.statusLine(), "Opnemen… Rechter Super = stop, Esc = annuleren");
    // Once the microphone delivers, so that it is the recording that loses it.
    ASSERT_TRUE(h.platform.mainQueue.runUntil([&] { return levels > 0; }, 10.0));
    unloadDesk();
    ASSERT_TRUE(h.platform.mainQueue.runUntil([&] { return !d.isRecording(); }, 5.0));
    EXPECT_EQ(d.state(), DictationState::Idle);
    EXPECT_EQ(d.statusLine(), "Audio-apparaat gewisseld - opname gestopt");
    EXPECT_TRUE(h.app->history().entries().empty()) << "a cancelled recording is no dictation";
}

}  // namespace
