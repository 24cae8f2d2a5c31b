#pragma once

#include "platform/AudioInput.h"

#include <functional>
#include <memory>
#include <vector>

namespace talvo {

class MainQueue;

// Asks PulseAudio for its sources on a thread of its own, since a server that hangs would
// otherwise hang the caller; the answer comes back through the main queue. A thread that
// never returns is left behind rather than waited for. Main thread only.
class PulseSourceList {
public:
    explicit PulseSourceList(MainQueue& mainQueue);
    // Answers still under way are dropped; nothing waits for them.
    ~PulseSourceList();
    PulseSourceList(const PulseSourceList&) = delete;
    PulseSourceList& operator=(const PulseSourceList&) = delete;

    // The sources that are not monitors of an output, in the server's order.
    void list(std::function<void(std::vector<AudioSource>)> done);

private:
    struct Outlet;
    std::shared_ptr<Outlet> outlet_;
};

}  // namespace talvo
