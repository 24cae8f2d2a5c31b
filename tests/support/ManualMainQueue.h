#pragma once

#include "platform/MainQueue.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace talvo::test {

// A main queue whose clock only moves when the test says so. Posted work runs on
// runPending(); timers run, in due order, as advance() passes their time.
class ManualMainQueue final : public MainQueue {
public:
    void post(std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> after(double seconds, std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> every(double seconds, std::function<void()> fn) override;

    // Runs posted work (including work posted while running) until none is left.
    void runPending();
    // Runs posted work until done() holds or `seconds` of real time pass, for work that a
    // real service posts on its own schedule. The test clock does not move.
    bool runUntil(const std::function<bool()>& done, double seconds);
    // Moves the clock forward, running posted work and every timer that falls due.
    void advance(double seconds);

    double now() const { return now_; }
    std::size_t activeTimers() const;
    // Work posted and not yet run.
    std::size_t pendingPosts() const;

private:
    struct Timer;
    std::shared_ptr<Timer> schedule(double seconds, double interval, std::function<void()> fn);

    double now_ = 0;
    std::uint64_t nextSequence_ = 0;
    std::vector<std::shared_ptr<Timer>> timers_;
    mutable std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace talvo::test
