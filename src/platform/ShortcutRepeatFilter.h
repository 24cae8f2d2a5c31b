#pragma once

#include <chrono>
#include <functional>

namespace talvo {

// A desktop reports a held shortcut's key again at its keyboard's repeat rate (KWin's
// KGlobalAccel does, and so the portal KDE serves through it), each time as a new press:
// a press while the key is down, soon after the one before, is such a repeat and must not
// act again. Soon, because a release can be missing (a shortcut another program invokes
// has none): one that never came must not swallow the user's next press for good.
// Main thread only.
class ShortcutRepeatFilter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Longer than a keyboard's repeat delay (KDE's default is 600 ms), so a held key's
    // repeats fall inside it.
    static constexpr std::chrono::milliseconds kRepeatGap{1000};

    explicit ShortcutRepeatFilter(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Whether this press is a new one, to act on (false: the held key's repeat).
    bool newPress();
    // The key came up (or its binding went): the next press is a new one.
    void released();
    void setClock(Clock clock);

private:
    Clock clock_;
    bool down_ = false;
    std::chrono::steady_clock::time_point lastPress_;
};

}  // namespace talvo
