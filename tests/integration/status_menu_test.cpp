// The status item's menu as data: titles, actions, marks and keys, built by a whole
// application against the real config file and Secret Service.
#include "AppHarness.h"

#include "base/Language.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "config/Settings.h"
#include "dictation/Dictation.h"
#include "platform/SecretStore.h"
#include "ui/LevelView.h"
#include "ui/MessageHUD.h"
#include "ui/RecordingHUD.h"
#include "ui/TalvoIcon.h"
#include "ui/TrayMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

// A whole application on fakes (no tray runs offscreen); the config file, the Secret
// Service and the key tables are real.
class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<AppHarness>();
        h->platform.secretStore = &systemSecretStore();
        h->storeKey("openai_api_key", "");
        h->storeKey("groq_api_key", "");
    }

    void writeConfig(const QByteArray& json) { h->writeConfig(json); }

    Application& launch() {
        h->platform.statusBar.available = trayAvailable;
        h->platform.loginItem.enabled = loginEnabled;
        h->platform.loginItem.failure = loginFailure;
        return h->launch();
    }

    QMenu& menu() const {
        EXPECT_NE(h->platform.statusBar.last->menu, nullptr);
        EXPECT_EQ(h->platform.statusBar.last->menu, h->app->trayMenu()->menu());
        return *h->platform.statusBar.last->menu;
    }
    QAction* item(int number) const { return menu().actions().at(number - 1); }
    // The entries shown: the custom hotkey is there only once a key has been captured.
    QList<QAction*> submenu(int number) const {
        QList<QAction*> shown;
        for (QAction* a : item(number)->menu()->actions()) {
            if (a->isVisible()) shown.append(a);
        }
        return shown;
    }
    FakeStatusItem& statusItem() const { return *h->platform.statusBar.last; }
    Dictation& dictation() const { return h->app->dictation(); }
    Settings& settings() const { return h->app->settings(); }

    bool trayAvailable = true;
    bool loginEnabled = false;
    std::optional<Error> loginFailure;
    std::unique_ptr<AppHarness> h;
    FakePlatform* fake() const { return &h->platform; }
};

