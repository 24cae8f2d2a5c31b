#include "app/Application.h"

#include "base/AppInfo.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "engines/ApiSession.h"
#include "hotkeys/HotkeyOption.h"
#include "platform/AudioInput.h"
#include "platform/LoginItem.h"
#include "platform/PasteConsent.h"
#include "platform/Pasteboard.h"
#include "platform/ShortcutRepeatFilter.h"
#include "platform/StatusItem.h"
#include "platform/UrlOpener.h"
#include "ui/AboutWindow.h"
#include "ui/DesktopShortcutConsent.h"
#include "ui/FixedWindow.h"
#include "ui/HistoryWindow.h"
#include "ui/SettingsDialog.h"
#include "ui/TrayMenu.h"
#include "ui/WarningAlert.h"
#include "ui/WebAddress.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>

#include <chrono>
#include <utility>

namespace talvo {

namespace {
// Long enough to read the notice of a removed model twice.
constexpr double kRemovedModelMessageSeconds = 12;
}  // namespace

Application::Application(PlatformServices services, Paths paths, std::optional<TranscriptionEngines> engines)
    : services_(services),
      paths_(std::move(paths)),
      keychain_(services.secretStore, &services.mainQueue),
      settings_(paths_.config, keychain_),
      downloader_(services.mainQueue, paths_),
      messages_(services.mainQueue),
      modelOffer_(
          downloader_, [this] { return settings_.config().modelURL; },
          [this] { return settings_.config().localModel; }),
      history_(paths_.historyFolder),
      capture_(settings_, services.mainQueue, [this] { return dictation_->beginCapture(); }),
      router_(services.keyMonitor, services.mainQueue, settings_, capture_,
              [this] { return dictation_->cancellable(); }) {
    if (!engines) {
        apiSession_ = std::make_unique<ApiSession>();
        engines = TranscriptionEngines::real(*apiSession_, paths_);
    }
    dictation_ = std::make_unique<Dictation>(services, settings_, std::move(*engines), paths_);
    wire();
}

Application::~Application() = default;

void Application::wire() {
    Dictation& d = *dictation_;
    // The recording panel shows while a recording runs and while it is transcribed,
    // where the settings put it; a new position counts from the next show.
    connect(&d, &Dictation::changed, this, [this] {
        const QString& where = settings_.config().panelPosition;
        const auto position =
            where == QLatin1String("top") ? RecordingHUD::Position::Top : RecordingHUD::Position::Bottom;
        const RecordingHUD::Showing shown = recordingHud_.showing();
        const bool hidden = where == QLatin1String("hidden");
        if (!hidden && dictation_->isRecording()) {
            if (shown != RecordingHUD::Showing::Recording) recordingHud_.show(position);
        } else if (!hidden && dictation_->state() == DictationState::Transcribing) {
            if (shown != RecordingHUD::Showing::Transcribing) recordingHud_.showTranscribing(position);
        } else if (shown != RecordingHUD::Showing::Nothing) {
            recordingHud_.hide();
        }
    });
    connect(&d, &Dictation::level, this, [this](float value) { recordingHud_.push(value); });
    connect(&d, &Dictation::notice, this, &Application::showNotice);
    connect(&d, &Dictation::finished, this, &Application::keep);
    d.setModelOffer([this](std::function<void(bool)> done) { modelOffer_.offer(std::move(done)); });
    connect(&d, &Dictation::offerWaiting, this, [this] {
        if (ModelOfferWindow* window = modelOffer_.window()) presentWindow(*window);
    });

    capture_.setAlert(runWarningAlert);
    connect(&capture_, &HotkeyCapture::capturingChanged, this, [this](bool capturing) {
        if (!capturing) dictation_->endCapture();
    });
    connect(&capture_, &HotkeyCapture::status, &d, &Dictation::showStatus);
    connect(&capture_, &HotkeyCapture::notice, this, &Application::showNotice);
    connect(&capture_, &HotkeyCapture::noticeHidden, this, [this] { messages_.hide(); });

    connect(&settings_, &Settings::notSaved, &d, [this](const QString& reason) {
        dictation_->flashError(
            t(QStringLiteral("Instellingen niet bewaard: "), QStringLiteral("Settings not saved: ")) + reason);
    });

    // The X11 monitor and the desktop's binding may both hear one press: it acts once.
    connect(&router_, &HotkeyRouter::hotkeyPressed, &d, [this] {
        if (onePress_.admit(OnePressOneAction::Source::KeyMonitor)) dictation_->hotkeyPressed();
    });
    connect(&router_, &HotkeyRouter::hotkeyReleased, &d, &Dictation::hotkeyReleased);
    connect(&router_, &HotkeyRouter::cancelPressed, &d, &Dictation::cancel);
}

void Application::showNotice(const QString& text, double seconds) {
    messages_.show(text, seconds > 0 ? std::optional<double>(seconds) : std::nullopt);
}

void Application::start() {
    // The data folder holds recordings of the user's voice: only the user may enter.
    QDir().mkpath(paths_.dataFolder);
    ::chmod(QFile::encodeName(paths_.dataFolder).constData(), 0700);
    if (logDeliveryMechanism_) appLog(QStringLiteral("Tekst afleveren: ") + deliveryMechanism_);

    // The file and the language, before the first text; the secret store answers later.
    settings_.load();
    dictation_->showStatus(readyStatusLine());
    // Every key of the desktop (the hotkey, Escape and capture), before anything else that
    // may take time, so an early press is not lost.
    reportKeyMonitor(router_.start());
    connect(&history_, &History::writeFailed, this, [this](const QString& reason) { reportHistory(reason); });
    history_.load();
    // A model the last run had not yet got onto the disk whole when the computer stopped.
    downloader_.onModelRemoved = [this](const QString& fileName) {
        showNotice(t(QStringLiteral("Het offline model %1 was niet volledig bewaard toen de computer stopte en is "
                                    "verwijderd. Bij de volgende offline dictering wordt het opnieuw aangeboden.")
                         .arg(fileName),
                     QStringLiteral("The offline model %1 was not completely saved when the computer stopped and has "
                                    "been removed. It will be offered again at the next offline dictation.")
                         .arg(fileName)),
                   kRemovedModelMessageSeconds);
    };
    downloader_.checkUnsynced();

    statusItem_ = services_.statusBar.makeStatusItem();
    statusItem_->setAutosaveName(QStringLiteral("Talvo"));
    tray_ = std::make_unique<TrayMenu>(*statusItem_, *dictation_, settings_, services_.loginItem);
    Dictation& d = *dictation_;
    connect(tray_.get(), &TrayMenu::toggleRequested, &d, &Dictation::toggle);
    connect(tray_.get(), &TrayMenu::pasteAgainRequested, &d, &Dictation::pasteAgain);
    connect(tray_.get(), &TrayMenu::transcribeAgainRequested, &d, &Dictation::transcribeLastRecording);
    connect(tray_.get(), &TrayMenu::historyRequested, this, &Application::openHistory);
    connect(tray_.get(), &TrayMenu::languagePicked, this, &Application::pickLanguage);
    connect(tray_.get(), &TrayMenu::hotkeyPicked, &capture_, &HotkeyCapture::choose);
    connect(tray_.get(), &TrayMenu::captureRequested, &capture_, &HotkeyCapture::start);
    connect(tray_.get(), &TrayMenu::hotkeyModePicked, this,
            [this](const QString& mode) { settings_.update(QStringLiteral("hotkey_mode"), mode); });
    connect(tray_.get(), &TrayMenu::duckToggled, this, &Application::toggleDuck);
    connect(tray_.get(), &TrayMenu::settingsRequested, this, &Application::openSettings);
    connect(tray_.get(), &TrayMenu::loginToggled, this, &Application::toggleLogin);
    connect(tray_.get(), &TrayMenu::feedbackRequested, this,
            [this] { openWebAddress(services_.urlOpener, QString::fromUtf8(kFeedbackURL)); });
    connect(tray_.get(), &TrayMenu::aboutRequested, this, &Application::openAbout);
    connect(tray_.get(), &TrayMenu::quitRequested, qApp, &QCoreApplication::quit);
    if (!services_.statusBar.isAvailable()) reportMissingTray();

    // Nothing to ask for here: the desktop grants the microphone to any program (a
    // refusal still shows as a failing recorder start), and whether keys can be typed
    // into other applications is checked at each paste.

    // On Wayland the desktop's own binding as well, for keys pressed in Wayland windows.
    if (ShortcutService* shortcuts = services_.shortcutService) {
        // Where the desktop reports the key coming up, a hold mode gets the press and the
        // release; otherwise (and in the toggle mode) the service's toggle acts: one of the
        // two, so one press does one thing.
        const auto holds = [this, shortcuts] {
            const QString& mode = settings_.config().hotkeyMode;
            return shortcuts->reportsRelease() && (mode == QLatin1String("hold") || mode == QLatin1String("auto"));
        };
        connect(shortcuts, &ShortcutService::toggled, &d, [this, holds] {
            if (!holds() && onePress_.admit(OnePressOneAction::Source::DesktopShortcut)) dictation_->toggle();
        });
        connect(shortcuts, &ShortcutService::pressed, &d, [this, holds] {
            desktopKeyHeld_ = holds() && onePress_.admit(OnePressOneAction::Source::DesktopShortcut);
            if (desktopKeyHeld_) dictation_->hotkeyPressed();
        });
        connect(shortcuts, &ShortcutService::released, &d, [this] {
            if (!std::exchange(desktopKeyHeld_, false)) return;
            dictation_->hotkeyReleased();
        });
        connect(tray_.get(), &TrayMenu::hotkeyBindingRequested, this, &Application::askDesktopShortcutConsent);
        connect(&settings_, &Settings::changed, this, &Application::bindDesktopShortcut);
        connect(shortcuts, &ShortcutService::bindingChanged, this, &Application::showDesktopBinding);
        capture_.setDesktopHint([shortcuts] { return shortcuts->keysHint(); });
        bindDesktopShortcut();
    }

    // Consent for the keystroke can be given ahead of the first paste, from the menu.
    if (PasteConsent* consent = services_.pasteConsent) {
        const auto show = [tray = QPointer<TrayMenu>(tray_.get()), consent] {
            if (!tray) return;
            const PasteConsent::State state = consent->consent();
            tray->setAllowPasting(state != PasteConsent::State::Granted, state != PasteConsent::State::Asking);
        };
        consent->setConsentChangeHandler(show);
        connect(tray_.get(), &TrayMenu::allowPastingRequested, this, [consent] { consent->askConsent(); });
        show();
    }

    services_.audioInput.setDeviceChangeHandler([dictation = QPointer<Dictation>(dictation_.get())] {
        if (dictation) dictation->audioDeviceChanged();
    });
}

void Application::terminate() {
    dictation_->restoreVolume();
    // A download must not report to a main queue that is about to go away.
    if (downloader_.isRunning()) downloader_.cancel();
}

void Application::reportKeyMonitor(KeyMonitor::Availability availability) {
    switch (availability) {
        case KeyMonitor::Availability::Running: return;
        case KeyMonitor::Availability::NoXInput2:
            appLog(QStringLiteral("X-server zonder XInput2: sneltoets en Esc werken niet, het menu wel"));
            dictation_->showStatus(
                t(QStringLiteral("⚠️ Sneltoets werkt niet: de X-server heeft geen XInput2 - gebruik het menu"),
                  QStringLiteral("⚠️ Hotkey unavailable: the X server has no XInput2 - use the menu")));
            return;
        case KeyMonitor::Availability::NoDisplay:
            appLog(QStringLiteral("Geen X-server voor de toetsen: sneltoets en Esc werken niet, het menu wel"));
            dictation_->showStatus(
                t(QStringLiteral("⚠️ Sneltoets werkt niet: geen X-server gevonden - gebruik het menu"),
                  QStringLiteral("⚠️ Hotkey unavailable: no X server found - use the menu")));
            return;
    }
}

void Application::reportMissingTray() {
    // The item is made anyway and docks by itself once a tray host turns up; the hotkey
    // needs no menu. Until then the user has to know why nothing shows.
    if (toldMissingTray_) return;
    toldMissingTray_ = true;
    appLog(QStringLiteral("Geen systeemvak gevonden: het menu is niet te zien tot er een systeemvak is"));
    messages_.show(t(QStringLiteral("Geen systeemvak: het menu van Talvo is niet te zien. De sneltoets werkt wel."),
                     QStringLiteral("No system tray: Talvo's menu cannot be shown. The hotkey still works.")),
                   8.0);
}

void Application::showAlreadyRunning() {
    // The second start ends at once; this is all the user sees of it.
    const QString text =
        services_.statusBar.isAvailable()
            ? t(QStringLiteral("Talvo draait al: het menu zit onder het icoon in het systeemvak."),
                QStringLiteral("Talvo is already running: its menu is under the icon in the system tray."))
            : t(QStringLiteral("Talvo draait al. Zonder systeemvak is het menu niet te zien; de sneltoets werkt wel."),
                QStringLiteral("Talvo is already running. Without a system tray its menu cannot be shown; the "
                               "hotkey still works."));
    messages_.show(text, 5.0);
}

void Application::perform(InstanceCommand command) {
    switch (command) {
        case InstanceCommand::Show: showAlreadyRunning(); break;
        // A desktop's keybinding runs talvo --toggle: the same press may reach the X11
        // monitor too. GNOME's keybindings (and a compositor's bindsym) run it again for
        // each repeat of a held key, with no release to tell: a toggle within a repeat's
        // gap of the one before (repeat or not) is that repeat.
        case InstanceCommand::Toggle: {
            const bool repeat = toggleRepeats_ && toggleRepeats_->isActive();
            if (toggleRepeats_) toggleRepeats_->cancel();
            toggleRepeats_ = services_.mainQueue.after(
                std::chrono::duration<double>(ShortcutRepeatFilter::kRepeatGap).count(), [] {});
            if (!repeat && onePress_.admit(OnePressOneAction::Source::DesktopShortcut)) dictation_->toggle();
            break;
        }
        case InstanceCommand::Cancel: dictation_->cancel(); break;
        case InstanceCommand::PasteAgain: dictation_->pasteAgain(); break;
        case InstanceCommand::Start:
            if (dictation_->state() == DictationState::Idle) dictation_->toggle();
            break;
        case InstanceCommand::Stop:
            if (dictation_->isRecording()) dictation_->toggle();
            break;
    }
}

void Application::bindDesktopShortcut() {
    const Config& cfg = settings_.config();
    const HotkeyOption hotkey = currentHotkey(cfg);
    const ShortcutKey key{hotkey.keyCode, hotkey.flag, hotkey.label()};
    const bool allowed = cfg.desktopShortcutAllowed.value_or(false);
    // Also after a change of the interface language.
    tray_->setHotkeyHint(services_.shortcutService->keysHint());
    if (desktopKey_ == key && desktopAllowed_ == allowed) return;
    desktopKey_ = key;
    desktopAllowed_ = allowed;
    showDesktopBinding(services_.shortcutService->bind(key, allowed));
}

void Application::showDesktopBinding(const ShortcutBinding& binding) {
    desktopBinding_ = binding;
    appLog(QStringLiteral("Sneltoets van het bureaublad: ") + desktopBinding_.text);
    const bool needsUser = desktopBinding_.state == ShortcutBinding::State::NeedsUser;
    tray_->setHotkeyBinding(desktopBinding_.text, needsUser && !desktopBinding_.change.isEmpty());
    tray_->setHotkeyHint(services_.shortcutService->keysHint());
    // Asked once; after "Not now" the menu item asks again.
    if (needsUser && !settings_.config().desktopShortcutAllowed) askDesktopShortcutConsent();
}

void Application::askDesktopShortcutConsent() {
    if (consentQuestion_ || desktopBinding_.state != ShortcutBinding::State::NeedsUser ||
        desktopBinding_.change.isEmpty())
        return;
    consentQuestion_ = talvo::askDesktopShortcutConsent(desktopBinding_.change, [this](bool agreed) {
        // The change of the setting binds (or keeps it unbound) through Settings::changed.
        settings_.update(QStringLiteral("desktop_shortcut_allowed"), agreed);
    });
}

void Application::pickLanguage(const QString& code) {
    settings_.update(QStringLiteral("app_language"), code);
    dictation_->showStatus(readyStatusLine());
    appLog(QStringLiteral("Taal gewijzigd naar ") + code);
}

void Application::toggleDuck() { settings_.update(QStringLiteral("duck_enabled"), !settings_.config().duckEnabled); }

void Application::toggleLogin() {
    LoginItem& item = services_.loginItem;
    const auto error = item.isEnabled() ? item.unregisterItem() : item.registerItem();
    if (error) {
        dictation_->flashError(t(QStringLiteral("Login-item: "), QStringLiteral("Login item: ")) +
                               error->localizedDescription);
    }
    // In every case, so the check mark shows the new state.
    tray_->update();
}

void Application::openSettings() {
    if (!settingsDialog_) {
        settingsDialog_ = std::make_unique<SettingsDialog>(
            services_.urlOpener, [this](const QString& provider, std::function<void(std::optional<QString>)> answer) {
                settings_.storedApiKey(provider, std::move(answer));
            });
        connect(settingsDialog_.get(), &SettingsDialog::saveRequested, this, &Application::saveSettings);
    }
    settingsDialog_->present(settings_.config());
    // The microphones come in later: the sound system may be slow to answer, or not at all.
    services_.audioInput.listSources(
        [dialog = QPointer<SettingsDialog>(settingsDialog_.get())](const std::vector<AudioSource>& sources) {
            if (dialog) dialog->setMicrophones(sources);
        });
}

void Application::saveSettings() {
    settings_.save(settingsDialog_->edit(), [this](Settings::SaveResult result) { settingsSaved(result); });
}

void Application::settingsSaved(Settings::SaveResult result) {
    switch (result) {
        case Settings::SaveResult::NotWritten:
            // Said by notSaved(); the window stays open with everything in it.
            return;
        case Settings::SaveResult::KeyRefused:
            // The window stays open with the key still in its field, so it can be saved again.
            appLog(QStringLiteral("API-sleutel niet bewaard: sleutelring weigerde"));
            dictation_->flashError(t(QStringLiteral("API-sleutel niet bewaard - is je sleutelring ontgrendeld?"),
                                     QStringLiteral("API key not saved - is your keyring unlocked?")));
            return;
        case Settings::SaveResult::KeyPending:
            // The rest is saved; the window stays until the keyring says how the key fared.
            appLog(QStringLiteral("Sleutelring antwoordt niet: API-sleutel nog niet bewaard"));
            dictation_->showStatus(
                t(QStringLiteral("Instellingen bewaard - sleutelring antwoordt niet, API-sleutel wacht…"),
                  QStringLiteral("Settings saved - keyring not answering, API key waiting…")));
            return;
        case Settings::SaveResult::Saved: break;
    }
    settingsDialog_->hide();
    dictation_->showStatus(t(QStringLiteral("Instellingen bewaard"), QStringLiteral("Settings saved")));
    appLog(QStringLiteral("Instellingen bewaard via venster"));
}

void Application::openAbout() {
    // Built anew each time, in the language of the moment.
    if (aboutWindow_) aboutWindow_->hide();
    aboutWindow_ = std::make_unique<AboutWindow>(services_.urlOpener, deliveryMechanism_);
    presentWindow(*aboutWindow_);
}

void Application::keep(const FinishedDictation& finished) {
    history_.add(finished.wav, finished.entry, settings_.config().historySize);
}

void Application::reportHistory(const std::optional<QString>& error) {
    if (!error) return;
    appLog(*error);
    dictation_->flashError(*error);
}

void Application::transcribeFromHistory(const QString& id) {
    if (dictation_->state() != DictationState::Idle) return;
    dictation_->transcribeRecording(history_.wavPath(id));
}

void Application::openHistory() {
    if (!historyWindow_) {
        historyWindow_ = std::make_unique<HistoryWindow>(history_, *dictation_);
        HistoryWindow* w = historyWindow_.get();
        connect(w, &HistoryWindow::copyRequested, this, [this](const QString& text) {
            services_.pasteboard.setString(text);
            dictation_->showStatus(
                t(QStringLiteral("Gekopieerd naar klembord"), QStringLiteral("Copied to clipboard")));
        });
        connect(w, &HistoryWindow::pasteRequested, this, [this](const QString& text) {
            // The paste is for the program the user was in, not for this window.
            historyWindow_->hide();
            dictation_->pasteText(text);
        });
        connect(w, &HistoryWindow::transcribeRequested, this, &Application::transcribeFromHistory);
        connect(w, &HistoryWindow::deleteRequested, this,
                [this](const QString& id) { reportHistory(history_.remove(id)); });
        connect(w, &HistoryWindow::deleteAllRequested, this, [this] { reportHistory(history_.removeAll()); });
    }
    historyWindow_->present();
}

}  // namespace talvo
