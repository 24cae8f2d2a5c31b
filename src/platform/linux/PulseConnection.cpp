#include "platform/linux/PulseConnection.h"

namespace talvo {
namespace {

void operationDone(pa_operation*, void* connection) { static_cast<PulseConnection*>(connection)->signal(); }

}  // namespace

PulseConnection::PulseConnection(const char* clientName) : mainloop_(pa_threaded_mainloop_new()) {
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

bool PulseConnection::waitUntil(const std::function<bool()>& done) {
    for (;;) {
        if (done()) return true;
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
        pa_threaded_mainloop_wait(mainloop_);
    }
}

bool PulseConnection::wait(pa_operation* op) {
    if (!op) return false;
    // Without this a cancelled operation would leave the waiter asleep.
    pa_operation_set_state_callback(op, &operationDone, this);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(mainloop_);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}

}  // namespace talvo
