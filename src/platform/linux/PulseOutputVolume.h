#pragma once

#include "platform/OutputVolume.h"
#include "platform/linux/PulseConnection.h"

#include <memory>

namespace talvo {

// The default PulseAudio sink as the output device (its index as the device id); its
// volume is the average of its channels as a fraction of the normal volume. Calls block
// for one server round trip, at most the deadline; a lost or hung server is reconnected
// on the next call.
class PulseOutputVolume final : public OutputVolume {
public:
    explicit PulseOutputVolume(double deadlineSeconds = PulseConnection::kDeadlineSeconds);
    ~PulseOutputVolume() override;

    std::optional<DeviceId> defaultDevice() override;
    bool hasVolume(DeviceId device) override;
    std::optional<float> volume(DeviceId device) override;
    bool setVolume(DeviceId device, float value) override;

private:
    struct SinkInfo;
    PulseConnection* connection();
    std::optional<SinkInfo> sink(DeviceId device);

    double deadlineSeconds_;
    std::unique_ptr<PulseConnection> connection_;
};

}  // namespace talvo
