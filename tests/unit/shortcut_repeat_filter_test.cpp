// A desktop shortcut's held key: its repeats do not act, a new press does.
#include "platform/ShortcutRepeatFilter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

TEST(ShortcutRepeatFilter, RepeatsOfAHeldKeyAreNotNewPresses) {
    struct Step {
        std::chrono::milliseconds at;
        bool release;  // otherwise a press
        bool acts;     // for a press: whether it is a new one
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a press, its release, the next press", {{0ms, false, true}, {100ms, true, false}, {300ms, false, true}}},
        {"held: the repeat delay, then the repeat rate",
         {{0ms, false, true},
          {600ms, false, false},
          {640ms, false, false},
          {5000ms, true, false},
          {5200ms, false, true}}},
        // Each repeat counts from the one before: a long hold stays one press.
        {"held for long", {{0ms, false, true}, {900ms, false, false}, {1800ms, false, false}, {2700ms, false, false}}},
        // An invoked shortcut has no release: the user's next press still acts.
        {"a release that never came", {{0ms, false, true}, {1000ms, false, true}, {2500ms, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::steady_clock::time_point now;
        ShortcutRepeatFilter filter([&now] { return now; });
        for (const Step& step : c.steps) {
            now = std::chrono::steady_clock::time_point(step.at);
            if (step.release) {
                filter.released();
            } else {
                EXPECT_EQ(filter.newPress(), step.acts) << "press at " << step.at.count() << " ms";
            }
        }
    }
}

}  // namespace
