// Recorder, device-change notice and volume ducker against the private PulseAudio daemon
// that run-with.sh starts: sinks "speakers" (default) and "micfeed", whose monitor is the
// default source and a clocked test microphone.
#include "ManualMainQueue.h"
#include "RecorderStart.h"
#include "SpawnedProgram.h"
#include "VolumeRead.h"

#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <thread>

using namespace talvo;
using talvo::test::ManualMainQueue;
using talvo::test::readVolume;
using talvo::test::startRecorder;
using Reading = talvo::OutputVolume::Reading;

namespace {

QString run(const QString& program, const QStringList& args) {
    const talvo::test::ProgramResult r = talvo::test::runProgram(program, args);
    EXPECT_TRUE(r.finished) << program.toStdString();
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                             << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QString pactl(const QStringList& args) { return run(QStringLiteral("pactl"), args); }

// The average of the sink's channels in units of 1/65536, as pactl reports it.
double sinkVolume(const QString& sink) {
    const QString out = pactl({QStringLiteral("get-sink-volume"), sink});
    static const QRegularExpression value(QStringLiteral(R"(:\s*(\d+)\s*/)"));
    double sum = 0;
    int n = 0;
    for (auto it = value.globalMatch(out); it.hasNext();) {
        sum += it.next().captured(1).toDouble();
        ++n;
    }
    EXPECT_GT(n, 0) << out.toStdString();
    return n ? sum / n / 65536.0 : -1;
}

struct PulseRecorderTest : ::testing::Test {
    ManualMainQueue queue;
    PulseAudioInput input{queue};
    Recorder recorder{input, queue};
    int levels = 0;
    int deviceChanges = 0;

    void SetUp() override {
        ASSERT_TRUE(qEnvironmentVariableIsSet("PULSE_SERVER")) << "run through run-with.sh pulse";
        recorder.levelHandler = [this](float) { ++levels; };
        input.setDeviceChangeHandler([this] { ++deviceChanges; });
    }
    void TearDown() override { recorder.stop(); }

    void startAndWaitForAudio() {
        ASSERT_EQ(startRecorder(recorder, queue), std::nullopt);
        ASSERT_TRUE(recorder.isRecording());
        ASSERT_TRUE(queue.runUntil([this] { return levels > 0; }, 5.0)) << "no block arrived";
    }
};

TEST_F(PulseRecorderTest, ClockedMicrophoneGivesOneSecondOfSignal) {
    // One second of a 440 Hz sine at half scale: RMS -9.03 dBFS, level 0.819.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sine.f32"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::vector<float> samples(48000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48000.0));
        f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    }

    startAndWaitForAudio();
    run(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("-d"), QStringLiteral("micfeed"),
                                  QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), file});
    // Let the tail pass the monitor and fill the block it lands in.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const QByteArray pcm = recorder.stop();
    EXPECT_FALSE(recorder.isRecording());

    // Sample by sample from the bytes there are: a copy GCC can see stays inside them.
    std::vector<std::int16_t> s;
    s.reserve(std::size_t(pcm.size()) / 2);
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        s.push_back(qFromLittleEndian<std::int16_t>(reinterpret_cast<const uchar*>(pcm.constData()) + i));
    const auto loud = [](std::int16_t v) { return std::abs(int(v)) > 1600; };  // ~0.05
    const auto first = std::find_if(s.begin(), s.end(), loud);
    const auto last = std::find_if(s.rbegin(), s.rend(), loud);
    ASSERT_NE(first, s.end()) << "the signal never arrived";
    // One second at 16 kHz, of which 93.8 % above the threshold. A player that falls
    // behind on a loaded machine leaves gaps, which lengthen the span but lose nothing.
    const auto signalBytes = 2.0 * double(std::distance(first, last.base()));
    EXPECT_GE(signalBytes, 0.97 * 32000);
    EXPECT_NEAR(double(std::count_if(first, last.base(), loud)), 0.938 * 16000.0, 0.03 * 16000);
    EXPECT_NEAR(recorder.peakLevel(), (20 * std::log10(0.5 / std::sqrt(2.0)) + 50) / 50, 0.005);
}

TEST_F(PulseRecorderTest, AStopRightAfterTheLastSoundStillKeepsItsEnd) {
    // Half a second of a 440 Hz sine, then the stop as soon as the player has played it
    // out: the end is then still on the server and in the block being assembled. The
    // finish waits for it off the main thread and hands the whole recording over later.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sine.f32"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::vector<float> samples(24000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48000.0));
        f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        levels = 0;
        startAndWaitForAudio();
        run(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("-d"), QStringLiteral("micfeed"),
                                      QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10"), file});
        std::optional<QByteArray> handed;
        recorder.finish([&](ByteChunks chunks) { handed = chunks.joined(); });
        EXPECT_FALSE(handed) << "handed over through the main queue, not during the call";
        ASSERT_TRUE(queue.runUntil([&] { return handed.has_value(); }, 10.0));
        const QByteArray pcm = *handed;

        std::vector<std::int16_t> s;
        s.reserve(std::size_t(pcm.size()) / 2);
        for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
            s.push_back(qFromLittleEndian<std::int16_t>(reinterpret_cast<const uchar*>(pcm.constData()) + i));
        const auto loud = [](std::int16_t v) { return std::abs(int(v)) > 1600; };
        const auto first = std::find_if(s.begin(), s.end(), loud);
        const auto last = std::find_if(s.rbegin(), s.rend(), loud);
        ASSERT_NE(first, s.end()) << "the signal never arrived";
        // 8000 samples at 16 kHz, of which 93.8 % are above the threshold. A player that
        // falls behind on a loaded machine leaves gaps, which lengthen the span but lose
        // nothing; a cut end shortens both.
        EXPECT_GE(double(std::distance(first, last.base())), 8000.0 - 160.0);
        EXPECT_NEAR(double(std::count_if(first, last.base(), loud)), 0.938 * 8000.0, 160.0);
    }
}

