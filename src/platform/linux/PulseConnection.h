#pragma once

#include <pulse/pulseaudio.h>

#include <functional>

namespace talvo {

// A connection to the PulseAudio server (or pipewire-pulse) with its own event thread.
// Everything that touches the context or its streams holds the lock; callbacks run on
// the event thread with the lock held. No wait lasts longer than the deadline: a server
// that stops answering (hung, or stopped) fails the call instead of holding the caller.
class PulseConnection {
public:
    // A healthy server answers in milliseconds.
    static constexpr double kDeadlineSeconds = 1.0;

    explicit PulseConnection(const char* clientName, double deadlineSeconds = kDeadlineSeconds);
    // Disconnects and joins the event thread. Never call with the lock held.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to the server named by the environment, never spawning one. Without the
    // lock; false when no server answers.
    bool connect();

    // With the lock held: whether the context is still connected.
    bool ready() const;
    pa_context* context() const { return context_; }
    // The event loop's interface, for timers of one's own (made and freed with the lock held).
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop_); }

    // With the lock held: waits until `op` has finished (or the connection died) and
    // releases it. False for a null operation.
    bool wait(pa_operation* op);
    // With the lock held: wakes whoever waits in wait() or waitUntil().
    void signal();
    // With the lock held: waits for a signal until `done` holds or the connection died.
    bool waitUntil(const std::function<bool()>& done);
    // With the lock held: whether a wait ran out of time; the server is then taken for
    // hung and the connection for useless.
    bool timedOut() const { return timedOut_; }
    // With the lock held: whether another caller can use it: connected, and no wait on it
    // ever ran out of time or was cancelled.
    bool reusable() const { return ready() && !timedOut_ && !cancelled_; }
    // With the lock held: ends every wait now and after, as failed; for a caller that no
    // longer wants what a waiting thread is fetching.
    void cancel();

    // Called on the event thread (lock held) when the context fails or terminates.
    std::function<void()> onLost;

    class Lock {
    public:
        explicit Lock(PulseConnection& c) : loop_(c.mainloop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    static void contextState(pa_context* context, void* self);
    // With the lock held: sleeps until signalled; false once the wait begun at `start`
    // has passed the deadline.
    bool sleep(pa_usec_t start);
    static void deadlinePassed(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
    pa_usec_t deadline_;
    bool timedOut_ = false;
    bool cancelled_ = false;
};

}  // namespace talvo
