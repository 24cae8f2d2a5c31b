#include "platform/linux/PulseOutputVolume.h"

#include "base/AppLog.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace talvo {
namespace {

constexpr auto kRetryInterval = std::chrono::seconds(1);
constexpr auto kRetryFor = std::chrono::minutes(2);

struct Lookup {
    bool found = false;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
    std::string defaultSink;
};

void takeSink(pa_context*, const pa_sink_info* info, int eol, void* lookup) {
    if (eol != 0 || !info) return;
    auto* l = static_cast<Lookup*>(lookup);
    l->found = true;
    l->index = info->index;
    l->volume = info->volume;
}

void takeServer(pa_context*, const pa_server_info* info, void* lookup) {
    if (info && info->default_sink_name) static_cast<Lookup*>(lookup)->defaultSink = info->default_sink_name;
}

void takeSuccess(pa_context*, int success, void* ok) { *static_cast<bool*>(ok) = success != 0; }

}  // namespace

PulseOutputVolume::PulseOutputVolume(MainQueue& mainQueue, double deadlineSeconds)
    : mainQueue_(mainQueue), deadlineSeconds_(deadlineSeconds), thread_([this] { run(); }) {}

PulseOutputVolume::~PulseOutputVolume() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (current_) {
            PulseConnection::Lock pulse(*current_);
            current_->cancel();
        }
    }
    wake_.notify_all();
    settled_.notify_all();
    thread_.join();
}

void PulseOutputVolume::read(std::optional<DeviceId> device, ReadHandler done) {
    {
        std::lock_guard lock(mutex_);
        reads_.push_back(Read{device, std::move(done)});
    }
    wake_.notify_one();
}

void PulseOutputVolume::write(DeviceId device, float value) {
    {
        std::lock_guard lock(mutex_);
        write_ = Write{device, value};
        retryAt_.reset();  // a new value is tried at once
    }
    wake_.notify_one();
}

bool PulseOutputVolume::flush(double seconds) {
    std::unique_lock lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, seconds)));
    const bool settled = settled_.wait_until(lock, deadline, [this] { return stopping_ || (!write_ && !writing_); });
    return settled && !stopping_ && lastWriteDone_;
}

void PulseOutputVolume::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto due = [this] {
            return stopping_ || !reads_.empty() || (write_ && (!retryAt_ || Clock::now() >= *retryAt_));
        };
        if (retryAt_) {
            wake_.wait_until(lock, *retryAt_, due);
        } else {
            wake_.wait(lock, due);
        }
        if (stopping_) break;
        hung_ = false;
        carryOutWrite(lock);
        if (stopping_) break;
        answerReads(lock);
    }
    lock.unlock();
    dropConnection();
}

void PulseOutputVolume::carryOutWrite(std::unique_lock<std::mutex>& lock) {
    if (!write_ || (retryAt_ && Clock::now() < *retryAt_)) return;
    const Write write = *write_;
    write_.reset();
    retryAt_.reset();
    writing_ = true;
    lock.unlock();
    const Outcome outcome = store(write);
    lock.lock();
    writing_ = false;
    lastWriteDone_ = outcome == Outcome::Done;
    if (outcome != Outcome::Unanswered) {
        // Taken, or refused by a server that answered (the sink is gone): nothing to try again.
        failingSince_.reset();
    } else if (!write_) {
        // Nothing newer to send: this one is still owed.
        const auto now = Clock::now();
        if (!failingSince_) failingSince_ = now;
        if (now - *failingSince_ < kRetryFor) {
            write_ = write;
            retryAt_ = now + kRetryInterval;
        } else {
            failingSince_.reset();
            appLog(QStringLiteral("Geluidsserver nam het volume niet aan; opgegeven na twee minuten"));
        }
    }
    settled_.notify_all();
}

void PulseOutputVolume::answerReads(std::unique_lock<std::mutex>& lock) {
    if (reads_.empty()) return;
    std::vector<Read> reads = std::exchange(reads_, {});
    lock.unlock();
    for (Read& r : reads) {
        // A server that just ran out of time is not asked again in the same pass.
        std::optional<Reading> reading;
        if (!hung_) reading = fetch(r.device);
        mainQueue_.post([done = std::move(r.done), reading] { done(reading); });
    }
    lock.lock();
}

void PulseOutputVolume::dropConnection() {
    {
        std::lock_guard lock(mutex_);
        current_ = nullptr;
    }
    connection_.reset();
}

PulseConnection* PulseOutputVolume::connection() {
    if (connection_) {
        PulseConnection::Lock lock(*connection_);
        // A server that let a call run out of time gets a fresh try.
        if (connection_->reusable()) return connection_.get();
    }
    dropConnection();
    auto fresh = std::make_unique<PulseConnection>("Talvo", deadlineSeconds_);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return nullptr;
        current_ = fresh.get();
    }
    connection_ = std::move(fresh);
    if (connection_->connect()) return connection_.get();
    {
        PulseConnection::Lock lock(*connection_);
        hung_ = connection_->timedOut();
    }
    dropConnection();
    return nullptr;
}

std::optional<OutputVolume::Reading> PulseOutputVolume::fetch(std::optional<DeviceId> device) {
    PulseConnection* c = connection();
    if (!c) return std::nullopt;
    PulseConnection::Lock lock(*c);
    Lookup lookup;
    bool answered = false;
    if (device) {
        answered = c->wait(pa_context_get_sink_info_by_index(c->context(), *device, &takeSink, &lookup));
    } else {
        answered =
            c->wait(pa_context_get_server_info(c->context(), &takeServer, &lookup)) && !lookup.defaultSink.empty() &&
            c->wait(pa_context_get_sink_info_by_name(c->context(), lookup.defaultSink.c_str(), &takeSink, &lookup));
    }
    hung_ = c->timedOut();
    if (!answered || !lookup.found || lookup.volume.channels == 0) return std::nullopt;
    return Reading{lookup.index,
                   static_cast<float>(static_cast<double>(pa_cvolume_avg(&lookup.volume)) / PA_VOLUME_NORM)};
}

PulseOutputVolume::Outcome PulseOutputVolume::store(const Write& write) {
    PulseConnection* c = connection();
    if (!c) return Outcome::Unanswered;
    PulseConnection::Lock lock(*c);
    // The sink's own channels, each set to the one value.
    Lookup lookup;
    bool answered = c->wait(pa_context_get_sink_info_by_index(c->context(), write.device, &takeSink, &lookup));
    bool accepted = false;
    if (answered && lookup.found && lookup.volume.channels > 0) {
        pa_cvolume volume = lookup.volume;
        const double scaled = std::clamp(static_cast<double>(write.value), 0.0, 1.0) * PA_VOLUME_NORM;
        pa_cvolume_set(&volume, volume.channels, static_cast<pa_volume_t>(std::lround(scaled)));
        answered =
            c->wait(pa_context_set_sink_volume_by_index(c->context(), write.device, &volume, &takeSuccess, &accepted));
    }
    hung_ = c->timedOut();
    if (!answered) return Outcome::Unanswered;
    return accepted ? Outcome::Done : Outcome::Refused;
}

}  // namespace talvo
