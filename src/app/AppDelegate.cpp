#include "app/AppDelegate.h"

#include "base/Language.h"
#include "config/Config.h"
#include "engines/ModelDownloader.h"
#include "hotkeys/CaptureKeyFilter.h"
#include "platform/AudioInput.h"
#include "platform/SoundPlayer.h"
#include "platform/StatusItem.h"
#include "ui/MessageHUD.h"
#include "ui/ModelOfferWindow.h"
#include "ui/RecordingHUD.h"

#include <sys/stat.h>

#include <QDir>
#include <QMenu>
#include <QWidget>

namespace talvo {

AppDelegate::AppDelegate(PlatformServices s, SecretStore& secrets)
    : services(s),
      keychain(secrets),
      settings(paths.config, keychain),
      recorder(s.audioInput, s.mainQueue),
      hud(std::make_unique<RecordingHUD>()),
      msgHud(std::make_unique<MessageHUD>(s.mainQueue)),
      ducker(s.outputVolume, s.mainQueue) {}

AppDelegate::~AppDelegate() {
    delete menu.data();
    delete modelWindow.data();
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1. The data folder holds recordings of the user's voice: only the user may enter.
    QDir().mkpath(paths.dataFolder);
    ::chmod(QFile::encodeName(paths.dataFolder).constData(), 0700);

    // 2–4. The file must exist and the key must be in the secret store before the first
    // load, and the language must be known before the first text is made.
    settings.load();

    // 5.
    statusLine = t(QStringLiteral("Klaar - druk op de sneltoets om te dicteren"),
                   QStringLiteral("Ready - press the hotkey to dictate"));

    // 6.
    statusItem = services.statusBar.makeStatusItem();
    statusItem->setAutosaveName(QStringLiteral("Talvo"));

    // 7.
    setIcon(QStringLiteral("mic"));
    buildMenu();
    if (!services.statusBar.isAvailable()) reportMissingTray();

    // 8.
    connectLevelMeter();

    // 9–10. Nothing to ask for here: the desktop grants the microphone to any program
    // (a refusal still shows as a failing recorder start), and whether keys can be typed
    // into other applications is checked at each paste.

    // 11. Every key of the desktop: the hotkey, Escape and capture.
    installKeyMonitor();

    // 12.
    services.audioInput.setDeviceChangeHandler([weak = weakSelf()] {
        if (const auto self = weak.lock()) (*self)->audioDeviceChanged();
    });
}

void AppDelegate::applicationWillTerminate() {
    // Music ducked by a recording in progress gets its volume back before the end.
    ducker.restoreImmediately();
    // A download must not report to a main queue that is about to go away.
    if (downloader.isRunning()) downloader.cancel();
}

void AppDelegate::playSound(const QString& name, float volume) { services.soundPlayer.play(name, volume); }

}  // namespace talvo
