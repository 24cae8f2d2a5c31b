// A sound server that stops answering (stopped with SIGSTOP): every call gives up at its
// deadline with the microphone's error instead of holding the caller, and a server that
// answers again is used again.
#include "ManualMainQueue.h"
#include "RecorderStart.h"

#include "audio/Recorder.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <signal.h>

#include <atomic>

using namespace talvo;
using talvo::test::ManualMainQueue;
using talvo::test::startRecorder;

namespace {

// Short, so the test does not wait long for each hung call.
constexpr double kDeadline = 0.3;

class PulseHungTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_ = static_cast<pid_t>(qEnvironmentVariableIntValue("TALVO_TEST_PULSE_PID"));
        ASSERT_GT(daemon_, 0) << "run through run-with.sh pulse";
    }
    void TearDown() override { resume(); }
    void hang() { ASSERT_EQ(::kill(daemon_, SIGSTOP), 0); }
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

TEST_F(PulseHungTest, TheOutputVolumeGivesUpAndReconnectsOnceTheServerAnswers) {
    PulseOutputVolume output(kDeadline);
    const auto device = output.defaultDevice();
    ASSERT_TRUE(device);
    hang();
    EXPECT_EQ(output.volume(*device), std::nullopt);
    EXPECT_FALSE(output.setVolume(*device, 0.5f));
    resume();
    EXPECT_TRUE(output.setVolume(*device, 0.5f));
    EXPECT_NEAR(output.volume(*device).value_or(-1), 0.5f, 0.01f);
}

}  // namespace
