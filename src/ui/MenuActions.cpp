// The menu's own actions: language, music ducking, start at login.
#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Config.h"
#include "platform/LoginItem.h"

namespace talvo {

void AppDelegate::pickLanguage(const QVariant& code) {
    if (code.typeId() != QMetaType::QString) return;
    const QString lang = code.toString();
    settings.update(QStringLiteral("app_language"), lang);
    statusLine = t(QStringLiteral("Klaar - druk op de sneltoets om te dicteren"),
                   QStringLiteral("Ready - press the hotkey to dictate"));
    appLog(QStringLiteral("Taal gewijzigd naar ") + lang);
    buildMenu();
}

void AppDelegate::toggleDuck() {
    settings.update(QStringLiteral("duck_enabled"), !settings.config().duckEnabled);
    buildMenu();
}

void AppDelegate::toggleLogin() {
    LoginItem& item = services.loginItem;
    const auto error = item.isEnabled() ? item.unregisterItem() : item.registerItem();
    if (error) {
        playSound(QStringLiteral("Basso"), 0.5f);
        statusLine = QStringLiteral("⚠️ ") + t(QStringLiteral("Login-item: "), QStringLiteral("Login item: ")) +
                     error->localizedDescription;
    }
    // In every case, so the check mark shows the new state.
    buildMenu();
}

}  // namespace talvo
