#include "hotkeys/CaptureKeyFilter.h"

#include "platform/MainQueue.h"

#include <QEvent>
#include <QKeyEvent>

#include <algorithm>

namespace talvo {

CaptureKeyFilter::CaptureKeyFilter(const bool& capturing, MainQueue& mainQueue)
    : capturing_(capturing), mainQueue_(mainQueue) {}

CaptureKeyFilter::~CaptureKeyFilter() {
    for (const Late& late : late_) late.expiry->cancel();
}

void CaptureKeyFilter::swallowLate(std::uint32_t nativeKeyCode) {
    auto expiry = mainQueue_.after(kLateSeconds, [this, nativeKeyCode] {
        const auto it =
            std::find_if(late_.begin(), late_.end(), [&](const Late& l) { return l.nativeKeyCode == nativeKeyCode; });
        if (it != late_.end()) late_.erase(it);
    });
    late_.push_back({nativeKeyCode, std::move(expiry)});
}

void CaptureKeyFilter::forget(std::vector<Late>::iterator it) {
    it->expiry->cancel();
    late_.erase(it);
}

bool CaptureKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
    bool swallow = capturing_;
    if (!swallow) {
        const auto code = static_cast<const QKeyEvent*>(event)->nativeScanCode();
        const auto it =
            std::find_if(late_.begin(), late_.end(), [&](const Late& l) { return l.nativeKeyCode == code; });
        if (it != late_.end()) {
            swallow = true;
            // The shortcut check comes first, then the press itself.
            if (type == QEvent::KeyPress) forget(it);
        }
    }
    if (!swallow) return QObject::eventFilter(watched, event);
    // Accepting the shortcut check keeps menu shortcuts from firing; then the press
    // itself comes and is dropped.
    event->accept();
    return true;
}

}  // namespace talvo
