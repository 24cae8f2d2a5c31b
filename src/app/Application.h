#pragma once

#include "app/InstanceCommand.h"
#include "base/Paths.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "dictation/History.h"
#include "dictation/TranscriptionEngines.h"
#include "engines/ModelDownloader.h"
#include "hotkeys/HotkeyCapture.h"
#include "hotkeys/HotkeyRouter.h"
#include "hotkeys/OnePressOneAction.h"
#include "platform/MainQueue.h"
#include "platform/PlatformServices.h"
#include "platform/ShortcutService.h"
#include "ui/MessageHUD.h"
#include "ui/ModelOffer.h"
#include "ui/RecordingHUD.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace talvo {

class AboutWindow;
class HistoryWindow;
class ApiSession;
class SettingsDialog;
class StatusItem;
class TrayMenu;

// The composition root: builds the parts of Talvo, wires them to each other and runs
// start-up and termination. Main thread only.
class Application final : public QObject {
    Q_OBJECT
public:
    // Without engines of its own (tests bring theirs) it uses the real ones.
    Application(PlatformServices services, Paths paths, std::optional<TranscriptionEngines> engines = std::nullopt);
    ~Application() override;

    // The start-up sequence, once the event loop runs.
    void start();
    // On quit and on SIGTERM/SIGINT, before the process ends.
    void terminate();
    // Another start of Talvo asked this one to show itself.
    void showAlreadyRunning();
    // Another start of Talvo (talvo --toggle and the like) asked this one to act.
    void perform(InstanceCommand command);

    // How text reaches other programs (clipboard and keystroke mechanisms), shown in the
    // About window's details and, with logAtStart, logged at start(): under Wayland, where
    // it depends on the desktop. An X11 start stays as quiet as before. Before start().
    void setDeliveryMechanism(const QString& description, bool logAtStart) {
        deliveryMechanism_ = description;
        logDeliveryMechanism_ = logAtStart;
    }

    // The parts, for tests.
    Settings& settings() { return settings_; }
    Dictation& dictation() { return *dictation_; }
    HotkeyCapture& hotkeyCapture() { return capture_; }
    TrayMenu* trayMenu() const { return tray_.get(); }
    MessageHUD& messages() { return messages_; }
    RecordingHUD& recordingHud() { return recordingHud_; }
    ModelOffer& modelOffer() { return modelOffer_; }
    SettingsDialog* settingsDialog() const { return settingsDialog_.get(); }
    AboutWindow* aboutWindow() const { return aboutWindow_.get(); }
    History& history() { return history_; }
    HistoryWindow* historyWindow() const { return historyWindow_.get(); }
    void openHistory();

private:
    void wire();
    void reportKeyMonitor(KeyMonitor::Availability availability);
    void reportMissingTray();
    void pickLanguage(const QString& code);
    void toggleDuck();
    void toggleLogin();
    void openSettings();
    void saveSettings();
    void settingsSaved(Settings::SaveResult result);
    void openAbout();
    void showNotice(const QString& text, double seconds);
    void keep(const FinishedDictation& finished);
    void transcribeFromHistory(const QString& id);
    void reportHistory(const std::optional<QString>& error);
    void bindDesktopShortcut();
    void showDesktopBinding(const ShortcutBinding& binding);
    void askDesktopShortcutConsent();

    PlatformServices services_;
    Paths paths_;
    QString deliveryMechanism_;
    bool logDeliveryMechanism_ = false;
    Keychain keychain_;
    Settings settings_;
    std::unique_ptr<ApiSession> apiSession_;
    ModelDownloader downloader_;
    MessageHUD messages_;
    RecordingHUD recordingHud_;
    ModelOffer modelOffer_;
    std::unique_ptr<Dictation> dictation_;
    History history_;
    HotkeyCapture capture_;
    HotkeyRouter router_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<TrayMenu> tray_;
    std::unique_ptr<SettingsDialog> settingsDialog_;
    std::unique_ptr<AboutWindow> aboutWindow_;
    std::unique_ptr<HistoryWindow> historyWindow_;
    bool toldMissingTray_ = false;
    // The X11 monitor and the desktop's binding may both hear one press.
    OnePressOneAction onePress_;
    // The desktop's binding reported a press that went to the hold mode.
    bool desktopKeyHeld_ = false;
    // Runs while a `talvo --toggle` may still be a held key's repeat.
    std::shared_ptr<TimerHandle> toggleRepeats_;
    std::optional<ShortcutKey> desktopKey_;
    bool desktopAllowed_ = false;
    ShortcutBinding desktopBinding_;
    QPointer<QObject> consentQuestion_;
};

}  // namespace talvo
