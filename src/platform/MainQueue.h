#pragma once

#include <functional>
#include <memory>

namespace talvo {

// A scheduled piece of work on the main queue that can be called off before it runs.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// The main thread's run loop: all application state lives there. Components post their
// results here instead of touching Qt directly, so tests can drive time themselves.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs fn on the main thread soon, in posting order. Callable from any thread.
    virtual void post(std::function<void()> fn) = 0;

    // Runs fn once on the main thread after the delay. Main thread only.
    virtual std::shared_ptr<TimerHandle> after(double seconds, std::function<void()> fn) = 0;

    // Runs fn on the main thread every interval until cancelled. Main thread only.
    virtual std::shared_ptr<TimerHandle> every(double seconds, std::function<void()> fn) = 0;
};

}  // namespace talvo
