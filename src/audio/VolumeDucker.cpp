#include "audio/VolumeDucker.h"

#include "platform/MainQueue.h"

#include <algorithm>

namespace talvo {

VolumeDucker::VolumeDucker(OutputVolume& output, MainQueue& mainQueue) : output_(output), mainQueue_(mainQueue) {}

VolumeDucker::~VolumeDucker() {
    if (fadeTimer_) fadeTimer_->cancel();
}

void VolumeDucker::write(DeviceId device, float value) { output_.setVolume(device, std::clamp(value, 0.0f, 1.0f)); }

void VolumeDucker::duck(float target) {
    if (savedVolume_) return;
    const auto device = output_.defaultDevice();
    if (!device || !output_.hasVolume(*device)) return;
    const auto current = output_.volume(*device);
    if (!current) return;

    // Ducking during a restore fade: the user is owed the volume that fade is heading
    // for, not the one it has reached so far.
    float keep = *current;
    if (restoring_) {
        if (restoring_->device == *device) {
            keep = restoring_->volume;
        } else if (keep > target) {
            // This fade takes the timer over; the other device gets its volume at once.
            write(restoring_->device, restoring_->volume);
            restoring_.reset();
        }
    }
    if (!(keep > target)) return;

    restoring_.reset();
    savedVolume_ = keep;
    savedDevice_ = *device;
    fade(*device, *current, target);
}

void VolumeDucker::restore() {
    if (!savedDevice_ || !savedVolume_) return;
    const DeviceId device = *savedDevice_;
    const float saved = *savedVolume_;
    savedDevice_.reset();
    savedVolume_.reset();

    float current = 0.0f;
    if (output_.hasVolume(device)) current = output_.volume(device).value_or(0.0f);
    fade(device, current, saved);
    restoring_ = Restoring{device, saved};
}

void VolumeDucker::restoreImmediately() {
    if (fadeTimer_) fadeTimer_->cancel();
    if (savedDevice_ && savedVolume_) {
        const DeviceId device = *savedDevice_;
        const float saved = *savedVolume_;
        savedDevice_.reset();
        savedVolume_.reset();
        write(device, saved);
    } else if (restoring_) {
        // A restore fade cut short would leave the music at whatever it had reached.
        write(restoring_->device, restoring_->volume);
    }
    restoring_.reset();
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
