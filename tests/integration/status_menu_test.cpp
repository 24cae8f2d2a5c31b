// The status item's menu as data: titles, actions, marks and keys, built by a whole
// delegate against the real config file, Secret Service and autostart folder.
#include "FakePlatform.h"
#include "ManualMainQueue.h"
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "app/AppLog.h"
#include "app/ProcessValues.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "platform/SoundPlayer.h"
#include "platform/StatusItem.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "ui/MessageHUD.h"
#include "ui/TalvoIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

// No tray can run offscreen: the item only records what it was given.
class RecordingStatusItem final : public StatusItem {
public:
    void setAutosaveName(const QString& n) override { autosaveName = n; }
    void setImage(const QIcon& i) override { image = i; }
    void setMenu(QMenu* m) override { menu = m; }
    QString autosaveName;
    QIcon image;
    QMenu* menu = nullptr;
};

class RecordingStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeStatusItem() override {
        auto item = std::make_unique<RecordingStatusItem>();
        last = item.get();
        return item;
    }
    bool isAvailable() const override { return available; }
    RecordingStatusItem* last = nullptr;
    bool available = true;
};

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& name, float volume) override { played.emplace_back(name, volume); }
    std::vector<std::pair<QString, float>> played;
};

class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        useFreshDataFolder();
        Keychain::set(QString(), "openai_api_key");
        Keychain::set(QString(), "groq_api_key");
        QFile::remove(XdgAutostartLoginItem::entryPath());
        QDir(QFileInfo(XdgAutostartLoginItem::entryPath()).absolutePath()).removeRecursively();
        QFile::remove(QFileInfo(XdgAutostartLoginItem::entryPath()).absolutePath());
    }

    void writeConfig(const QByteArray& json) { writeFile(kConfigURL, json); }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(PlatformServices{clock, statusBar, sounds, loginItem, audioInput, outputVolume});
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    QMenu& menu() const {
        EXPECT_NE(statusBar.last->menu, nullptr);
        EXPECT_EQ(statusBar.last->menu, delegate->menu.data());
        return *statusBar.last->menu;
    }
    QAction* item(int number) const { return menu().actions().at(number - 1); }
    QList<QAction*> submenu(int number) const { return item(number)->menu()->actions(); }

    ManualMainQueue clock;
    RecordingStatusBar statusBar;
    RecordingSoundPlayer sounds;
    XdgAutostartLoginItem loginItem{QCoreApplication::applicationFilePath()};
    FakeAudioInput audioInput;
    FakeOutputVolume outputVolume;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(StatusMenuTest, FreshDutchStart) {
    launch();
    EXPECT_EQ(statusBar.last->autosaveName, "Talvo");
    EXPECT_EQ(statusBar.last->image.cacheKey(), TalvoIcon::menuBar("mic").cacheKey());

    struct Row {
        QString title;  // empty: a separator
        bool enabled;
        bool checkable = false;
        bool checked = false;
        QKeySequence key = {};
    };
    const std::vector<Row> rows = {
        {"Klaar - druk op de sneltoets om te dicteren", false},
        {"Engine: lokale Whisper (large-v3-turbo)", false},
        {"🌐 Taal / Language", true},
        {"", false},
        {"Start opname  (Rechter ⌘ Command)", true},
        {"Plak laatste tekst opnieuw", false},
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

    const QList<QAction*> hotkeys = submenu(8);
    ASSERT_EQ(hotkeys.size(), 7);  // five keys, a separator, no custom entry, choose another
    EXPECT_EQ(hotkeys[0]->text(), "Rechter ⌘ Command");
    EXPECT_EQ(hotkeys[0]->data().toString(), "rechter-command");
    EXPECT_TRUE(hotkeys[0]->isChecked());
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(hotkeys[i]->isChecked()) << i;
    EXPECT_TRUE(hotkeys[5]->isSeparator());
    EXPECT_EQ(hotkeys[6]->text(), "Andere toets kiezen…");
    EXPECT_TRUE(hotkeys[6]->isEnabled());
}

TEST_F(StatusMenuTest, EngineLineFollowsEngineProviderAndStoredKey) {
    struct Case {
        QByteArray config;
        QString account;
        QString engineLine;
    };
    const std::vector<Case> cases = {
        {R"({"app_language": "en", "engine": "auto", "provider": "groq"})", "groq_api_key",
         "Engine: Groq whisper-large-v3-turbo + local fallback"},
        {R"({"engine": "auto", "provider": "openai", "openai_model": "whisper-1"})", "openai_api_key",
         "Engine: OpenAI whisper-1 + lokale fallback"},
        {R"({"engine": "local", "provider": "openai"})", "openai_api_key", "Engine: lokale Whisper (large-v3-turbo)"},
        // The key of the other provider does not count.
        {R"({"engine": "auto", "provider": "groq"})", "openai_api_key", "Engine: lokale Whisper (large-v3-turbo)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        SetUp();
        writeConfig(c.config);
        Keychain::set("sk-menu-test", c.account);
        launch();
        EXPECT_EQ(item(2)->text(), c.engineLine);
    }
    // The English start: every title English, from the status line on.
    SetUp();
    writeConfig(R"({"app_language": "en"})");
    launch();
    EXPECT_EQ(item(1)->text(), "Ready - press the hotkey to dictate");
    EXPECT_EQ(item(5)->text(), "Start recording  (Right ⌘ Command)");
    EXPECT_EQ(item(6)->text(), "Paste last text again");
    EXPECT_EQ(item(8)->text(), "Hotkey");
    EXPECT_EQ(item(9)->text(), "Duck music while recording");
    EXPECT_EQ(item(11)->text(), "Settings…");
    EXPECT_EQ(item(12)->text(), "Start at login");
    EXPECT_EQ(item(13)->text(), "Send feedback or an idea…");
    EXPECT_EQ(item(14)->text(), "About Talvo…");
    EXPECT_EQ(item(16)->text(), "Quit Talvo");
    EXPECT_EQ(submenu(8).last()->text(), "Choose another key…");
    EXPECT_TRUE(submenu(3)[1]->isChecked());
}

TEST_F(StatusMenuTest, PasteAgainIsOfferedOnceThereIsAText) {
    AppDelegate& d = launch();
    d.lastText = "hallo";
    d.buildMenu();
    EXPECT_TRUE(item(6)->isEnabled());
}

TEST_F(StatusMenuTest, CustomHotkeyEntryAppearsAfterACaptureAndStaysWithoutTheMark) {
    // What a capture of F5 leaves in the file.
    writeConfig(R"({"hotkey": "custom", "custom_keycode": 96, "custom_label": "F5", "custom_is_modifier": false})");
    AppDelegate& d = launch();
    EXPECT_EQ(item(5)->text(), "Start opname  (F5)");
    QList<QAction*> hotkeys = submenu(8);
    ASSERT_EQ(hotkeys.size(), 8);
    EXPECT_EQ(hotkeys[6]->text(), "Aangepast: F5");
    EXPECT_EQ(hotkeys[6]->data().toString(), "custom");
    EXPECT_TRUE(hotkeys[6]->isChecked());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(hotkeys[i]->isChecked()) << i;

    Config::update("hotkey", "rechter-option");
    d.buildMenu();
    hotkeys = submenu(8);
    ASSERT_EQ(hotkeys.size(), 8);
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
    EXPECT_EQ(gLang, "en");
    EXPECT_EQ(Config::load(Config::KeyLookup::WithoutKey).appLanguage, "en");
    EXPECT_EQ(delegate->statusLine, "Ready - press the hotkey to dictate");
    // A new menu each time; the old one goes once control is back in the event loop.
    EXPECT_NE(&menu(), before);
    EXPECT_EQ(item(1)->text(), "Ready - press the hotkey to dictate");
    EXPECT_TRUE(submenu(3)[1]->isChecked());
    appLogFlush();
    EXPECT_TRUE(readFile(kLogURL).endsWith(" Taal gewijzigd naar en\n"));

    // Anything but a string is no language.
    delegate->pickLanguage(QVariant(3));
    EXPECT_EQ(gLang, "en");
}

TEST_F(StatusMenuTest, DuckingTogglesInTheFileAndTheMark) {
    launch();
    item(9)->trigger();
    EXPECT_FALSE(Config::load(Config::KeyLookup::WithoutKey).duckEnabled);
    EXPECT_FALSE(item(9)->isChecked());
    item(9)->trigger();
    EXPECT_TRUE(Config::load(Config::KeyLookup::WithoutKey).duckEnabled);
    EXPECT_TRUE(item(9)->isChecked());
}

TEST_F(StatusMenuTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
    launch();
    const QString entry = XdgAutostartLoginItem::entryPath();
    EXPECT_TRUE(entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/"));
    item(12)->trigger();
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(readFile(entry).contains("Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\""));
    EXPECT_TRUE(item(12)->isChecked());
    EXPECT_TRUE(sounds.played.empty());

    item(12)->trigger();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(item(12)->isChecked());
}

TEST_F(StatusMenuTest, StartAtLoginFailureSoundsAndSaysWhy) {
    // Root writes through any mode bits: a plain file where the folder belongs stops it.
    const QString folder = QFileInfo(XdgAutostartLoginItem::entryPath()).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    writeFile(folder, "not a folder");
    launch();
    item(12)->trigger();
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].first, "Basso");
    EXPECT_FLOAT_EQ(sounds.played[0].second, 0.5f);
    EXPECT_TRUE(delegate->statusLine.startsWith("⚠️ Login-item: ")) << delegate->statusLine.toStdString();
    EXPECT_GT(delegate->statusLine.size(), QString("⚠️ Login-item: ").size());
    EXPECT_EQ(item(1)->text(), delegate->statusLine);
    EXPECT_FALSE(item(12)->isChecked());
}

TEST_F(StatusMenuTest, WithoutATrayTheUserIsToldOnce) {
    statusBar.available = false;
    AppDelegate& d = launch();
    // The item exists anyway, so it docks when a tray turns up.
    EXPECT_EQ(statusBar.last->image.cacheKey(), TalvoIcon::menuBar("mic").cacheKey());
    ASSERT_NE(d.msgHud->panel(), nullptr);
    EXPECT_TRUE(d.msgHud->panel()->isVisible());
    EXPECT_EQ(d.msgHud->text(), "Geen systeemvak: het menu van Talvo is niet te zien. De sneltoets werkt wel.");
    appLogFlush();
    EXPECT_TRUE(readFile(kLogURL).contains("Geen systeemvak gevonden"));
    clock.advance(8.0);
    EXPECT_FALSE(d.msgHud->panel()->isVisible());
}

}  // namespace
