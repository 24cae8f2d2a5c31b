#include "hotkeys/HotkeyRouter.h"

#include "config/Settings.h"
#include "hotkeys/HotkeyCapture.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/MainQueue.h"

namespace talvo {

HotkeyRouter::HotkeyRouter(KeyMonitor& monitor, MainQueue& mainQueue, const Settings& settings, HotkeyCapture& capture,
                           std::function<bool()> recording, QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      mainQueue_(mainQueue),
      settings_(settings),
      capture_(capture),
      recording_(std::move(recording)) {}

HotkeyRouter::~HotkeyRouter() = default;

KeyMonitor::Availability HotkeyRouter::start() {
    return monitor_.start([weak = std::weak_ptr<HotkeyRouter*>(self_)](const KeyEvent& event) {
        if (const auto self = weak.lock()) (*self)->route(event);
    });
}

void HotkeyRouter::later(std::function<void(HotkeyRouter&)> fn) {
    mainQueue_.post([weak = std::weak_ptr<HotkeyRouter*>(self_), fn = std::move(fn)] {
        if (const auto self = weak.lock()) fn(**self);
    });
}

void HotkeyRouter::route(const KeyEvent& event) {
    // A release is no key a capture takes, nor one that reaches our window as a press.
    if (event.type == KeyEvent::Type::KeyUp) return keyUp(event);
    if (capture_.isCapturing()) capture_.swallowLate(event.nativeKeyCode);
    if (event.type == KeyEvent::Type::FlagsChanged) {
        flagsChanged(event);
    } else {
        keyDown(event);
    }
}

bool HotkeyRouter::releasesAct() const { return settings_.config().hotkeyMode != QLatin1String("toggle"); }

void HotkeyRouter::flagsChanged(const KeyEvent& event) {
    if (capture_.isCapturing()) {
        later([event](HotkeyRouter& r) { r.capture_.modifierChanged(event); });
        return;
    }
    const HotkeyOption hk = currentHotkey(settings_.config());
    if (hk.flag == kFlagNone) return;
    if (event.keyCode != hk.keyCode) return;
    // Without the flag this is the key's release.
    if ((event.modifierFlags & hk.flag) != hk.flag) {
        if (releasesAct()) later([](HotkeyRouter& r) { Q_EMIT r.hotkeyReleased(); });
        return;
    }
    later([](HotkeyRouter& r) { Q_EMIT r.hotkeyPressed(); });
}

void HotkeyRouter::keyDown(const KeyEvent& event) {
    if (capture_.isCapturing()) {
        later([event](HotkeyRouter& r) { r.capture_.keyPressed(event); });
        return;
    }
    if (event.keyCode == KeyCode::Escape && recording_ && recording_()) {
        later([](HotkeyRouter& r) { Q_EMIT r.cancelPressed(); });
        return;
    }
    const HotkeyOption hk = currentHotkey(settings_.config());
    // Modifier hotkeys act only through their flags-changed event.
    if (hk.flag != kFlagNone) return;
    if (event.keyCode != hk.keyCode) return;
    if (event.isARepeat) return;
    later([](HotkeyRouter& r) { Q_EMIT r.hotkeyPressed(); });
}

void HotkeyRouter::keyUp(const KeyEvent& event) {
    if (capture_.isCapturing() || !releasesAct()) return;
    const HotkeyOption hk = currentHotkey(settings_.config());
    if (hk.flag != kFlagNone || event.keyCode != hk.keyCode) return;
    later([](HotkeyRouter& r) { Q_EMIT r.hotkeyReleased(); });
}

}  // namespace talvo
