// Losing the sound server in the middle of a recording: the device-change notice fires,
// nothing crashes or hangs, and later calls fail the ordinary way.
#include "ManualMainQueue.h"
#include "RecorderStart.h"
#include "VolumeRead.h"

#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

using namespace talvo;
using talvo::test::ManualMainQueue;
using talvo::test::readVolume;
using talvo::test::startRecorder;

namespace {

TEST(PulseLossTest, ServerKilledDuringARecording) {
    const pid_t daemon = static_cast<pid_t>(qEnvironmentVariableIntValue("TALVO_TEST_PULSE_PID"));
    ASSERT_GT(daemon, 0) << "run through run-with.sh pulse";

    ManualMainQueue queue;
    PulseAudioInput input(queue);
    Recorder recorder(input, queue);
    PulseOutputVolume output(queue);
    VolumeDucker ducker(output, queue);
    int levels = 0;
    int deviceChanges = 0;
    recorder.levelHandler = [&](float) { ++levels; };
    input.setDeviceChangeHandler([&] { ++deviceChanges; });

    ASSERT_EQ(startRecorder(recorder, queue), std::nullopt);
    ASSERT_TRUE(queue.runUntil([&] { return levels > 0; }, 5.0));
    ducker.duck(0.08f);
    ASSERT_TRUE(queue.runUntil([&] { return queue.activeTimers() > 0; }, 5.0));
    queue.advance(0.15);  // mid-fade

    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    EXPECT_TRUE(queue.runUntil([&] { return deviceChanges > 0; }, 2.0));
    EXPECT_EQ(deviceChanges, 1);

    recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    const auto error = startRecorder(recorder, queue);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error::talvo(1, QStringLiteral("Geen microfoon beschikbaar (of geen toestemming).")));

    // The rest of the fade and the restore write into the void.
    queue.advance(1.0);
    ducker.restore();
    queue.advance(1.0);
    ducker.restoreImmediately();
    ducker.duck(0.08f);
    queue.advance(1.0);
    EXPECT_FALSE(output.flush(1.0));
    EXPECT_FALSE(readVolume(output, queue));
}

}  // namespace