// The threads of this process, by id.
std::set<QString> threads() {
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {ids.begin(), ids.end()};
}

TEST_F(PulseRecorderTest, RecordingAfterRecordingMakesNoNewThreads) {
    // Each recording's threads, seen while it runs: after the first, the same ones serve
    // every later recording, stopped either way.
    std::set<QString> seen;
    std::size_t afterFirst = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        levels = 0;
        startAndWaitForAudio();
        const std::set<QString> now = threads();
        seen.insert(now.begin(), now.end());
        if (i % 2) {
            recorder.stop();
        } else {
            bool finished = false;
            recorder.finish([&](ByteChunks) { finished = true; });
            ASSERT_TRUE(queue.runUntil([&] { return finished; }, 10.0));
        }
        if (i == 0) afterFirst = seen.size();
    }
    EXPECT_EQ(seen.size(), afterFirst) << "a recording made a thread of its own";
}

TEST_F(PulseRecorderTest, NewDefaultSourceEndsTheRecordingsDevice) {
    const QString module =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headset")})
            .trimmed();
    startAndWaitForAudio();

    // Other server changes are no device change.
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("micfeed")});
    EXPECT_FALSE(queue.runUntil([this] { return deviceChanges > 0; }, 0.3));

    pactl({QStringLiteral("set-default-source"), QStringLiteral("headset.monitor")});
    EXPECT_TRUE(queue.runUntil([this] { return deviceChanges > 0; }, 0.2));
    EXPECT_EQ(deviceChanges, 1);

    recorder.stop();
    pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_FALSE(queue.runUntil([this] { return deviceChanges > 1; }, 0.2)) << "no notice once stopped";
}

TEST_F(PulseRecorderTest, RemovedSourceEndsTheRecordingsDevice) {
    const QString module =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=usbmic"),
               QStringLiteral("channels=2"), QStringLiteral("rate=44100")})
            .trimmed();
    pactl({QStringLiteral("set-default-source"), QStringLiteral("usbmic.monitor")});
    startAndWaitForAudio();
    pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(queue.runUntil([this] { return deviceChanges > 0; }, 0.2));
    pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
    // The dead capture still stops cleanly and hands over what it had.
    EXPECT_GT(recorder.stop().size(), 0);
}

struct PulseDuckerTest : ::testing::Test {
    ManualMainQueue queue;
    PulseOutputVolume output{queue};
    VolumeDucker ducker{output, queue};

    void SetUp() override {
        const auto reading = readVolume(output, queue);
        ASSERT_TRUE(reading);
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("32768")});
        ASSERT_NEAR(sinkVolume(QStringLiteral("speakers")), 0.5, 1e-6);
        ASSERT_NEAR(readVolume(output, queue, reading->device).value_or(Reading{0, -1}).volume, 0.5f, 1e-6);
    }
    // The duck's reading is in once its fade runs.
    void waitForFade() {
        ASSERT_TRUE(queue.runUntil([this] { return queue.activeTimers() > 0; }, 30));
    }
    // One step on, and the server has what it was sent.
    void step(double seconds) {
        queue.advance(seconds);
        ASSERT_TRUE(output.flush(30));
    }
};

TEST_F(PulseDuckerTest, DuckAndRestoreMoveTheRealSinkThrough15Steps) {
    auto expectSteps = [&](float from, float to) {
        for (int k = 1; k <= 15; ++k) {
            step(0.03);
            const float v = from + (to - from) * (float(k) / 15.0f);
            EXPECT_NEAR(sinkVolume(QStringLiteral("speakers")), v, 1.0 / 65536) << "step " << k;
        }
    };
    ducker.duck(0.08f);
    waitForFade();
    expectSteps(0.5f, 0.08f);
    EXPECT_NEAR(sinkVolume(QStringLiteral("speakers")), 0.08, 1.0 / 65536);
    const float reached = readVolume(output, queue).value_or(Reading{0, -1}).volume;
    ducker.restore();
    waitForFade();
    expectSteps(reached, 0.5f);
    step(1.0);
    EXPECT_NEAR(sinkVolume(QStringLiteral("speakers")), 0.5, 1.0 / 65536);
}

TEST_F(PulseDuckerTest, RestoreImmediatelyPutsTheSinkBackBeforeReturning) {
    ducker.duck(0.08f);
    waitForFade();
    step(0.45);
    ASSERT_NEAR(sinkVolume(QStringLiteral("speakers")), 0.08, 1.0 / 65536);
    ducker.restoreImmediately();
    EXPECT_NEAR(sinkVolume(QStringLiteral("speakers")), 0.5, 1.0 / 65536);
}

}  // namespace
