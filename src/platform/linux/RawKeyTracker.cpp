#include "platform/linux/RawKeyTracker.h"

#include "platform/linux/XKeyTranslation.h"

namespace talvo {

std::optional<KeyEvent> RawKeyTracker::handle(int device, unsigned xKeycode, bool press) {
    const auto key = std::make_pair(device, xKeycode);
    const bool wasDown = down_.contains(key);
    if (press) {
        down_.insert(key);
    } else {
        down_.erase(key);
    }

    KeyEvent event;
    event.keyCode = macKeyCode(xKeycode);
    event.nativeKeyCode = xKeycode;
    event.modifierFlags = flags();
    if (isModifierXKey(xKeycode)) {
        // A second press without release changes nothing.
        if (press && wasDown) return std::nullopt;
        event.type = KeyEvent::Type::FlagsChanged;
        return event;
    }
    if (!press) {
        // A release whose press came before we started says nothing about a hold.
        if (!wasDown) return std::nullopt;
        event.type = KeyEvent::Type::KeyUp;
        return event;
    }
    event.type = KeyEvent::Type::KeyDown;
    event.isARepeat = wasDown;
    return event;
}

ModifierFlags RawKeyTracker::flags() const {
    ModifierFlags result = kFlagNone;
    for (const auto& key : down_) result |= modifierFlagOfXKey(key.second);
    return result;
}

}  // namespace talvo
