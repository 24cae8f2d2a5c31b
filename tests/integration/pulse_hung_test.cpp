// A sound server that stops answering (stopped with SIGSTOP): every call gives up at its
// deadline with the microphone's error instead of holding the caller, the volume is
// ducked and restored without the caller ever waiting, and a server that answers again
// is used again.
#include "ManualMainQueue.h"
#include "RecorderStart.h"
#include "SpawnedProgram.h"
#include "VolumeRead.h"

#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace talvo;
using talvo::test::ManualMainQueue;
using talvo::test::readVolume;
using talvo::test::startRecorder;

namespace {

// Short, so the test does not wait long for each hung call.
constexpr double kDeadline = 0.3;
// A call that takes longer than this holds the interface up where a user notices.
constexpr qint64 kNoticeableMilliseconds = 100;

// The sink's volume as pactl reports it ("... 50% ..."), for the test's own view.
QString sinkVolume() {
    return QString::fromUtf8(talvo::test::runProgram(QStringLiteral("pactl"),
                                                     {QStringLiteral("get-sink-volume"), QStringLiteral("speakers")})
                                 .out);
}
void setSinkVolume(const char* percent) {
    ASSERT_EQ(talvo::test::runProgram(QStringLiteral("pactl"), {QStringLiteral("set-sink-volume"),
                                                                QStringLiteral("speakers"), QLatin1String(percent)})
                  .exitCode,
              0);
}
// Waits, in real time, for the server to report what it was given.
bool sinkReaches(const char* percent) {
    ManualMainQueue idle;
    return idle.runUntil([percent] { return sinkVolume().contains(QLatin1Char(' ') + QLatin1String(percent)); }, 30);
}

// The longest of the calls made through it, as the main thread would feel them.
class CallTimer {
public:
    void operator()(const std::function<void()>& call) {
        QElapsedTimer clock;
        clock.start();
        call();
        worst_ = std::max(worst_, clock.elapsed());
    }
    qint64 worst() const { return worst_; }

private:
    qint64 worst_ = 0;
};

class PulseHungTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_ = static_cast<pid_t>(qEnvironmentVariableIntValue("TALVO_TEST_PULSE_PID"));
        ASSERT_GT(daemon_, 0) << "run through run-with.sh pulse";
    }
    void TearDown() override { resume(); }
    // Returns once the daemon has stopped: the signal is sent at once but takes effect
    // when the kernel gets to it, and a busy daemon may answer one more call before.
    void hang() {
        ASSERT_EQ(::kill(daemon_, SIGSTOP), 0);
        ASSERT_TRUE(waitFor([this] { return stopped(); }, 5.0)) << "the sound server did not stop";
    }
    bool stopped() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(daemon_));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        // pid (comm) state ...: the state follows the last parenthesis.
        const QByteArray line = stat.readAll();
        const qsizetype at = line.lastIndexOf(')');
        return at >= 0 && line.mid(at + 2, 1) == "T";
    }
    static bool waitFor(const std::function<bool()>& done, double seconds) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (double(clock.elapsed()) > seconds * 1000) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void resume() {
        if (daemon_ > 0) ::kill(daemon_, SIGCONT);
    }

    pid_t daemon_ = 0;
    ManualMainQueue queue;
};

TEST_F(PulseHungTest, AHungServerGivesTheMicrophoneErrorWithoutHoldingTheCallerAndIsUsedAgainOnceItAnswers) {
    PulseAudioInput input(queue, kDeadline);
    Recorder recorder(input, queue);

    hang();
    // No connection can be made: the recorder's own error, after the deadline; the start
    // itself returns at once and the recording counts as under way until then.
    QElapsedTimer clock;
    clock.start();
    std::optional<std::optional<Error>> answer;
    recorder.start({}, [&](std::optional<Error> error) { answer = std::move(error); });
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(recorder.isRecording());
    ASSERT_TRUE(queue.runUntil([&] { return answer.has_value(); }, 10.0));
    ASSERT_TRUE(*answer);
    EXPECT_EQ(**answer, Error::talvo(1, QStringLiteral("Geen microfoon beschikbaar (of geen toestemming).")));
    EXPECT_FALSE(recorder.isRecording());

    resume();
    EXPECT_EQ(startRecorder(recorder, queue), std::nullopt);
    recorder.stop();
}

