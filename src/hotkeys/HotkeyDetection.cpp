// Hotkey detection: every key event of the desktop comes here from the key monitor. The
// handlers decide at once and act later, through the main queue.
#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "hotkeys/CaptureKeyFilter.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/KeyMonitor.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>

namespace talvo {
namespace {

// Runs fn on the main queue after the current event, if the delegate is still there.
template <typename Fn>
void postToDelegate(AppDelegate& delegate, Fn fn) {
    delegate.services.mainQueue.post([weak = delegate.weakSelf(), fn = std::move(fn)] {
        if (const auto self = weak.lock()) fn(**self);
    });
}

}  // namespace

void AppDelegate::installKeyMonitor() {
    captureKeyFilter = std::make_unique<CaptureKeyFilter>(capturing, services.mainQueue);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(captureKeyFilter.get());

    const auto availability = services.keyMonitor.start([weak = weakSelf()](const KeyEvent& event) {
        const auto self = weak.lock();
        if (!self) return;
        AppDelegate& d = **self;
        if (d.capturing) d.captureKeyFilter->swallowLate(event.nativeKeyCode);
        if (event.type == KeyEvent::Type::FlagsChanged) {
            d.handleFlags(event);
        } else {
            d.handleKeyDown(event);
        }
    });

    switch (availability) {
        case KeyMonitor::Availability::Running: return;
        case KeyMonitor::Availability::NoXInput2:
            statusLine =
                t(QStringLiteral("⚠️ Sneltoets werkt niet: de X-server heeft geen XInput2 - gebruik het menu"),
                  QStringLiteral("⚠️ Hotkey unavailable: the X server has no XInput2 - use the menu"));
            appLog(QStringLiteral("X-server zonder XInput2: sneltoets en Esc werken niet, het menu wel"));
            break;
        case KeyMonitor::Availability::NoDisplay:
            statusLine = t(QStringLiteral("⚠️ Sneltoets werkt niet: geen X-server gevonden - gebruik het menu"),
                           QStringLiteral("⚠️ Hotkey unavailable: no X server found - use the menu"));
            appLog(QStringLiteral("Geen X-server voor de toetsen: sneltoets en Esc werken niet, het menu wel"));
            break;
    }
    buildMenu();
}

void AppDelegate::handleFlags(const KeyEvent& event) {
    if (capturing) {
        postToDelegate(*this, [event](AppDelegate& d) { d.captureModifier(event); });
        return;
    }
    const HotkeyOption hk = currentHotkey(settings.config());
    if (hk.flag == kFlagNone) return;
    if (event.keyCode != hk.keyCode) return;
    // Without the flag this is the key's release; releases never act.
    if ((event.modifierFlags & hk.flag) != hk.flag) return;
    postToDelegate(*this, [](AppDelegate& d) { d.toggle(); });
}

void AppDelegate::handleKeyDown(const KeyEvent& event) {
    if (capturing) {
        postToDelegate(*this, [event](AppDelegate& d) { d.finishCapture(event); });
        return;
    }
    if (event.keyCode == KeyCode::Escape && recorderIsRecording()) {
        postToDelegate(*this, [](AppDelegate& d) { d.cancelRecording(); });
        return;
    }
    const HotkeyOption hk = currentHotkey(settings.config());
    // Modifier hotkeys act only through their flags-changed event.
    if (hk.flag != kFlagNone) return;
    if (event.keyCode != hk.keyCode) return;
    if (event.isARepeat) return;
    postToDelegate(*this, [](AppDelegate& d) { d.toggle(); });
}

}  // namespace talvo
