#include "base/SerialQueue.h"

namespace talvo {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return work_.empty() && !running_; });
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty()) return;  // stopping with nothing left to do
        auto work = std::move(work_.front());
        work_.pop_front();
        running_ = true;
        lock.unlock();
        try {
            work();
        } catch (...) {
            // A failing job must not take the queue down with it.
        }
        lock.lock();
        running_ = false;
        if (work_.empty()) idle_.notify_all();
    }
}

}  // namespace talvo
