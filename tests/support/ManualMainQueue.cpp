#include "ManualMainQueue.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace talvo::test {

struct ManualMainQueue::Timer final : TimerHandle {
    double due = 0;
    double interval = 0;  // 0: one-shot
    std::uint64_t sequence = 0;
    bool active = true;
    std::function<void()> fn;

    void cancel() override { active = false; }
    bool isActive() const override { return active; }
};

void ManualMainQueue::post(std::function<void()> fn) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(fn));
}

std::shared_ptr<ManualMainQueue::Timer> ManualMainQueue::schedule(double seconds, double interval,
                                                                  std::function<void()> fn) {
    auto timer = std::make_shared<Timer>();
    timer->due = now_ + std::max(0.0, seconds);
    timer->interval = interval;
    timer->sequence = nextSequence_++;
    timer->fn = std::move(fn);
    timers_.push_back(timer);
    return timer;
}

std::shared_ptr<TimerHandle> ManualMainQueue::after(double seconds, std::function<void()> fn) {
    return schedule(seconds, 0, std::move(fn));
}

std::shared_ptr<TimerHandle> ManualMainQueue::every(double seconds, std::function<void()> fn) {
    return schedule(seconds, std::max(seconds, 1e-9), std::move(fn));
}

void ManualMainQueue::runPending() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty()) return;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
    }
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        runPending();
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::size_t ManualMainQueue::activeTimers() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->active; }));
}

std::size_t ManualMainQueue::pendingPosts() const {
    std::lock_guard lock(postedMutex_);
    return posted_.size();
}

void ManualMainQueue::advance(double seconds) {
    const double end = now_ + seconds;
    runPending();
    for (;;) {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->active; }),
                      timers_.end());
        std::shared_ptr<Timer> next;
        for (const auto& timer : timers_) {
            // A little tolerance so that 15 steps of 0.03 s land on 0.45 s.
            if (timer->due > end + 1e-9) continue;
            if (!next || timer->due < next->due - 1e-12 ||
                (std::abs(timer->due - next->due) <= 1e-12 && timer->sequence < next->sequence)) {
                next = timer;
            }
        }
        if (!next) break;
        now_ = std::max(now_, next->due);
        if (next->interval > 0) {
            next->due += next->interval;
            next->sequence = nextSequence_++;
        } else {
            next->active = false;
        }
        auto fn = next->fn;  // the callback may cancel or replace its own timer
        fn();
        runPending();
    }
    now_ = end;
}

}  // namespace talvo::test
