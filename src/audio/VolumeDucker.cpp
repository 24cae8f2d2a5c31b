#include "audio/VolumeDucker.h"

#include "base/AppLog.h"
#include "platform/MainQueue.h"

#include <algorithm>

namespace talvo {

VolumeDucker::VolumeDucker(OutputVolume& output, MainQueue& mainQueue) : output_(output), mainQueue_(mainQueue) {}

VolumeDucker::~VolumeDucker() {
    if (fadeTimer_) fadeTimer_->cancel();
}

void VolumeDucker::write(DeviceId device, float value) { output_.write(device, std::clamp(value, 0.0f, 1.0f)); }

void VolumeDucker::duck(float target) {
    if (savedVolume_ || duckTarget_) return;
    duckTarget_ = target;
    if (duckReading_) return;
    duckReading_ = true;
    output_.read(std::nullopt, [this, alive = std::weak_ptr<bool>(alive_)](std::optional<OutputVolume::Reading> r) {
        if (alive.expired()) return;
        duckReading_ = false;
        if (!duckTarget_) return;  // called off meanwhile
        const float wanted = *duckTarget_;
        duckTarget_.reset();
        duckFrom(wanted, r);
    });
}

void VolumeDucker::duckFrom(float target, std::optional<OutputVolume::Reading> reading) {
    if (!reading) return;
    const DeviceId device = reading->device;
    const float current = reading->volume;

    // Ducking during a restore fade: the user is owed the volume that fade is heading
    // for, not the one it has reached so far.
    float keep = current;
    if (restoring_) {
        if (restoring_->device == device) {
            keep = restoring_->volume;
        } else if (keep > target) {
            // This fade takes the timer over; the other device gets its volume at once.
            write(restoring_->device, restoring_->volume);
            restoring_.reset();
            ++restoreReading_;
        }
    }
    if (!(keep > target)) return;

    restoring_.reset();
    ++restoreReading_;
    savedVolume_ = keep;
    savedDevice_ = device;
    fade(device, current, target);
}

void VolumeDucker::restore() {
    // Nothing was lowered yet: the reading, when it comes, is not acted on.
    duckTarget_.reset();
    if (!savedDevice_ || !savedVolume_) return;
    const DeviceId device = *savedDevice_;
    const float saved = *savedVolume_;
    savedDevice_.reset();
    savedVolume_.reset();

    // The duck fade stops where it is; the restore fades up from there once read.
    if (fadeTimer_) fadeTimer_->cancel();
    restoring_ = Restoring{device, saved};
    const std::uint64_t reading = ++restoreReading_;
    output_.read(device, [this, alive = std::weak_ptr<bool>(alive_), reading](std::optional<OutputVolume::Reading> r) {
        if (alive.expired() || reading != restoreReading_ || !restoring_) return;
        fade(restoring_->device, r ? r->volume : 0.0f, restoring_->volume);
    });
}

void VolumeDucker::restoreImmediately() {
    if (fadeTimer_) fadeTimer_->cancel();
    duckTarget_.reset();
    ++restoreReading_;
    bool wrote = false;
    if (savedDevice_ && savedVolume_) {
        const DeviceId device = *savedDevice_;
        const float saved = *savedVolume_;
        savedDevice_.reset();
        savedVolume_.reset();
        write(device, saved);
        wrote = true;
    } else if (restoring_) {
        // A restore fade cut short would leave the music at whatever it had reached.
        write(restoring_->device, restoring_->volume);
        wrote = true;
    }
    restoring_.reset();
    if (wrote && !output_.flush(kQuitWaitSeconds)) {
        appLog(QStringLiteral(
            "Volume bij het afsluiten niet teruggezet: de geluidsserver antwoordt niet of het apparaat is weg"));
    }
}

void VolumeDucker::fade(DeviceId device, float from, float to) {
    // One fade at a time: a new one takes over from the volume reached so far.
    if (fadeTimer_) fadeTimer_->cancel();
    fadeStep_ = 0;
    fadeTimer_ = mainQueue_.every(kFadeInterval, [this, device, from, to] {
        ++fadeStep_;
        const float value = from + (to - from) * (static_cast<float>(fadeStep_) / static_cast<float>(kFadeSteps));
        write(device, value);
        if (fadeStep_ >= kFadeSteps) {
            fadeTimer_->cancel();
            restoring_.reset();
        }
    });
}

}  // namespace talvo
