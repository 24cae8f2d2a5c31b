// The Settings window driven like a user would, offscreen, against the real config file
// and the real Secret Service.
#include "FakePlatform.h"
#include "FakeSecretStore.h"
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "base/AppLog.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "platform/SecretStore.h"
#include "ui/VolumeSlider.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace talvo;
using namespace talvo::test;

namespace {

const QString kOpenAIAccount = QStringLiteral("openai_api_key");
const QString kGroqAccount = QStringLiteral("groq_api_key");

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useFreshDataFolder();
        writeFile(Paths::fromEnvironment().config, Config::templateText());
        Keychain(systemSecretStore()).set(QString(), kOpenAIAccount);
        Keychain(systemSecretStore()).set(QString(), kGroqAccount);
        d = std::make_unique<AppDelegate>(platform.services());
        d->statusItem = platform.statusBar.makeStatusItem();
        d->settings.load();
        d->statusLine = QStringLiteral("Klaar");
    }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }

    // The user picks an item from the pop-up.
    static void choose(QComboBox* popup, int index) {
        ASSERT_LT(index, popup->count());
        popup->setCurrentIndex(index);
        Q_EMIT popup->activated(index);
    }
    void click(const char* button) const {
        auto* b = d->settingsWindow->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static nlohmann::json config() {
        return nlohmann::json::parse(readFile(Paths::fromEnvironment().config).toStdString());
    }

    FakePlatform platform;
    std::unique_ptr<AppDelegate> d;
};

TEST_F(SettingsWindowTest, FreshConfigurationShowsTheDefaultsInThePartsFrames) {
    d->openSettings();
    QWidget* w = d->settingsWindow.get();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Talvo-instellingen");
    EXPECT_EQ(w->size(), QSize(480, 506));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());

    EXPECT_EQ(d->langPopup->currentText(), "Nederlands");
    EXPECT_EQ(d->providerPopup->currentText(), "OpenAI");
    EXPECT_EQ(d->modelPopup->count(), 3);
    EXPECT_EQ(d->modelPopup->currentText(), "gpt-4o-transcribe (beste)");
    EXPECT_EQ(d->enginePopup->currentText(), "Automatisch (cloud, lokaal als reserve)");
    EXPECT_TRUE(d->duckCheck->isChecked());
    EXPECT_EQ(d->duckCheck->text(), "Muziek dempen tijdens opname");
    EXPECT_DOUBLE_EQ(d->duckSlider->doubleValue(), 0.08);
    EXPECT_DOUBLE_EQ(d->duckSlider->maximum() / VolumeSlider::kStepsPerUnit, 0.3);
    EXPECT_EQ(d->duckPct->text(), "8%");
    EXPECT_EQ(d->apiField->text(), "");
    EXPECT_EQ(d->apiField->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->apiField->placeholderText(), "sk-…");
    EXPECT_EQ(d->vocabView->toPlainText(), d->settings.config().vocabulary);
    EXPECT_EQ(d->costLabel->text(),
              "Kosten met eigen sleutel: ± $0,36 (≈ €0,33) per uur spraak · lokale Whisper is altijd gratis");

    // The layout's bottom-left frames, flipped into the 506-point-high content.
    const std::pair<QWidget*, QRect> frames[] = {
        {d->langPopup, {180, 14, 280, 26}},
        {d->providerPopup, {180, 48, 280, 26}},
        {d->apiField, {20, 114, 440, 24}},
        {d->modelPopup, {180, 152, 280, 26}},
        {d->costLabel, {20, 184, 448, 28}},
        {d->enginePopup, {180, 210, 280, 26}},
        {d->vocabView, {20, 268, 440, 84}},
        {d->duckCheck, {20, 368, 440, 18}},
        {d->duckSlider, {180, 400, 230, 20}},
        {d->duckPct, {420, 401, 45, 17}},
        {w->findChild<QPushButton*>("saveButton"), {360, 454, 100, 32}},
        {w->findChild<QPushButton*>("cancelButton"), {250, 454, 100, 32}},
        {w->findChild<QPushButton*>("keyPageButton"), {330, 86, 130, 24}},
    };
    for (const auto& [widget, rect] : frames) {
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), rect) << widget->metaObject()->className();
        EXPECT_EQ(widget->window(), w);
    }
}

