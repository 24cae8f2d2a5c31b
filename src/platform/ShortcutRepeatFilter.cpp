#include "platform/ShortcutRepeatFilter.h"

#include <utility>

namespace talvo {

ShortcutRepeatFilter::ShortcutRepeatFilter(Clock clock) : clock_(std::move(clock)) {}

bool ShortcutRepeatFilter::newPress() {
    const auto now = clock_();
    const bool repeat = down_ && now - lastPress_ < kRepeatGap;
    down_ = true;
    lastPress_ = now;
    return !repeat;
}

void ShortcutRepeatFilter::released() { down_ = false; }

void ShortcutRepeatFilter::setClock(Clock clock) { clock_ = std::move(clock); }

}  // namespace talvo
