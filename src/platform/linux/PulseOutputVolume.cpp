#include "platform/linux/PulseOutputVolume.h"

#include "platform/linux/PulseConnection.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace talvo {

struct PulseOutputVolume::SinkInfo {
    std::uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
};

namespace {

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

PulseOutputVolume::PulseOutputVolume(double deadlineSeconds) : deadlineSeconds_(deadlineSeconds) {}
PulseOutputVolume::~PulseOutputVolume() = default;

PulseConnection* PulseOutputVolume::connection() {
    if (connection_) {
        PulseConnection::Lock lock(*connection_);
        // A server that let a call run out of time gets a fresh try.
        if (connection_->ready() && !connection_->timedOut()) return connection_.get();
    }
    connection_.reset();
    auto fresh = std::make_unique<PulseConnection>("Talvo", deadlineSeconds_);
    if (!fresh->connect()) return nullptr;
    connection_ = std::move(fresh);
    return connection_.get();
}

std::optional<OutputVolume::DeviceId> PulseOutputVolume::defaultDevice() {
    PulseConnection* c = connection();
    if (!c) return std::nullopt;
    PulseConnection::Lock lock(*c);
    Lookup lookup;
    if (!c->wait(pa_context_get_server_info(c->context(), &takeServer, &lookup)) || lookup.defaultSink.empty()) {
        return std::nullopt;
    }
    if (!c->wait(pa_context_get_sink_info_by_name(c->context(), lookup.defaultSink.c_str(), &takeSink, &lookup)) ||
        !lookup.found) {
        return std::nullopt;
    }
    return lookup.index;
}

std::optional<PulseOutputVolume::SinkInfo> PulseOutputVolume::sink(DeviceId device) {
    PulseConnection* c = connection();
    if (!c) return std::nullopt;
    PulseConnection::Lock lock(*c);
    Lookup lookup;
    if (!c->wait(pa_context_get_sink_info_by_index(c->context(), device, &takeSink, &lookup)) || !lookup.found) {
        return std::nullopt;
    }
    return SinkInfo{lookup.index, lookup.volume};
}

bool PulseOutputVolume::hasVolume(DeviceId device) {
    const auto info = sink(device);
    return info && info->volume.channels > 0;
}

std::optional<float> PulseOutputVolume::volume(DeviceId device) {
    const auto info = sink(device);
    if (!info || info->volume.channels == 0) return std::nullopt;
    return static_cast<float>(static_cast<double>(pa_cvolume_avg(&info->volume)) / PA_VOLUME_NORM);
}

bool PulseOutputVolume::setVolume(DeviceId device, float value) {
    const auto info = sink(device);
    if (!info || info->volume.channels == 0) return false;
    PulseConnection* c = connection();
    if (!c) return false;
    pa_cvolume volume = info->volume;
    const double scaled = std::clamp(static_cast<double>(value), 0.0, 1.0) * PA_VOLUME_NORM;
    pa_cvolume_set(&volume, volume.channels, static_cast<pa_volume_t>(std::lround(scaled)));
    PulseConnection::Lock lock(*c);
    bool ok = false;
    return c->wait(pa_context_set_sink_volume_by_index(c->context(), device, &volume, &takeSuccess, &ok)) && ok;
}

}  // namespace talvo
