#pragma once

#include "platform/AudioInput.h"

#include <utility>

namespace talvo::test {

// A microphone the test plays by hand: deliver() hands a block to the recorder as the
// audio thread would.
class FakeAudioInput final : public AudioInput {
public:
    InputFormat format{48000, 1};
    std::optional<Error> startError;
    int opens = 0;
    int stops = 0;

    InputFormat open() override {
        ++opens;
        onBlock_ = nullptr;
        return format;
    }
    std::optional<Error> start(BlockHandler onBlock) override {
        if (startError) return startError;
        onBlock_ = std::move(onBlock);
        return std::nullopt;
    }
    void stop() override {
        ++stops;
        onBlock_ = nullptr;
    }
    void setDeviceChangeHandler(std::function<void()> handler) override { deviceChange = std::move(handler); }

    bool capturing() const { return static_cast<bool>(onBlock_); }
    void deliver(const float* samples, std::size_t frames) {
        if (onBlock_) onBlock_(samples, frames);
    }
    // What the sound system does when the microphone changes under a recording.
    void changeDevice() {
        if (deviceChange) deviceChange();
    }

    std::function<void()> deviceChange;

private:
    BlockHandler onBlock_;
};

}  // namespace talvo::test
