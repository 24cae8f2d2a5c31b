#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "ui/MessageHUD.h"

namespace talvo {

void AppDelegate::reportMissingTray() {
    // The item is made anyway and docks by itself once a tray host turns up; the hotkey
    // needs no menu. Until then the user has to know why nothing shows.
    static bool told = false;
    if (told) return;
    told = true;
    appLog(QStringLiteral("Geen systeemvak gevonden: het menu is niet te zien tot er een systeemvak is"));
    msgHud->show(t(QStringLiteral("Geen systeemvak: het menu van Talvo is niet te zien. De sneltoets werkt wel."),
                   QStringLiteral("No system tray: Talvo's menu cannot be shown. The hotkey still works.")),
                 8.0);
}

}  // namespace talvo
