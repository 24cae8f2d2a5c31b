#include "app/Application.h"
#include "app/SingleInstance.h"
#include "base/AppInfo.h"
#include "base/AppLog.h"
#include "base/Paths.h"
#include "platform/QuitSignals.h"
#include "platform/SecretStore.h"
#include "platform/linux/CanberraSoundPlayer.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"
#include "platform/linux/QtClipboardPasteboard.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/TrayStatusBar.h"
#include "platform/linux/XInput2KeyMonitor.h"
#include "platform/linux/XTestKeySynthesizer.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "ui/AppIcon.h"

#include <QApplication>
#include <QTimer>

using namespace talvo;

int main(int argc, char* argv[]) {
    const Paths paths = Paths::fromEnvironment();
    openAppLog(paths.log);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvo"));
    QApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
    QApplication::setDesktopFileName(QStringLiteral(TALVO_BUNDLE_ID));
    QApplication::setWindowIcon(appIcon());
    // A tray utility: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Started again (the applications menu, autostart): the running one shows itself.
    SingleInstance instance(paths.dataFolder);
    if (!instance.acquire()) {
        appLog(instance.knock() ? QStringLiteral("Talvo draait al; deze tweede start stopt")
                                : QStringLiteral("Talvo draait al maar antwoordt niet; deze tweede start stopt"));
        appLogFlush();
        return 0;
    }

    QtMainQueue mainQueue;
    PulseAudioInput audioInput(mainQueue);
    PulseOutputVolume outputVolume;
    TrayStatusBar statusBar;
    CanberraSoundPlayer soundPlayer;
    XdgAutostartLoginItem loginItem(QCoreApplication::applicationFilePath());
    DesktopUrlOpener urlOpener;
    // Keys Talvo types itself are announced here, so the key monitor does not act on them.
    SyntheticKeyLedger ownKeys;
    XInput2KeyMonitor keyMonitor(ownKeys);
    QtClipboardPasteboard pasteboard;
    XTestKeySynthesizer keySynthesizer(ownKeys);
    // Declared after the services it uses, so it goes before them.
    Application talvo(PlatformServices{mainQueue, statusBar, soundPlayer, loginItem, urlOpener, audioInput,
                                       outputVolume, keyMonitor, pasteboard, keySynthesizer, systemSecretStore()},
                      paths);

    instance.listen([&talvo] { talvo.showAlreadyRunning(); });
    installQuitSignalHandlers([] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &talvo, [&talvo] { talvo.terminate(); });
    QTimer::singleShot(0, &talvo, [&talvo] { talvo.start(); });

    const int status = QApplication::exec();
    appLogFlush();
    return status;
}