TEST_F(SettingsWindowTest, NoOneLineLabelIsCutOffInEitherLanguage) {
    for (const char* lang : {"nl", "en"}) {
        setInterfaceLanguage(QString::fromLatin1(lang));
        d->openSettings();
        for (const QLabel* label : d->settingsWindow->findChildren<QLabel*>()) {
            if (label->wordWrap()) continue;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << lang << ": " << label->text().toStdString();
        }
    }
}

TEST_F(SettingsWindowTest, ValuesNotOfferedShowAndSaveAsTheFirstItem) {
    writeFile(Paths::fromEnvironment().config, R"({"app_language": "de", "provider": "azure", "openai_model": "gpt-9",
                              "engine": "turbo", "duck_volume": 0.2})");
    d->openSettings();
    EXPECT_EQ(d->langPopup->currentIndex(), 0);
    EXPECT_EQ(d->providerPopup->currentIndex(), 0);
    EXPECT_EQ(d->modelPopup->currentIndex(), 0);
    EXPECT_EQ(d->enginePopup->currentIndex(), 0);
    click("saveButton");
    const auto cfg = config();
    EXPECT_EQ(cfg["app_language"], "nl");
    EXPECT_EQ(cfg["provider"], "openai");
    EXPECT_EQ(cfg["openai_model"], "gpt-4o-transcribe");
    EXPECT_EQ(cfg["engine"], "auto");
}

TEST_F(SettingsWindowTest, ChoosingGroqShowsItsModelKeyFormStoredKeyAndPrice) {
    Keychain(systemSecretStore()).set(QStringLiteral("gsk_stored"), kGroqAccount);
    d->openSettings();
    choose(d->providerPopup, 1);
    EXPECT_EQ(d->providerPopup->currentText(), "Groq (voordeligste)");
    ASSERT_EQ(d->modelPopup->count(), 1);
    EXPECT_EQ(d->modelPopup->currentText(), "whisper-large-v3-turbo (snel & spotgoedkoop)");
    EXPECT_EQ(d->apiField->placeholderText(), "gsk_…");
    EXPECT_EQ(d->apiField->text(), "gsk_stored");
    EXPECT_TRUE(d->costLabel->text().contains("$0,04 (≈ €0,04)")) << d->costLabel->text().toStdString();
}

TEST_F(SettingsWindowTest, PriceHintFollowsTheOpenAIModel) {
    d->openSettings();
    const std::pair<int, const char*> cases[] = {
        {1, "$0,18 (≈ €0,17)"}, {2, "$0,36 (≈ €0,33)"}, {0, "$0,36 (≈ €0,33)"}};
    for (const auto& [index, price] : cases) {
        choose(d->modelPopup, index);
        EXPECT_TRUE(d->costLabel->text().contains(QString::fromUtf8(price))) << index;
    }

    setInterfaceLanguage(QStringLiteral("en"));
    d->openSettings();
    choose(d->modelPopup, 1);
    EXPECT_EQ(d->modelPopup->currentText(), "gpt-4o-mini-transcribe (cheaper)");
    EXPECT_EQ(d->costLabel->text(),
              "Cost with your own key: ~ $0,18 (≈ €0,17) per hour of speech · local Whisper is always free");
}

TEST_F(SettingsWindowTest, SliderShowsWholePercentAndSavesTwoDecimals) {
    struct Case {
        double value;
        const char* label;
        double saved;
    };
    for (const Case& c : {Case{0.3, "30%", 0.3}, Case{0.125, "13%", 0.13}, Case{0.0, "0%", 0.0}}) {
        d->openSettings();
        d->duckSlider->setDoubleValue(c.value);  // as a drag would
        EXPECT_EQ(d->duckPct->text(), c.label);
        click("saveButton");
        EXPECT_DOUBLE_EQ(config()["duck_volume"].get<double>(), c.saved) << c.value;
    }
    // The saved value comes back on the next opening.
    d->openSettings();
    EXPECT_DOUBLE_EQ(d->duckSlider->doubleValue(), 0.0);
}

