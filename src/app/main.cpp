#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DesktopShortcuts.h"
#include "app/InstanceBus.h"
#include "app/SingleInstance.h"
#include "base/AppInfo.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "config/Config.h"
#include "platform/QuitSignals.h"
#include "platform/SecretStore.h"
#include "platform/linux/CanberraSoundPlayer.h"
#include "platform/linux/DesktopDelivery.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseOutputVolume.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/TrayStatusBar.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/XInput2KeyMonitor.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "ui/AppIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace talvo;

namespace {

QStringList arguments(int argc, char* argv[]) {
    QStringList list;
    for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// The interface language stored in config.json, for what is said before the settings
// object (which owns the language from then on) exists.
void useStoredLanguage(const Paths& paths) {
    QFile file(paths.config);
    if (file.open(QIODevice::ReadOnly)) setInterfaceLanguage(Config::fromBytes(file.readAll()).appLanguage);
}

}  // namespace

int main(int argc, char* argv[]) {
    const Paths paths = Paths::fromEnvironment();
    useStoredLanguage(paths);

    // Options are answered without a display and without Qt's windowing: talvo --toggle
    // on a keyboard shortcut must be quick.
    const CommandLine commandLine = CommandLine::parse(arguments(argc, argv));
    if (commandLine.action != CommandLine::Action::RunTray) {
        const QCoreApplication core(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runWithoutDisplay(commandLine, paths.dataFolder, out, err).value_or(0);
    }

    openAppLog(paths.log);
    if (const auto display = unreachableX11Display()) {
        const QString nl = display->isEmpty() ? QStringLiteral("DISPLAY is niet gezet")
                                              : QStringLiteral("beeldscherm %1 is niet te bereiken").arg(*display);
        const QString en = display->isEmpty() ? QStringLiteral("DISPLAY is not set")
                                              : QStringLiteral("display %1 cannot be reached").arg(*display);
        // The data folder is made for the log alone: this is where the user looks.
        QDir().mkpath(paths.dataFolder);
        appLog(QStringLiteral("Geen X11-beeldscherm (%1); Talvo stopt").arg(nl));
        appLogFlush();
        QTextStream(stderr) << t(QStringLiteral("talvo: Talvo heeft een X11-bureaublad nodig (%1)\n").arg(nl),
                                 QStringLiteral("talvo: Talvo needs an X11 desktop session (%1)\n").arg(en));
        return 1;
    }

    const bool windowsOnXcb = keepWindowsOnXcb();
    QApplication app(argc, argv);
    if (windowsOnXcb) qunsetenv("QT_QPA_PLATFORM");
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
    PulseOutputVolume outputVolume(mainQueue);
    TrayStatusBar statusBar;
    CanberraSoundPlayer soundPlayer;
    XdgAutostartLoginItem loginItem(QCoreApplication::applicationFilePath());
    DesktopUrlOpener urlOpener;
    // Keys Talvo types itself are announced here, so the key monitor does not act on them.
    SyntheticKeyLedger ownKeys;
    XInput2KeyMonitor keyMonitor(ownKeys);
    std::unique_ptr<WaylandClient> wayland;
    const DesktopCapabilities desktop = probeDesktop(&wayland);
    DesktopDelivery delivery(desktop, ownKeys, std::move(wayland));
    // On Wayland the X11 monitor hears only keys meant for X11 windows; the desktop's own
    // binding hears the rest.
    std::unique_ptr<ShortcutService> shortcuts = makeDesktopShortcuts(QCoreApplication::applicationFilePath());
    // Declared after the services it uses, so it goes before them.
    Application talvo(PlatformServices{mainQueue, statusBar, soundPlayer, loginItem, urlOpener, audioInput,
                                       outputVolume, keyMonitor, delivery.pasteboard(), delivery.keySynthesizer(),
                                       systemSecretStore(), shortcuts.get(), delivery.pasteConsent()},
                      paths);

    talvo.setDeliveryMechanism(delivery.description(), desktop.wayland);

    instance.listen([&talvo](InstanceCommand command) { talvo.perform(command); });
    InstanceBus bus([&talvo](InstanceCommand command) { talvo.perform(command); });
    bus.publish();
    installQuitSignalHandlers([] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &talvo, [&talvo] { talvo.terminate(); });
    QTimer::singleShot(0, &talvo, [&talvo] { talvo.start(); });

    const int status = QApplication::exec();
    appLogFlush();
    return status;
}
