#pragma once

#include "hotkeys/CaptureKeyFilter.h"
#include "platform/KeyMonitor.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace talvo {

class MainQueue;
class Settings;

// Choosing the hotkey: one of the built-in ones from the menu, or the next key the user
// presses (capture). Owns whether a capture runs; saves the choice in the settings.
// Main thread only.
class HotkeyCapture final : public QObject {
    Q_OBJECT
public:
    // Asks the typing-key question modally; returns 1000 + the index of the chosen button.
    using Alert = std::function<int(const QString& message, const QString& informative, const QStringList& buttons)>;

    // mayStart: whether a capture may begin now (dictation must be idle); it is asked at
    // every start and takes the dictation's attention when it answers yes.
    HotkeyCapture(Settings& settings, MainQueue& mainQueue, std::function<bool()> mayStart, QObject* parent = nullptr);
    ~HotkeyCapture() override;

    bool isCapturing() const { return capturing_; }
    // How the typing-key question is asked (a modal box; tests answer it themselves).
    void setAlert(Alert alert) { alert_ = std::move(alert); }
    // On Wayland: which keys the desktop can bind, told while the capture waits.
    void setDesktopHint(std::function<QString()> hint) { desktopHint_ = std::move(hint); }

    // A built-in hotkey, by id, or "custom" for the captured one.
    void choose(const QString& id);
    // Waits for the next key.
    void start();
    // The key monitor's events while capturing: a modifier change, a key press. The
    // press that ended a capture may still reach our own windows: it is swallowed there.
    void modifierChanged(const KeyEvent& event);
    void keyPressed(const KeyEvent& event);
    void swallowLate(std::uint32_t nativeKeyCode) { keyFilter_.swallowLate(nativeKeyCode); }

Q_SIGNALS:
    void capturingChanged(bool capturing);
    // A new status line.
    void status(const QString& line);
    // A message for the message panel, hidden after `seconds` (0: until noticeHidden()).
    void notice(const QString& text, double seconds);
    void noticeHidden();

private:
    void setCapturing(bool on);
    void save(std::uint16_t keyCode, const QString& label, bool isModifier);

    Settings& settings_;
    MainQueue& mainQueue_;
    std::function<bool()> mayStart_;
    Alert alert_;
    std::function<QString()> desktopHint_;
    bool capturing_ = false;
    CaptureKeyFilter keyFilter_;
    // Timers check it, so none reaches a capture that is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace talvo
