#include "app/AppDelegate.h"
#include "base/Language.h"
#include "platform/StatusItem.h"
#include "ui/MessageHUD.h"

namespace talvo {

void AppDelegate::reportAlreadyRunning() {
    // The second start ends at once; this is all the user sees of it.
    const QString text =
        services.statusBar.isAvailable()
            ? t(QStringLiteral("Talvo draait al: het menu zit onder het icoon in het systeemvak."),
                QStringLiteral("Talvo is already running: its menu is under the icon in the system tray."))
            : t(QStringLiteral("Talvo draait al. Zonder systeemvak is het menu niet te zien; de sneltoets werkt wel."),
                QStringLiteral("Talvo is already running. Without a system tray its menu cannot be shown; the "
                               "hotkey still works."));
    msgHud->show(text, 5.0);
}

}  // namespace talvo
