// A sound server that stops answering (stopped with SIGSTOP): every call gives up at its
// deadline with the microphone's error instead of holding the caller, and a server that
// answers again is used again.
#include "ManualMainQueue.h"

#include "audio/Recorder.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace talvo;
using talvo::test::ManualMainQueue;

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

TEST_F(PulseHungTest, AHungServerGivesTheMicrophoneErrorAndIsUsedAgainOnceItAnswers) {
    PulseAudioInput input(queue, kDeadline);
    Recorder recorder(input, queue);

    hang();
    // No connection can be made: the recorder's own error.
    const auto error = recorder.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error::talvo(1, QStringLiteral("Geen microfoon beschikbaar (of geen toestemming).")));
    EXPECT_FALSE(recorder.isRecording());

    resume();
    EXPECT_EQ(recorder.start(), std::nullopt);
    recorder.stop();
}

TEST_F(PulseHungTest, AServerThatHangsBetweenOpenAndStartFailsTheStartWithItsCause) {
    PulseAudioInput input(queue, kDeadline);
    ASSERT_GT(input.open({}).sampleRate, 0);
    hang();
    const auto error = input.start([](const float*, std::size_t) {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::TimedOut);
    EXPECT_EQ(error->localizedDescription, "de geluidsserver antwoordt niet");
    input.stop();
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
