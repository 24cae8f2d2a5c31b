#pragma once

#include "base/SerialQueue.h"
#include "platform/AudioInput.h"
#include "platform/linux/PulseSourceList.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace talvo {

class MainQueue;
class PulseConnection;

// A PulseAudio source, the default or a chosen one (also on PipeWire through
// pipewire-pulse), recorded in float32 at its native rate and channel count. One connection,
// opened on a worker thread, serves recording after recording while it is good; one that
// was lost or ran out of time is replaced at the next start, so a server that died during
// one recording does not spoil the next and a hung one never holds the main thread. The
// end of a recording is waited for on that thread too.
class PulseAudioInput final : public AudioInput {
public:
    // Frames per block handed to the block handler.
    static constexpr std::size_t kBlockFrames = 4096;
    static constexpr double kDeadlineSeconds = 1.0;

    // No start waits for the server longer than deadlineSeconds: a hung one fails it.
    explicit PulseAudioInput(MainQueue& mainQueue, double deadlineSeconds = kDeadlineSeconds);
    ~PulseAudioInput() override;

    void start(const std::string& source, FormatHandler onFormat, BlockHandler onBlock,
               StartHandler onStarted) override;
    void stop() override;
    void finish(std::function<void()> finished) override;
    void setDeviceChangeHandler(std::function<void()> handler) override;
    void listSources(std::function<void(std::vector<AudioSource>)> done) override;

private:
    struct Session;
    void deviceChanged(std::uint64_t generation);

    MainQueue& mainQueue_;
    double deadlineSeconds_;
    std::function<void()> deviceChangeHandler_;
    std::shared_ptr<PulseConnection> connection_;  // the recordings' (main thread)
    std::unique_ptr<Session> session_;
    // Connects and starts each session's stream. One thread for every recording: a thread
    // per start would leave each new one's allocations in another malloc arena.
    SerialQueue worker_{"pulse-input"};
    std::uint64_t generation_ = 0;  // counts sessions; a late notice of an old one is dropped
    // The session being finished on the worker, reachable for a stop() (guarded by tailLock_),
    // and the finish whose announcement is still wanted (main thread; 0: none).
    std::mutex tailLock_;
    Session* tail_ = nullptr;
    std::uint64_t finishes_ = 0;
    std::uint64_t finishing_ = 0;
    std::function<void()> finished_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    PulseSourceList sources_{mainQueue_};
};

}  // namespace talvo
