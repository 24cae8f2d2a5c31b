#pragma once

#include "ManualMainQueue.h"

#include "platform/OutputVolume.h"

#include <optional>

namespace talvo::test {

// Reads a volume from `output` and runs the queue until the answer is in (a real sound
// server answers on its own schedule); nothing when there was none, or none came.
inline std::optional<OutputVolume::Reading> readVolume(OutputVolume& output, ManualMainQueue& queue,
                                                       std::optional<OutputVolume::DeviceId> device = std::nullopt,
                                                       double seconds = 30) {
    bool answered = false;
    std::optional<OutputVolume::Reading> result;
    output.read(device, [&](std::optional<OutputVolume::Reading> reading) {
        answered = true;
        result = reading;
    });
    queue.runUntil([&] { return answered; }, seconds);
    return result;
}

}  // namespace talvo::test
