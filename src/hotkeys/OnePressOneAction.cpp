#include "hotkeys/OnePressOneAction.h"

namespace talvo {

OnePressOneAction::OnePressOneAction(Clock clock) : clock_(std::move(clock)) {}

bool OnePressOneAction::admit(Source source) {
    const auto now = clock_();
    // The same source twice is two presses, however quick.
    if (acted_ && source != lastSource_ && now - lastTime_ < kWindow) return false;
    acted_ = true;
    lastSource_ = source;
    lastTime_ = now;
    return true;
}

}  // namespace talvo
