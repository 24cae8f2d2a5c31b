#include "platform/linux/CanberraSoundPlayer.h"

#include "base/AppInfo.h"

#include <canberra.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace talvo {

// Owned jointly by the player and its thread, which is never joined: the thread ends by
// itself once the player is gone and the call under way has returned.
struct CanberraSoundPlayer::Worker {
    struct Sound {
        std::string event, decibels, name;
    };
    // Sounds are cues for the moment: behind a hung server they are dropped, not saved up.
    static constexpr std::size_t kMaxWaiting = 2;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Sound> waiting;
    bool stopping = false;

    void run() {
        ca_context* context = nullptr;
        if (ca_context_create(&context) != CA_SUCCESS) context = nullptr;
        if (context) {
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Talvo", CA_PROP_APPLICATION_ID,
                                    kBundleIdentifier, nullptr);
        }
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (stopping) break;
            const Sound sound = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            // Asynchronous once connected: the call returns while the sound plays; a
            // missing sound server or theme only means no sound. The sound server keeps
            // the decoded sound after its first play ("volatile" keeps nothing with this
            // libcanberra), so later plays decode nothing here: each decode of the theme's
            // file is some hundreds of kB of allocations.
            if (context) {
                ca_context_play(context, 0, CA_PROP_EVENT_ID, sound.event.c_str(), CA_PROP_CANBERRA_VOLUME,
                                sound.decibels.c_str(), CA_PROP_MEDIA_ROLE, "event", CA_PROP_EVENT_DESCRIPTION,
                                sound.name.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
            }
            lock.lock();
        }
        lock.unlock();
        if (context) ca_context_destroy(context);
    }
};

CanberraSoundPlayer::CanberraSoundPlayer() : worker_(std::make_shared<Worker>()) {
    std::thread([worker = worker_] { worker->run(); }).detach();
}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_one();
}

std::optional<QString> CanberraSoundPlayer::eventFor(const QString& name) {
    if (name == QLatin1String("Pop")) return QStringLiteral("message-new-instant");
    if (name == QLatin1String("Tink")) return QStringLiteral("bell");
    if (name == QLatin1String("Basso")) return QStringLiteral("dialog-error");
    return std::nullopt;
}

std::optional<QString> CanberraSoundPlayer::decibels(float volume) {
    if (!(volume > 0.0f)) return std::nullopt;
    const double db = 20.0 * std::log10(std::min(1.0, static_cast<double>(volume)));
    return QString::number(db, 'f', 2);
}

void CanberraSoundPlayer::play(const QString& name, float volume) {
    const auto event = eventFor(name);
    const auto db = decibels(volume);
    if (!event || !db) return;
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->waiting.size() >= Worker::kMaxWaiting) return;
        worker_->waiting.push_back({event->toStdString(), db->toStdString(), name.toStdString()});
    }
    worker_->wake.notify_one();
}

}  // namespace talvo
