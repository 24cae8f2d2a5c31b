#pragma once

#include <chrono>
#include <functional>

namespace talvo {

// Where two mechanisms hear the same key (the X11 monitor through Xwayland and the
// desktop's own binding), one press must toggle once: a toggle from the other source soon
// after one that acted is the same press. Main thread only.
class OnePressOneAction {
public:
    enum class Source { KeyMonitor, DesktopShortcut };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kWindow{400};

    explicit OnePressOneAction(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Whether this toggle is to act.
    bool admit(Source source);

private:
    Clock clock_;
    bool acted_ = false;
    Source lastSource_ = Source::KeyMonitor;
    std::chrono::steady_clock::time_point lastTime_;
};

}  // namespace talvo
