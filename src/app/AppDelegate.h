#pragma once

#include "app/PlatformServices.h"
#include "app/TranscriptionEngines.h"
#include "audio/Recorder.h"
#include "audio/VolumeDucker.h"
#include "base/Error.h"
#include "base/Paths.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "engines/ApiSession.h"
#include "engines/ModelDownloader.h"
#include "platform/SecretStore.h"
#include "ui/WarningAlert.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QWidget;

namespace talvo {

class CaptureKeyFilter;
struct Config;
struct KeyEvent;
class MessageHUD;
class RecordingHUD;
class StatusItem;
class VolumeSlider;
class ClosureTarget;
class ModelOfferWindow;

// Owns all application state and every user-interface object. Main thread only.
class AppDelegate {
public:
    explicit AppDelegate(PlatformServices services, SecretStore& secrets = systemSecretStore());
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence, once the event loop runs.
    void applicationDidFinishLaunching();
    // Runs on quit and on SIGTERM/SIGINT before the process ends.
    void applicationWillTerminate();

    // A named alert sound ("Pop", "Tink", "Basso") at a linear volume.
    void playSound(const QString& name, float volume);

    // The status item's image by state ("mic", "waveform", "hourglass", "keyboard").
    void setIcon(const QString& name);
    // Replaces the status item's menu with one built from the current state.
    void buildMenu();
    // The menu's own actions.
    void pickLanguage(const QVariant& code);
    void toggleDuck();
    void toggleLogin();
    // Feeds the recorder's levels to the recording HUD (start-up) and reads its state.
    void connectLevelMeter();
    bool recorderIsRecording() const;
    // Where the desktop has no status area the menu cannot be reached: say so, once.
    void reportMissingTray();
    // Another start of Talvo asked this one to show itself.
    void reportAlreadyRunning();
    // Dictation: start or stop (hotkey and menu), Escape, and the microphone changing
    // under a recording.
    void toggle();
    void menuToggle();
    void startRecording();
    void cancelRecording();
    void audioDeviceChanged();
    // "Basso", and the message after a warning sign in the status line.
    void flashError(const QString& message);

    // From the stopped recording to text.
    void finishRecording();
    void handleLocal(const TextResult& result);
    void handleCloud(const TextResult& result, double duration, const Config& cfg);
    void crossCheck(const QString& cloudText, const Config& cfg);
    void runLocal(const Config& cfg);
    void offerMissingModel(const Config& cfg);
    void watchdogFired(std::int64_t token);

    // Callbacks that may outlive the delegate hold this and do nothing once it is gone.
    std::weak_ptr<AppDelegate*> weakSelf() const { return self_; }

    // Every key event of the desktop arrives in handleFlags / handleKeyDown, which decide
    // at once and post what they do (start-up installs the monitor).
    void installKeyMonitor();
    void handleFlags(const KeyEvent& event);
    void handleKeyDown(const KeyEvent& event);
    // Capture of a key of the user's choice as the hotkey.
    void captureModifier(const KeyEvent& event);
    void finishCapture(const KeyEvent& event);
    void saveCustomHotkey(std::uint16_t keyCode, const QString& label, bool isModifier);
    // Asks the typing-key question modally; returns 1000 + the index of the chosen
    // button. Tests answer it themselves.
    std::function<int(const QString& message, const QString& informative, const QStringList& buttons)> runAlert =
        runWarningAlert;
    // Keeps key presses from our own windows while capturing.
    std::unique_ptr<CaptureKeyFilter> captureKeyFilter;

    // Menu actions of the capture, Settings and About features.
    void pasteAgain();
    // The end of a transcription: drops empty texts and echoes of the vocabulary, then
    // pastes the text into the focused application.
    void deliver(const QString& text, const QString& engine);
    // Puts text on the clipboard and, where keys can be typed, presses the paste shortcut.
    void paste(const QString& text);

    // Offers the offline model; completion(true) once it is in place, false when the user
    // declines or cancels. Called at most once per offer.
    void offerModelDownload(std::function<void(bool)> completion);
    // How a dictation that needs the model asks for it: the offer window, unless a test
    // answers instead.
    std::function<void(std::function<void(bool)>)> offerModel = [this](std::function<void(bool)> done) {
        offerModelDownload(std::move(done));
    };
    // The offer window shown now, if any.
    QPointer<ModelOfferWindow> modelWindow;
    void pickHotkey(const QString& id);
    void startCapture();
    void openSettings();
    void openFeedback();
    void openAbout();

    // The Settings window: a new window around the kept controls, and its actions.
    std::unique_ptr<QWidget> buildSettingsWindow();
    void providerChanged();
    void modelChanged();
    void sliderChanged();
    void openKeyPage();
    void saveSettings();
    void closeSettings();
    // The About window's other button.
    void openWebsite();

    PlatformServices services;
    Paths paths = Paths::fromEnvironment();
    Keychain keychain;
    Settings settings;
    ApiSession apiSession;
    TranscriptionEngines engines = TranscriptionEngines::real(paths, apiSession);
    ModelDownloader downloader{services.mainQueue, paths};

    std::unique_ptr<StatusItem> statusItem;
    Recorder recorder;
    std::unique_ptr<RecordingHUD> hud;
    std::unique_ptr<MessageHUD> msgHud;
    VolumeDucker ducker;
    bool busy = false;
    std::int64_t busyToken = 0;
    bool capturing = false;
    QString statusLine;
    QString lastText;

    // The status item's current menu; replaced whole by buildMenu().
    QPointer<QMenu> menu;

    // The last Settings window built, and its controls: made at the first opening and
    // moved into each new window, which owns them from then on.
    std::unique_ptr<QWidget> settingsWindow;
    QPointer<QLineEdit> apiField;
    QPointer<QComboBox> modelPopup;
    QPointer<QComboBox> enginePopup;
    QPointer<QPlainTextEdit> vocabView;
    QPointer<QCheckBox> duckCheck;
    QPointer<VolumeSlider> duckSlider;
    QPointer<QLabel> duckPct;
    QPointer<QComboBox> langPopup;
    QPointer<QComboBox> providerPopup;
    QPointer<QLabel> costLabel;
    // The last About window built.
    std::unique_ptr<QWidget> aboutWindow;

private:
    // The button targets of the current offer: the buttons do not keep them alive.
    std::vector<std::shared_ptr<ClosureTarget>> modelTargets;

    std::shared_ptr<AppDelegate*> self_ = std::make_shared<AppDelegate*>(this);
};

}  // namespace talvo
