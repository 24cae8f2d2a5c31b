#pragma once

#include "base/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace talvo {

// The format in which the default microphone delivers: interleaved 32-bit float samples.
// A rate of 0 or no channels means there is no usable microphone.
struct InputFormat {
    double sampleRate = 0;
    std::uint32_t channels = 0;
};

// The default microphone, delivering blocks of float samples on its own thread.
// All calls are main-thread only.
class AudioInput {
public:
    // `samples` holds frames × channels interleaved values of the format open() reported.
    using BlockHandler = std::function<void(const float* samples, std::size_t frames)>;

    virtual ~AudioInput() = default;

    // Finds the default microphone and reports its native format; replaces any earlier
    // capture. Reports {0, 0} when there is no server, no microphone or no access.
    virtual InputFormat open() = 0;

    // Starts capture from the microphone open() found. Blocks then arrive on the audio
    // thread, one at a time, until stop(). An error of the sound system is passed on.
    virtual std::optional<Error> start(BlockHandler onBlock) = 0;

    // Ends capture; once it returns, onBlock is not called again. Harmless when idle.
    virtual void stop() = 0;

    // Called on the main thread when, during a capture, the default microphone changes,
    // the microphone goes away or the sound system is lost. The capture is then dead or
    // on the wrong device; the handler decides what to do with the recording.
    virtual void setDeviceChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace talvo