TEST_F(SettingsWindowTest, KeyIsStoredTrimmedAndAnEmptyFieldRemovesIt) {
    d->openSettings();
    d->apiField->setText(QStringLiteral("  sk-new-key \n"));  // pasted with a line break
    click("saveButton");
    EXPECT_EQ(Keychain(systemSecretStore()).get(kOpenAIAccount), QStringLiteral("sk-new-key"));
    EXPECT_FALSE(readFile(Paths::fromEnvironment().config).contains("sk-new-key"));

    d->openSettings();
    EXPECT_EQ(d->apiField->text(), "sk-new-key");
    d->apiField->clear();
    click("saveButton");
    EXPECT_EQ(Keychain(systemSecretStore()).get(kOpenAIAccount), std::nullopt);
    EXPECT_EQ(systemSecretStore().lookup(Keychain::service(), kOpenAIAccount), std::nullopt);
}

TEST_F(SettingsWindowTest, AKeyTheStoreRefusesIsReportedAndStaysInTheOpenWindow) {
    FakeSecretStore locked;
    locked.refuseWrites = true;
    d = std::make_unique<AppDelegate>(platform.services(), locked);
    d->statusItem = platform.statusBar.makeStatusItem();
    d->settings.load();
    d->openSettings();
    d->apiField->setText(QStringLiteral("sk-new-key"));
    click("saveButton");

    EXPECT_EQ(d->statusLine, "⚠️ API-sleutel niet bewaard - is je sleutelring ontgrendeld?");
    EXPECT_EQ(platform.soundPlayer.played.back().first, "Basso");
    EXPECT_TRUE(d->settingsWindow->isVisible());
    EXPECT_EQ(d->apiField->text(), "sk-new-key");
    appLogFlush();
    EXPECT_TRUE(readFile(Paths::fromEnvironment().log).contains("API-sleutel niet bewaard: sleutelring weigerde"));
    EXPECT_FALSE(readFile(Paths::fromEnvironment().log).contains("Instellingen bewaard via venster"));
}

TEST_F(SettingsWindowTest, SwitchingProviderReplacesTheTypedKey) {
    Keychain(systemSecretStore()).set(QStringLiteral("sk-stored"), kOpenAIAccount);
    d->openSettings();
    EXPECT_EQ(d->apiField->text(), "sk-stored");
    d->apiField->setText(QStringLiteral("sk-typed"));
    choose(d->providerPopup, 1);
    EXPECT_EQ(d->apiField->text(), "");
    choose(d->providerPopup, 0);
    EXPECT_EQ(d->apiField->text(), "sk-stored");

    choose(d->providerPopup, 1);
    d->apiField->setText(QStringLiteral("gsk_new"));
    click("saveButton");
    EXPECT_EQ(Keychain(systemSecretStore()).get(kGroqAccount), QStringLiteral("gsk_new"));
    EXPECT_EQ(Keychain(systemSecretStore()).get(kOpenAIAccount), QStringLiteral("sk-stored"));
    EXPECT_EQ(config()["provider"], "groq");
    EXPECT_EQ(config()["groq_model"], "whisper-large-v3-turbo");
}

TEST_F(SettingsWindowTest, CancelAndTheCloseButtonWriteNothing) {
    Keychain(systemSecretStore()).set(QStringLiteral("sk-stored"), kOpenAIAccount);
    const QByteArray before = readFile(Paths::fromEnvironment().config);
    const QString vocabulary = d->settings.config().vocabulary;
    const auto edit = [this] {
        choose(d->langPopup, 1);
        choose(d->providerPopup, 1);
        d->apiField->setText(QStringLiteral("gsk_typed"));
        choose(d->enginePopup, 2);
        d->vocabView->setPlainText(QStringLiteral("Van der Berg"));
        d->duckCheck->setChecked(false);
        d->duckSlider->setDoubleValue(0.25);
    };

    d->openSettings();
    edit();
    click("cancelButton");
    EXPECT_FALSE(d->settingsWindow->isVisible());

    d->openSettings();
    EXPECT_EQ(d->langPopup->currentText(), "Nederlands");
    EXPECT_EQ(d->providerPopup->currentText(), "OpenAI");
    EXPECT_EQ(d->apiField->text(), "sk-stored");
    EXPECT_EQ(d->vocabView->toPlainText(), vocabulary);
    EXPECT_TRUE(d->duckCheck->isChecked());
    EXPECT_EQ(d->duckPct->text(), "8%");
    edit();
    d->settingsWindow->close();
    EXPECT_FALSE(d->settingsWindow->isVisible());
    EXPECT_NE(d->settingsWindow, nullptr);  // hidden, not gone

    EXPECT_EQ(readFile(Paths::fromEnvironment().config), before);
    EXPECT_EQ(Keychain(systemSecretStore()).get(kOpenAIAccount), QStringLiteral("sk-stored"));
    EXPECT_EQ(Keychain(systemSecretStore()).get(kGroqAccount), std::nullopt);
    EXPECT_EQ(interfaceLanguage(), "nl");
    EXPECT_EQ(d->statusLine, "Klaar");
}

