#include "platform/linux/SyntheticKeyLedger.h"

#include <algorithm>
#include <chrono>

namespace talvo {

SyntheticKeyLedger::SyntheticKeyLedger(Clock clock) : clock_(std::move(clock)) {}

double SyntheticKeyLedger::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SyntheticKeyLedger::expect(unsigned xKeycode, bool press) {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    entries_.push_back({xKeycode, press, now});
}

bool SyntheticKeyLedger::consume(unsigned xKeycode, bool press) {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.keycode == xKeycode && e.press == press; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void SyntheticKeyLedger::dropExpired(double now) {
    while (!entries_.empty() && now - entries_.front().at > kExpirySeconds) entries_.pop_front();
}

}  // namespace talvo
