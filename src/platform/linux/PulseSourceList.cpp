#include "platform/linux/PulseSourceList.h"

#include "platform/MainQueue.h"
#include "platform/linux/PulseConnection.h"

#include <mutex>
#include <thread>

namespace talvo {

// What a listing thread reports through: the main queue while the list exists, nothing
// once it is gone. Answers posted before then check `alive` on the main thread.
struct PulseSourceList::Outlet {
    std::mutex lock;
    MainQueue* queue = nullptr;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

namespace {

void takeSource(pa_context*, const pa_source_info* info, int eol, void* sources) {
    if (eol != 0 || !info) return;
    // A monitor only repeats what an output plays.
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    auto* list = static_cast<std::vector<AudioSource>*>(sources);
    list->push_back(AudioSource{info->name ? info->name : "", info->description ? info->description : ""});
}

std::vector<AudioSource> askServer() {
    PulseConnection connection("Talvo");
    std::vector<AudioSource> sources;
    if (!connection.connect()) return sources;
    PulseConnection::Lock lock(connection);
    if (!connection.wait(pa_context_get_source_info_list(connection.context(), &takeSource, &sources))) return {};
    return sources;
}

}  // namespace

PulseSourceList::PulseSourceList(MainQueue& mainQueue) : outlet_(std::make_shared<Outlet>()) {
    outlet_->queue = &mainQueue;
}

PulseSourceList::~PulseSourceList() {
    std::lock_guard guard(outlet_->lock);
    outlet_->queue = nullptr;
    outlet_->alive.reset();
}

void PulseSourceList::list(std::function<void(std::vector<AudioSource>)> done) {
    std::thread([outlet = outlet_, done = std::move(done)]() mutable {
        std::vector<AudioSource> sources = askServer();
        std::lock_guard guard(outlet->lock);
        if (!outlet->queue) return;
        outlet->queue->post(
            [alive = std::weak_ptr<int>(outlet->alive), done = std::move(done), sources = std::move(sources)] {
                if (alive.lock()) done(sources);
            });
    }).detach();
}

}  // namespace talvo