TEST_F(SettingsWindowTest, ReturnSavesAndEnglishTakesEffectAtOnce) {
    d->openSettings();
    choose(d->langPopup, 1);
    QTest::keyClick(d->apiField, Qt::Key_Return);

    EXPECT_FALSE(d->settingsWindow->isVisible());
    EXPECT_EQ(interfaceLanguage(), "en");
    EXPECT_EQ(config()["app_language"], "en");
    EXPECT_EQ(d->statusLine, "Settings saved");
    QMenu* menu = platform.statusBar.last->menu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), "Settings saved");
    bool english = false;
    for (const QAction* a : menu->actions()) english |= a->text() == QStringLiteral("Settings…");
    EXPECT_TRUE(english);
    appLogFlush();
    EXPECT_TRUE(readFile(Paths::fromEnvironment().log).contains(" Instellingen bewaard via venster\n"));

    // The hidden window keeps its Dutch texts; the next one is English.
    EXPECT_EQ(d->settingsWindow->windowTitle(), "Talvo-instellingen");
    d->openSettings();
    EXPECT_EQ(d->settingsWindow->windowTitle(), "Talvo Settings");
    EXPECT_EQ(d->langPopup->currentText(), "English");
    EXPECT_EQ(d->enginePopup->currentText(), "Automatic (cloud, local as backup)");
}

TEST_F(SettingsWindowTest, SaveWritesTheChosenValues) {
    d->openSettings();
    choose(d->modelPopup, 1);
    choose(d->enginePopup, 1);
    EXPECT_EQ(d->enginePopup->currentText(), "Alleen cloud");
    d->vocabView->setPlainText(QStringLiteral("  Talvo\nKubernetes  "));
    d->duckCheck->setChecked(false);
    click("saveButton");

    const auto cfg = config();
    EXPECT_EQ(cfg["engine"], "openai");
    EXPECT_EQ(cfg["openai_model"], "gpt-4o-mini-transcribe");
    EXPECT_EQ(cfg["vocabulary"], "  Talvo\nKubernetes  ");
    EXPECT_EQ(cfg["duck_enabled"], false);
    EXPECT_EQ(d->statusLine, "Instellingen bewaard");
}

TEST_F(SettingsWindowTest, EachOpeningBuildsANewWindowAroundTheSameControls) {
    d->openSettings();
    const QPointer<QWidget> first = d->settingsWindow.get();
    QLineEdit* field = d->apiField;
    d->openSettings();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(d->apiField.data(), field);
    EXPECT_EQ(field->window(), d->settingsWindow.get());
    EXPECT_TRUE(field->isVisibleTo(d->settingsWindow.get()));
    int visible = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) visible += w->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1);
}

TEST_F(SettingsWindowTest, KeyButtonOpensTheChosenProvidersKeyPage) {
    d->openSettings();
    click("keyPageButton");
    choose(d->providerPopup, 1);
    click("keyPageButton");
    ASSERT_EQ(platform.urlOpener.opened.size(), 2u);
    EXPECT_EQ(platform.urlOpener.opened[0], QUrl(QStringLiteral(TALVO_OPENAI_KEYS_URL)));
    EXPECT_EQ(platform.urlOpener.opened[0].path(), "/api-keys");
    EXPECT_EQ(platform.urlOpener.opened[1], QUrl(QStringLiteral(TALVO_GROQ_KEYS_URL)));
    EXPECT_EQ(platform.urlOpener.opened[1].path(), "/keys");
}

}  // namespace
