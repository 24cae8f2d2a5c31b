#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace talvo::test {

// Measures how long another process's main thread fails to answer, the way a user feels
// it: one of its X windows is pinged (_NET_WM_PING, which Qt answers on the main thread)
// every interval, from a thread and an X connection of the probe's own, and the longest
// wait for an answer is kept, a ping still unanswered included.
class StallProbe {
public:
    // Any X window of the process (by _NET_WM_PID), mapped or not; none when it has none.
    static std::optional<unsigned long> findWindow(pid_t pid);

    explicit StallProbe(unsigned long window, std::chrono::milliseconds interval = std::chrono::milliseconds(50));
    // Stops pinging.
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // The longest wait so far, in milliseconds.
    long long worstMilliseconds() const;
    // When the longest wait began, in milliseconds since the probe was made.
    long long worstStartedMilliseconds() const;
    // Pings answered so far: a probe that answers none measured nothing.
    int answered() const { return answered_; }

private:
    void run(unsigned long window, std::chrono::milliseconds interval);

    std::atomic<bool> stop_ = false;
    std::atomic<int> answered_ = 0;
    std::atomic<long long> worstAnswered_ = 0;
    std::atomic<long long> outstandingSince_ = 0;  // steady-clock microseconds; 0 when none
    std::atomic<long long> worstAt_ = 0;           // when the longest answered wait began
    long long startedAt_;
    std::thread thread_;
};

}  // namespace talvo::test
