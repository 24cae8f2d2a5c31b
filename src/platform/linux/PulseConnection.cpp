#include "platform/linux/PulseConnection.h"

namespace talvo {
namespace {

void operationDone(pa_operation*, void* connection) { static_cast<PulseConnection*>(connection)->signal(); }

}  // namespace

PulseConnection::PulseConnection(const char* clientName, double deadlineSeconds)
    : mainloop_(pa_threaded_mainloop_new()), deadline_(static_cast<pa_usec_t>(deadlineSeconds * 1e6)) {
    if (!mainloop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName);
    if (context_) pa_context_set_state_callback(context_, &PulseConnection::contextState, this);
}

PulseConnection::~PulseConnection() {
    if (!mainloop_) return;
    if (started_) pa_threaded_mainloop_lock(mainloop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (started_) {
        pa_threaded_mainloop_unlock(mainloop_);
        pa_threaded_mainloop_stop(mainloop_);
    }
    pa_threaded_mainloop_free(mainloop_);
}

void PulseConnection::contextState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && connection->onLost) connection->onLost();
    connection->signal();
}

bool PulseConnection::connect() {
    if (!mainloop_ || !context_) return false;
    // A test, or a user without a server, must never get a daemon spawned behind its back.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(mainloop_) < 0) return false;
    started_ = true;
    Lock lock(*this);
    return waitUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
}

bool PulseConnection::ready() const {
    return context_ && started_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::signal() { pa_threaded_mainloop_signal(mainloop_, 0); }

void PulseConnection::deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<PulseConnection*>(self)->signal();
}

void PulseConnection::cancel() {
    cancelled_ = true;
    signal();
}

bool PulseConnection::sleep(pa_usec_t start) {
    if (timedOut_ || cancelled_) return false;
    const pa_usec_t now = pa_rtclock_now();
    if (now - start >= deadline_) {
        timedOut_ = true;
        return false;
    }
    // A timer on the event thread wakes us at the deadline if the server does not.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    struct timeval at {};
    pa_timeval_add(pa_gettimeofday(&at), start + deadline_ - now);
    pa_time_event* timer = api->time_new(api, &at, &PulseConnection::deadlinePassed, this);
    pa_threaded_mainloop_wait(mainloop_);
    if (timer) api->time_free(timer);
    return true;
}

bool PulseConnection::waitUntil(const std::function<bool()>& done) {
    const pa_usec_t start = pa_rtclock_now();
    for (;;) {
        if (done()) return true;
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
        if (!sleep(start)) return false;
    }
}

bool PulseConnection::wait(pa_operation* op) {
    if (!op) return false;
    // Without this a cancelled operation would leave the waiter asleep.
    pa_operation_set_state_callback(op, &operationDone, this);
    const pa_usec_t start = pa_rtclock_now();
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!sleep(start)) {
            pa_operation_cancel(op);
            break;
        }
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}

}  // namespace talvo