TEST_F(PulseHungTest, AStopBeforeAHungServerAnswersReturnsAtOnceAndNothingAnswersLater) {
    PulseAudioInput input(queue, 30.0);
    Recorder recorder(input, queue);
    hang();
    bool answered = false;
    recorder.start({}, [&](std::optional<Error>) { answered = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(recorder.stop().isEmpty());
    EXPECT_LT(clock.elapsed(), 100) << "the stop waited for the server";
    EXPECT_FALSE(recorder.isRecording());
    queue.runPending();
    EXPECT_FALSE(answered) << "a stopped start has no answer";
}

TEST_F(PulseHungTest, AServerThatHangsOnceTheSourceIsFoundFailsTheStartWithItsCause) {
    PulseAudioInput input(queue, kDeadline);
    std::optional<std::optional<Error>> answer;
    bool gotBlock = false;
    std::atomic<bool> done = false;
    // The format arrives once the source is found: the server stops answering there,
    // before the stream is made.
    input.start(
        {},
        [&](const InputFormat& format) -> std::optional<Error> {
            EXPECT_GT(format.sampleRate, 0);
            hang();
            return std::nullopt;
        },
        [&](const float*, std::size_t) { gotBlock = true; },
        [&](std::optional<Error> error) {
            answer = std::move(error);
            done = true;
        });
    ASSERT_TRUE(queue.runUntil([&] { return done.load(); }, 10.0));
    input.stop();
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->kind, ErrorKind::TimedOut);
    EXPECT_EQ((*answer)->localizedDescription, "de geluidsserver antwoordt niet");
    EXPECT_FALSE(gotBlock);
}

// Records until a few blocks are in; the level count is what has arrived.
void recordAWhile(Recorder& recorder, ManualMainQueue& queue) {
    int levels = 0;
    recorder.levelHandler = [&levels](float) { ++levels; };
    ASSERT_EQ(startRecorder(recorder, queue), std::nullopt);
    ASSERT_TRUE(queue.runUntil([&] { return levels >= 3; }, 10.0)) << "no audio arrived";
    recorder.levelHandler = nullptr;
}

TEST_F(PulseHungTest, AFinishWhileTheServerHangsReturnsAtOnceAndHandsOverWhatCameAfterTheDrainLimit) {
    PulseAudioInput input(queue, 30.0);
    Recorder recorder(input, queue);
    recordAWhile(recorder, queue);

    hang();
    std::optional<qsizetype> handed;
    QElapsedTimer clock;
    clock.start();
    recorder.finish([&](ByteChunks pcm) { handed = pcm.size(); });
    EXPECT_LT(clock.elapsed(), 100) << "the stop press waited for the server";
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(queue.runUntil([&] { return handed.has_value(); }, 10.0)) << "the recording was never handed over";
    EXPECT_GE(clock.elapsed(), 900) << "the end of the recording was given up before the limit";
    // Three blocks of 4096 frames at least, at 16 kHz in 16 bits.
    EXPECT_GE(*handed, 3 * 4096 * 32000 / 48000);

    resume();
    EXPECT_EQ(startRecorder(recorder, queue), std::nullopt) << "the server is used again";
    recorder.stop();
}

TEST_F(PulseHungTest, AServerThatHangsBetweenRecordingsFailsTheNextStartAfterTheDeadlineAndIsUsedAgainAfter) {
    // The connection of the first recording is kept for the next, and that one finds
    // the server hung: the microphone's error after the deadline, as with a new one.
    PulseAudioInput input(queue, kDeadline);
    Recorder recorder(input, queue);
    recordAWhile(recorder, queue);
    bool finished = false;
    recorder.finish([&](ByteChunks) { finished = true; });
    ASSERT_TRUE(queue.runUntil([&] { return finished; }, 10.0));

    hang();
    std::optional<std::optional<Error>> answer;
    QElapsedTimer clock;
    clock.start();
    recorder.start({}, [&](std::optional<Error> error) { answer = std::move(error); });
    EXPECT_LT(clock.elapsed(), 100);
    ASSERT_TRUE(queue.runUntil([&] { return answer.has_value(); }, 10.0));
    ASSERT_TRUE(*answer);
    EXPECT_EQ(**answer, Error::talvo(1, QStringLiteral("Geen microfoon beschikbaar (of geen toestemming).")));

    resume();
    recordAWhile(recorder, queue);
    recorder.stop();
}

TEST_F(PulseHungTest, TheOutputVolumeGivesUpAndReconnectsOnceTheServerAnswers) {
    PulseOutputVolume output(queue, kDeadline);
    setSinkVolume("30%");
    const auto reading = readVolume(output, queue);
    ASSERT_TRUE(reading);
    hang();
    EXPECT_FALSE(readVolume(output, queue, reading->device)) << "a hung server reads as no volume";
    QElapsedTimer clock;
    clock.start();
    output.write(reading->device, 0.5f);
    EXPECT_LT(clock.elapsed(), kNoticeableMilliseconds);
    EXPECT_FALSE(output.flush(2 * kDeadline));
    // The write was not taken: it is sent again once the server answers.
    resume();
    EXPECT_TRUE(output.flush(30));
    EXPECT_NEAR(readVolume(output, queue, reading->device).value_or(OutputVolume::Reading{0, -1}).volume, 0.5f, 0.01f);
    EXPECT_TRUE(sinkVolume().contains(QStringLiteral(" 50%"))) << sinkVolume().toStdString();
}

TEST_F(PulseHungTest, DuckingThroughAHungServerNeverHoldsTheCallerAndTheVolumeComesBackOnceItAnswers) {
    PulseOutputVolume output(queue, kDeadline);
    VolumeDucker ducker(output, queue);
    setSinkVolume("50%");
    CallTimer timed;

    ducker.duck(0.08f);
    ASSERT_TRUE(queue.runUntil([this] { return queue.activeTimers() > 0; }, 30));
    queue.advance(0.15);  // a third of the way down
    hang();
    // The rest of the duck fade, the restore and its fade, each step sent to a server that
    // does not answer.
    for (int i = 0; i < 10; ++i) timed([&] { queue.advance(0.03); });
    timed([&] { ducker.restore(); });
    ASSERT_TRUE(queue.runUntil([this] { return queue.activeTimers() > 0; }, 30)) << "the restore's fade never began";
    for (int i = 0; i < 15; ++i) timed([&] { queue.advance(0.03); });
    // Dictation after dictation while it stays hung: each asks again, none waits.
    for (int i = 0; i < 20; ++i) {
        timed([&] { ducker.duck(0.08f); });
        timed([&] { queue.advance(0.45); });
        timed([&] { ducker.restore(); });
        timed([&] { queue.advance(0.45); });
    }
    EXPECT_LT(timed.worst(), kNoticeableMilliseconds);

    // What was owed reaches the server once it answers: the user's volume, not a step of
    // a fade or a duck asked for meanwhile.
    resume();
    EXPECT_TRUE(sinkReaches("50%")) << sinkVolume().toStdString();
    EXPECT_TRUE(output.flush(30));
    queue.advance(1.0);
    EXPECT_TRUE(sinkVolume().contains(QStringLiteral(" 50%"))) << sinkVolume().toStdString();
}

TEST_F(PulseHungTest, QuittingWhileTheServerIsHungWaitsUnderASecond) {
    auto output = std::make_unique<PulseOutputVolume>(queue);  // the application's own deadline
    VolumeDucker ducker(*output, queue);
    setSinkVolume("50%");
    ducker.duck(0.08f);
    ASSERT_TRUE(queue.runUntil([this] { return queue.activeTimers() > 0; }, 30));
    queue.advance(0.45);
    ASSERT_TRUE(output->flush(30));
    ASSERT_TRUE(sinkVolume().contains(QStringLiteral(" 8%"))) << sinkVolume().toStdString();

    hang();
    QElapsedTimer clock;
    clock.start();
    ducker.restoreImmediately();
    EXPECT_LT(clock.elapsed(), 1000) << "quitting waited too long for the server";
    // The volume is still owed while the connection lives.
    resume();
    EXPECT_TRUE(sinkReaches("50%")) << sinkVolume().toStdString();

    // Gone while a call to the hung server is under way: the wait is called off.
    hang();
    output->write(0, 0.5f);
    EXPECT_FALSE(output->flush(0.1)) << "the server answered while stopped";
    clock.restart();
    output.reset();
    EXPECT_LT(clock.elapsed(), kNoticeableMilliseconds);
}

// Last: the server does not come back.
TEST_F(PulseHungTest, AServerThatDiesWhileTheRecordingsEndComesInLeavesWhatCame) {
    PulseAudioInput input(queue, 30.0);
    Recorder recorder(input, queue);
    recordAWhile(recorder, queue);

    hang();  // so that the finish is surely still waiting when it dies
    std::optional<qsizetype> handed;
    recorder.finish([&](ByteChunks pcm) { handed = pcm.size(); });
    ASSERT_EQ(::kill(daemon_, SIGKILL), 0);
    daemon_ = 0;
    ASSERT_TRUE(queue.runUntil([&] { return handed.has_value(); }, 10.0)) << "the recording was never handed over";
    EXPECT_GE(*handed, 3 * 4096 * 32000 / 48000);
}

}  // namespace
