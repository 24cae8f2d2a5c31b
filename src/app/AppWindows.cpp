// The delegate's side of the Settings, About and model offer windows: it makes them, and
// stores what Settings hands over.
#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/ProcessValues.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "engines/ModelDownloader.h"
#include "ui/AboutWindow.h"
#include "ui/FixedWindow.h"
#include "ui/ModelOffer.h"
#include "ui/SettingsDialog.h"
#include "ui/WebAddress.h"

namespace talvo {

void AppDelegate::openSettings() {
    if (!settingsWindow) {
        settingsWindow = std::make_unique<SettingsDialog>(services.urlOpener, [](const QString& provider) {
            return Keychain::get(provider + QStringLiteral("_api_key"));
        });
        QObject::connect(settingsWindow.get(), &SettingsDialog::saveRequested, settingsWindow.get(),
                         [this] { saveSettings(); });
    }
    settingsWindow->present(Config::load(Config::KeyLookup::WithoutKey));
}

void AppDelegate::saveSettings() {
    const SettingsEdit edit = settingsWindow->edit();
    Config::update(QStringLiteral("app_language"), edit.appLanguage);
    gLang = edit.appLanguage;
    Config::update(QStringLiteral("provider"), edit.provider);

    // An empty key removes the stored one.
    const QString account = edit.provider + QStringLiteral("_api_key");
    Keychain::set(edit.apiKey, account);
    // The old key is gone by now: a store that refused the new one must not pass for a save.
    const bool keyStored = edit.apiKey.isEmpty() || Keychain::get(account) == edit.apiKey;

    Config::update(
        edit.provider == QStringLiteral("groq") ? QStringLiteral("groq_model") : QStringLiteral("openai_model"),
        edit.model);
    Config::update(QStringLiteral("engine"), edit.engine);
    Config::update(QStringLiteral("vocabulary"), edit.vocabulary);
    Config::update(QStringLiteral("duck_enabled"), edit.duckEnabled);
    Config::update(QStringLiteral("duck_volume"), edit.duckVolume);

    if (!keyStored) {
        // The window stays open with the key still in its field, so it can be saved again.
        appLog(QStringLiteral("API-sleutel niet bewaard: sleutelring weigerde"));
        flashError(t(QStringLiteral("API-sleutel niet bewaard - is je sleutelring ontgrendeld?"),
                     QStringLiteral("API key not saved - is your keyring unlocked?")));
        return;
    }

    settingsWindow->hide();

    statusLine = t(QStringLiteral("Instellingen bewaard"), QStringLiteral("Settings saved"));
    appLog(QStringLiteral("Instellingen bewaard via venster"));
    buildMenu();
}

void AppDelegate::closeSettings() {
    if (settingsWindow) settingsWindow->hide();
}

void AppDelegate::openAbout() {
    if (aboutWindow) aboutWindow->hide();
    // Replacing the field lets the earlier window go.
    aboutWindow = std::make_unique<AboutWindow>(services.urlOpener);
    presentWindow(*aboutWindow);
}

void AppDelegate::openWebsite() { openWebAddress(services.urlOpener, kWebsiteURL); }

void AppDelegate::openFeedback() { openWebAddress(services.urlOpener, kFeedbackURL); }

void AppDelegate::offerModelDownload(std::function<void(bool)> completion) {
    if (!modelOffer) modelOffer = std::make_unique<ModelOffer>(ModelDownloader::shared());
    modelOffer->offer(std::move(completion));
}

}  // namespace talvo
