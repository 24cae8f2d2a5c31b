#pragma once

#include "platform/OutputVolume.h"

#include <map>
#include <utility>
#include <vector>

namespace talvo::test {

// Output devices with a volume each; remembers every write in order.
class FakeOutputVolume final : public OutputVolume {
public:
    std::optional<DeviceId> defaultId = 1;
    std::map<DeviceId, float> volumes{{1, 0.5f}};
    bool readsFail = false;
    std::vector<std::pair<DeviceId, float>> writes;

    std::optional<DeviceId> defaultDevice() override { return defaultId; }
    bool hasVolume(DeviceId device) override { return volumes.count(device) != 0; }
    std::optional<float> volume(DeviceId device) override {
        if (readsFail || !volumes.count(device)) return std::nullopt;
        return volumes[device];
    }
    bool setVolume(DeviceId device, float value) override {
        writes.emplace_back(device, value);
        if (!volumes.count(device)) return false;
        volumes[device] = value;
        return true;
    }
};

}  // namespace talvo::test
