#pragma once

#include "platform/KeyMonitor.h"

#include <QObject>

#include <functional>
#include <memory>

namespace talvo {

class HotkeyCapture;
class MainQueue;
class Settings;

// Every key event of the desktop comes here from the key monitor. It decides at once,
// from the hotkey held in memory, and acts after the current event through the main
// queue: the hotkey's press (and, outside the toggle mode, its release) goes to
// dictation, Escape cancels a recording, and while a capture runs every key goes to the
// capture. Main thread only.
class HotkeyRouter final : public QObject {
    Q_OBJECT
public:
    // recording: whether a recording runs now (Escape acts only then).
    HotkeyRouter(KeyMonitor& monitor, MainQueue& mainQueue, const Settings& settings, HotkeyCapture& capture,
                 std::function<bool()> recording, QObject* parent = nullptr);
    ~HotkeyRouter() override;

    // Installs the monitor (once).
    KeyMonitor::Availability start();

Q_SIGNALS:
    void hotkeyPressed();
    // Only where the hotkey mode acts on releases (hold, auto).
    void hotkeyReleased();
    void cancelPressed();

private:
    void route(const KeyEvent& event);
    void flagsChanged(const KeyEvent& event);
    void keyDown(const KeyEvent& event);
    void keyUp(const KeyEvent& event);
    bool releasesAct() const;
    void later(std::function<void(HotkeyRouter&)> fn);

    KeyMonitor& monitor_;
    MainQueue& mainQueue_;
    const Settings& settings_;
    HotkeyCapture& capture_;
    std::function<bool()> recording_;
    std::shared_ptr<HotkeyRouter*> self_ = std::make_shared<HotkeyRouter*>(this);
};

}  // namespace talvo
