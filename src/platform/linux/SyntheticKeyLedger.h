#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace talvo {

// The key transitions Talvo itself is about to send through XTest (the paste keystroke
// and the release of modifiers the user still holds). The key monitor sees them come back
// as raw events from the XTest device and must not take them for the user's keys: the
// synthesizer announces each one here before sending it, and the monitor drops the raw
// event that matches. Other XTest clients (on-screen keyboards, scripts, tests) use the
// same device, so only announced transitions are dropped, and an announcement that no
// event ever matches expires.
class SyntheticKeyLedger {
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;
    static constexpr double kExpirySeconds = 2.0;

    explicit SyntheticKeyLedger(Clock clock = steadySeconds);

    // Call just before sending one transition of an X key code.
    void expect(unsigned xKeycode, bool press);
    // True when this raw XTest transition was announced (and is then forgotten).
    bool consume(unsigned xKeycode, bool press);

    static double steadySeconds();

private:
    struct Entry {
        unsigned keycode;
        bool press;
        double at;
    };
    void dropExpired(double now);

    Clock clock_;
    std::mutex mutex_;  // the synthesizer need not be on the main thread
    std::deque<Entry> entries_;
};

}  // namespace talvo