TEST_F(StatusMenuTest, FreshDutchStart) {
    launch();
    EXPECT_EQ(statusItem().autosaveName, "Talvo");
    EXPECT_EQ(statusItem().image.cacheKey(), TalvoIcon::menuBar("mic").cacheKey());

    struct Row {
        QString title;  // empty: a separator
        bool enabled;
        bool checkable = false;
        bool checked = false;
        QKeySequence key = {};
    };
    const std::vector<Row> rows = {
        {"Klaar - druk op de sneltoets om te dicteren", false},
        {"Engine: lokale Whisper (large-v3-turbo) · Nederlands", false},
        {"🌐 Taal / Language", true},
        {"", false},
        {"Start opname  (Rechter Super)", true},
        {"Plak laatste tekst opnieuw", false},
        {"Laatste opname opnieuw transcriberen", false},
        {"Geschiedenis…", true},
        {"", false},
        {"Sneltoets", true},
        {"Muziek dempen tijdens opname", true, true, true},
        {"", false},
        {"Instellingen…", true, false, false, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Start bij inloggen", true, true, false},
        {"Feedback of idee insturen…", true},
        {"Over Talvo…", true},
        {"", false},
        {"Stop Talvo", true, false, false, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    const QList<QAction*> actions = menu().actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QAction* a = actions[static_cast<qsizetype>(i)];
        if (rows[i].title.isEmpty()) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->text(), rows[i].title);
        EXPECT_EQ(a->isEnabled(), rows[i].enabled);
        EXPECT_EQ(a->isCheckable() && a->isChecked(), rows[i].checked);
        EXPECT_EQ(a->shortcut(), rows[i].key);
        if (!rows[i].key.isEmpty()) {
            EXPECT_TRUE(a->isShortcutVisibleInContextMenu());
        }
    }

    const QList<QAction*> languages = submenu(3);
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(languages[0]->text(), "🇳🇱 Nederlands");
    EXPECT_EQ(languages[0]->data().toString(), "nl");
    EXPECT_TRUE(languages[0]->isChecked());
    EXPECT_EQ(languages[1]->text(), "🇬🇧 English");
    EXPECT_FALSE(languages[1]->isChecked());

    const QList<QAction*> hotkeys = submenu(10);
    // Five keys, a separator, no custom entry, choose another; a separator and the mode.
    ASSERT_EQ(hotkeys.size(), 9);
    EXPECT_EQ(hotkeys[0]->text(), "Rechter Super");
    EXPECT_EQ(hotkeys[0]->data().toString(), "rechter-command");
    EXPECT_TRUE(hotkeys[0]->isChecked());
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(hotkeys[i]->isChecked()) << i;
    EXPECT_TRUE(hotkeys[5]->isSeparator());
    EXPECT_EQ(hotkeys[6]->text(), "Andere toets kiezen…");
    EXPECT_TRUE(hotkeys[6]->isEnabled());
    EXPECT_TRUE(hotkeys[7]->isSeparator());
    EXPECT_EQ(hotkeys[8]->text(), "Werking");
}

TEST_F(StatusMenuTest, EngineLineFollowsEngineProviderAndStoredKey) {
    struct Case {
        QByteArray config;
        QString account;
        QString engineLine;
    };
    const std::vector<Case> cases = {
        {R"({"app_language": "en", "engine": "auto", "provider": "groq"})", "groq_api_key",
         "Engine: Groq whisper-large-v3-turbo + local fallback · Nederlands"},
        {R"({"engine": "auto", "provider": "openai", "openai_model": "whisper-1"})", "openai_api_key",
         "Engine: OpenAI whisper-1 + lokale fallback · Nederlands"},
        {R"({"app_language": "en", "engine": "auto", "language": "auto"})", "openai_api_key",
         "Engine: OpenAI gpt-4o-transcribe + local fallback · Automatic"},
        {R"({"engine": "local", "provider": "openai"})", "openai_api_key",
         "Engine: lokale Whisper (large-v3-turbo) · Nederlands"},
        // The key of the other provider does not count.
        {R"({"engine": "auto", "provider": "groq"})", "openai_api_key",
         "Engine: lokale Whisper (large-v3-turbo) · Nederlands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        SetUp();
        writeConfig(c.config);
        h->storeKey(c.account, "sk-menu-test");
        launch();
        // The keyring answers on its own time; the menu follows when it does.
        EXPECT_TRUE(h->platform.mainQueue.runUntil([&] { return item(2)->text() == c.engineLine; }, 20))
            << item(2)->text().toStdString();
    }
    // The English start: every title English, from the status line on.
    SetUp();
    writeConfig(R"({"app_language": "en"})");
    launch();
    EXPECT_EQ(item(1)->text(), "Ready - press the hotkey to dictate");
    EXPECT_EQ(item(5)->text(), "Start recording  (Right Super)");
    EXPECT_EQ(item(6)->text(), "Paste last text again");
    EXPECT_EQ(item(8)->text(), "History…");
    EXPECT_EQ(item(10)->text(), "Hotkey");
    EXPECT_EQ(item(11)->text(), "Duck music while recording");
    EXPECT_EQ(item(13)->text(), "Settings…");
    EXPECT_EQ(item(14)->text(), "Start at login");
    EXPECT_EQ(item(15)->text(), "Send feedback or an idea…");
    EXPECT_EQ(item(16)->text(), "About Talvo…");
    EXPECT_EQ(item(18)->text(), "Quit Talvo");
    EXPECT_EQ(submenu(10)[6]->text(), "Choose another key…");
    EXPECT_EQ(submenu(10)[8]->text(), "Mode");
    EXPECT_TRUE(submenu(3)[1]->isChecked());
}

TEST_F(StatusMenuTest, PasteAgainIsOfferedOnceThereIsAText) {
    writeConfig(R"({"engine": "local"})");
    TranscriptionEngines local;
    local.local = [](const QString&, const Config&) -> TextResult { return QStringLiteral("hallo"); };
    local.localModelReady = [](const Config&) { return true; };
    local.localEngineAvailable = [] { return true; };
    local.background = [](std::function<void()> work) { work(); };
    Application& app = h->launch(local);
    EXPECT_FALSE(item(6)->isEnabled());
    app.dictation().toggle();
    fake()->audioInput.feed(1.0, 0.5f);
    fake()->mainQueue.runPending();
    app.dictation().toggle();
    fake()->mainQueue.runPending();
    ASSERT_EQ(app.dictation().lastText(), "hallo");
    EXPECT_TRUE(item(6)->isEnabled());
}

TEST_F(StatusMenuTest, WhileRecordingTheItemStopsAndLevelsReachTheMeter) {
    Application& app = launch();
    app.dictation().toggle();
    EXPECT_EQ(item(5)->text(), "Stop opname");
    EXPECT_TRUE(item(5)->isEnabled());
    EXPECT_EQ(statusItem().image.cacheKey(), TalvoIcon::menuBar("waveform").cacheKey());

    ASSERT_NE(app.recordingHud().panel(), nullptr);
    EXPECT_TRUE(app.recordingHud().panel()->isVisible());
    fake()->audioInput.feed(0.2, 0.5f);
    fake()->mainQueue.runPending();
    EXPECT_GT(app.recordingHud().levelView().history().back(), 0.5f);
    app.dictation().cancel();
    EXPECT_FALSE(app.recordingHud().panel()->isVisible());
    EXPECT_EQ(item(5)->text(), "Start opname  (Rechter Super)");
    EXPECT_EQ(statusItem().image.cacheKey(), TalvoIcon::menuBar("mic").cacheKey());
}

TEST_F(StatusMenuTest, CustomHotkeyEntryAppearsAfterACaptureAndStaysWithoutTheMark) {
    // What a capture of F5 leaves in the file.
    writeConfig(R"({"hotkey": "custom", "custom_keycode": 96, "custom_label": "F5", "custom_is_modifier": false})");
    launch();
    EXPECT_EQ(item(5)->text(), "Start opname  (F5)");
    QList<QAction*> hotkeys = submenu(10);
    ASSERT_EQ(hotkeys.size(), 10);
    EXPECT_EQ(hotkeys[6]->text(), "Aangepast: F5");
    EXPECT_EQ(hotkeys[6]->data().toString(), "custom");
    EXPECT_TRUE(hotkeys[6]->isChecked());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(hotkeys[i]->isChecked()) << i;

    settings().update("hotkey", "rechter-option");
    hotkeys = submenu(10);
    ASSERT_EQ(hotkeys.size(), 10);
    EXPECT_EQ(hotkeys[6]->text(), "Aangepast: F5");
    EXPECT_FALSE(hotkeys[6]->isChecked());
    const auto option = std::find_if(hotkeys.begin(), hotkeys.end(),
                                     [](QAction* a) { return a->data().toString() == "rechter-option"; });
    ASSERT_NE(option, hotkeys.end());
    EXPECT_TRUE((*option)->isChecked());
}

TEST_F(StatusMenuTest, PickingALanguageSwitchesEverythingAndIsSaved) {
    launch();
    QMenu* before = &menu();
    submenu(3)[1]->trigger();
    EXPECT_EQ(interfaceLanguage(), "en");
    EXPECT_TRUE(readFile(h->paths.config).contains(R"("app_language": "en")"));
    EXPECT_EQ(dictation().statusLine(), "Ready - press the hotkey to dictate");
    // The same menu, worded anew.
    EXPECT_EQ(&menu(), before);
    EXPECT_EQ(item(1)->text(), "Ready - press the hotkey to dictate");
    EXPECT_EQ(item(18)->text(), "Quit Talvo");
    EXPECT_TRUE(submenu(3)[1]->isChecked());
    EXPECT_FALSE(submenu(3)[0]->isChecked());
    EXPECT_TRUE(h->log().endsWith(" Taal gewijzigd naar en\n"));
}

TEST_F(StatusMenuTest, TheModeSubmenuSavesTheModeAndMarksIt) {
    launch();
    const auto modes = [&] { return submenu(10)[8]->menu()->actions(); };
    ASSERT_EQ(modes().size(), 3);
    EXPECT_EQ(modes()[0]->text(), "Aan/uit: druk = start/stop");
    EXPECT_EQ(modes()[1]->text(), "Vasthouden = opnemen");
    EXPECT_EQ(modes()[2]->text(), "Auto: tikken of vasthouden");
    EXPECT_TRUE(modes()[0]->isChecked());
    modes()[1]->trigger();
    EXPECT_TRUE(readFile(h->paths.config).contains(R"("hotkey_mode": "hold")"));
    EXPECT_EQ(settings().config().hotkeyMode, "hold");
    EXPECT_FALSE(modes()[0]->isChecked());
    EXPECT_TRUE(modes()[1]->isChecked());
    settings().update("app_language", "en");
    EXPECT_EQ(modes()[2]->text(), "Auto: tap or hold");
}

TEST_F(StatusMenuTest, DuckingTogglesInTheFileAndTheMark) {
    launch();
    item(11)->trigger();
    EXPECT_TRUE(readFile(h->paths.config).contains(R"("duck_enabled": false)"));
    EXPECT_FALSE(item(11)->isChecked());
    item(11)->trigger();
    EXPECT_TRUE(readFile(h->paths.config).contains(R"("duck_enabled": true)"));
    EXPECT_TRUE(item(11)->isChecked());
}

TEST_F(StatusMenuTest, StartAtLoginRegistersAndUnregistersAndShowsTheMark) {
    launch();
    item(14)->trigger();
    EXPECT_TRUE(fake()->loginItem.enabled);
    EXPECT_TRUE(item(14)->isChecked());
    item(14)->trigger();
    EXPECT_FALSE(fake()->loginItem.enabled);
    EXPECT_FALSE(item(14)->isChecked());
    EXPECT_TRUE(fake()->soundPlayer.played.empty());
}

TEST_F(StatusMenuTest, StartAtLoginFailureSoundsAndSaysWhy) {
    loginFailure = Error::talvo(20, "kan het autostart-bestand niet schrijven");
    launch();
    item(14)->trigger();
    ASSERT_EQ(fake()->soundPlayer.played.size(), 1u);
    EXPECT_EQ(fake()->soundPlayer.played[0].first, "Basso");
    EXPECT_FLOAT_EQ(fake()->soundPlayer.played[0].second, 0.5f);
    EXPECT_EQ(dictation().statusLine(), "⚠️ Login-item: kan het autostart-bestand niet schrijven");
    EXPECT_EQ(item(1)->text(), dictation().statusLine());
    EXPECT_FALSE(item(14)->isChecked());

    settings().update("app_language", "en");
    item(14)->trigger();
    EXPECT_EQ(dictation().statusLine(), "⚠️ Login item: kan het autostart-bestand niet schrijven");
}

TEST_F(StatusMenuTest, WithoutATrayTheUserIsToldOnce) {
    trayAvailable = false;
    Application& app = launch();
    // The item exists anyway, so it docks when a tray turns up.
    EXPECT_EQ(statusItem().image.cacheKey(), TalvoIcon::menuBar("mic").cacheKey());
    ASSERT_NE(app.messages().panel(), nullptr);
    EXPECT_TRUE(app.messages().panel()->isVisible());
    EXPECT_EQ(app.messages().text(), "Geen systeemvak: het menu van Talvo is niet te zien. De sneltoets werkt wel.");
    EXPECT_TRUE(h->log().contains("Geen systeemvak gevonden"));
    fake()->mainQueue.advance(8.0);
    EXPECT_FALSE(app.messages().panel()->isVisible());
}

}  // namespace
