#pragma once

#include "platform/OutputVolume.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace talvo {

class MainQueue;
class TimerHandle;

// Lowers the system output volume while a recording runs and brings it back afterwards,
// in a short linear fade (15 steps of 0.03 s) on the main queue. The volumes it starts
// from are read without waiting: a duck begins once the reading is in. Main-thread only.
class VolumeDucker {
public:
    static constexpr int kFadeSteps = 15;
    static constexpr double kFadeInterval = 0.03;
    // The longest quitting waits for the sound server to take the user's volume back.
    static constexpr double kQuitWaitSeconds = 0.8;

    VolumeDucker(OutputVolume& output, MainQueue& mainQueue);
    ~VolumeDucker();
    VolumeDucker(const VolumeDucker&) = delete;
    VolumeDucker& operator=(const VolumeDucker&) = delete;

    // Fades the default output device down to `target` (an absolute volume), unless it
    // is already ducked or not louder than that.
    void duck(float target);
    // Fades the ducked device back to the volume it had, or calls off a duck whose
    // reading is not in yet; harmless when nothing is ducked.
    void restore();
    // Stops any fade and puts the user's volume back, waiting for the server at most
    // kQuitWaitSeconds (for quitting).
    void restoreImmediately();

private:
    using DeviceId = OutputVolume::DeviceId;
    struct Restoring {
        DeviceId device;
        float volume;
    };

    void duckFrom(float target, std::optional<OutputVolume::Reading> reading);
    void fade(DeviceId device, float from, float to);
    void write(DeviceId device, float value);

    OutputVolume& output_;
    MainQueue& mainQueue_;
    std::optional<float> savedVolume_;
    std::optional<DeviceId> savedDevice_;
    std::shared_ptr<TimerHandle> fadeTimer_;
    int fadeStep_ = 0;
    // The restore fade under way, so that whoever interrupts it still knows the volume
    // the user is owed.
    std::optional<Restoring> restoring_;
    // A duck waiting for its reading, and whether that reading is asked for: a duck
    // called off and asked for again uses the reading already on its way.
    std::optional<float> duckTarget_;
    bool duckReading_ = false;
    // Which restore's reading is still wanted; a newer restore, a duck or quitting
    // makes an older one's answer stale.
    std::uint64_t restoreReading_ = 0;
    // Answers that arrive after the ducker is gone find this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace talvo
