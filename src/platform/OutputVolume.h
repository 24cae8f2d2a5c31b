#pragma once

#include <cstdint>
#include <optional>

namespace talvo {

// The main volume of the system's output devices, on a 0...1 scale. Failures are
// reported as absent values or false; callers treat them as "nothing to do".
// Main-thread only; every call completes before it returns.
class OutputVolume {
public:
    using DeviceId = std::uint32_t;

    virtual ~OutputVolume() = default;

    virtual std::optional<DeviceId> defaultDevice() = 0;
    virtual bool hasVolume(DeviceId device) = 0;
    virtual std::optional<float> volume(DeviceId device) = 0;
    virtual bool setVolume(DeviceId device, float value) = 0;
};

}  // namespace talvo
