#pragma once

#include "platform/OutputVolume.h"

#include <memory>
#include <optional>

namespace talvo {

class MainQueue;
class TimerHandle;

// Lowers the system output volume while a recording runs and brings it back afterwards,
// in a short linear fade (15 steps of 0.03 s) on the main queue. Main-thread only.
class VolumeDucker {
public:
    static constexpr int kFadeSteps = 15;
    static constexpr double kFadeInterval = 0.03;

    VolumeDucker(OutputVolume& output, MainQueue& mainQueue);
    ~VolumeDucker();
    VolumeDucker(const VolumeDucker&) = delete;
    VolumeDucker& operator=(const VolumeDucker&) = delete;

    // Fades the default output device down to `target` (an absolute volume), unless it
    // is already ducked or not louder than that.
    void duck(float target);
    // Fades the ducked device back to the volume it had; harmless when nothing is ducked.
    void restore();
    // Stops any fade and puts the user's volume back before returning (for quitting).
    void restoreImmediately();

private:
    using DeviceId = OutputVolume::DeviceId;
    struct Restoring {
        DeviceId device;
        float volume;
    };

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
};

}  // namespace talvo
