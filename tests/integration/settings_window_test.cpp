// The Settings window driven like a user would, offscreen: the dialog on its own with a
// record and stored keys handed in, and its owner storing Save into the real config file
// and the real Secret Service.
#include "AppHarness.h"
#include "FakeSecretStore.h"
#include "TextFit.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "config/Config.h"
#include "config/Keychain.h"
#include "dictation/Dictation.h"
#include "platform/SecretStore.h"
#include "ui/SettingsDialog.h"
#include "ui/TrayMenu.h"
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
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using namespace talvo;
using namespace talvo::test;

namespace {

const QString kOpenAIAccount = QStringLiteral("openai_api_key");
const QString kGroqAccount = QStringLiteral("groq_api_key");

// The user picks an item from the pop-up.
void choose(QComboBox* popup, int index) {
    ASSERT_LT(index, popup->count());
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What a first start finds.
        fresh = Config::fromBytes(Config::templateText());
    }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }

    void click(QPushButton* button) const {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    FakeUrlOpener opener;
    std::map<QString, QString> keys;
    std::vector<QString> asked;
    SettingsDialog dialog{opener,
                          [this](const QString& provider, const std::function<void(std::optional<QString>)>& answer) {
                              asked.push_back(provider);
                              const auto found = keys.find(provider);
                              answer(found == keys.end() ? std::nullopt : std::optional(found->second));
                          }};
    QSignalSpy saves{&dialog, &SettingsDialog::saveRequested};
    Config fresh;
};

TEST_F(SettingsDialogTest, FreshConfigurationShowsTheDefaults) {
    dialog.present(fresh);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Talvo-instellingen");
    EXPECT_GE(dialog.width(), 480);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    EXPECT_EQ(dialog.languagePopup()->currentText(), "Nederlands");
    EXPECT_EQ(dialog.providerPopup()->currentText(), "OpenAI");
    EXPECT_EQ(dialog.modelPopup()->count(), 3);
    EXPECT_EQ(dialog.modelPopup()->currentText(), "gpt-4o-transcribe (beste)");
    EXPECT_EQ(dialog.enginePopup()->currentText(), "Automatisch (cloud, lokaal als reserve)");
    EXPECT_EQ(dialog.localModelPopup()->currentText(), "large-v3-turbo (1,6 GB)");
    EXPECT_TRUE(dialog.duckCheck()->isChecked());
    EXPECT_EQ(dialog.duckCheck()->text(), "Muziek dempen tijdens opname");
    EXPECT_DOUBLE_EQ(dialog.duckSlider()->doubleValue(), 0.08);
    EXPECT_DOUBLE_EQ(dialog.duckSlider()->maximum() / VolumeSlider::kStepsPerUnit, 0.3);
    EXPECT_EQ(dialog.duckPercentLabel()->text(), "8%");
    EXPECT_EQ(dialog.apiField()->text(), "");
    EXPECT_EQ(dialog.apiField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.apiField()->placeholderText(), "sk-…");
    EXPECT_EQ(dialog.vocabularyView()->toPlainText(), fresh.vocabulary);
    EXPECT_EQ(dialog.costLabel()->text(),
              "Kosten met eigen sleutel: ± $0,36 (≈ €0,33) per uur spraak · lokale Whisper is altijd gratis");
    EXPECT_EQ(asked, std::vector<QString>{"openai"});
    EXPECT_TRUE(dialog.saveButton()->isDefault());
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_FALSE(child->objectName().isEmpty()) << child->metaObject()->className();
    }
}

TEST_F(SettingsDialogTest, ControlsKeepTheirOrderAndTheirLabelsBesideThem) {
    dialog.present(fresh);
    const auto at = [&](const char* name) {
        const QWidget* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget ? widget->geometry() : QRect();
    };
    // Top to bottom, each row below the one before.
    const char* const rows[] = {"langPopup", "providerPopup", "apiField",        "modelPopup",
                                "costLabel", "enginePopup",   "localModelPopup", "spokenLanguagePopup",
                                "vocabView", "duckCheck",     "duckSlider",      "saveButton"};
    for (std::size_t i = 1; i < std::size(rows); ++i) {
        EXPECT_GE(at(rows[i]).top(), at(rows[i - 1]).bottom()) << rows[i - 1] << " / " << rows[i];
    }
    // Labels at the left of their control's row; the key's and the vocabulary's above them.
    const std::pair<const char*, const char*> beside[] = {
        {"languageLabel", "langPopup"}, {"providerLabel", "providerPopup"},     {"modelLabel", "modelPopup"},
        {"engineLabel", "enginePopup"}, {"localModelLabel", "localModelPopup"}, {"duckVolumeLabel", "duckSlider"},
        {"duckSlider", "duckPct"},      {"cancelButton", "saveButton"},
    };
    for (const auto& [left, right] : beside) {
        EXPECT_LT(at(left).right(), at(right).left()) << left;
        EXPECT_TRUE(at(left).top() <= at(right).center().y() && at(right).center().y() <= at(left).bottom()) << left;
    }
    for (const auto& [label, control] :
         {std::pair{"apiKeyLabel", "apiField"}, {"keyPageButton", "apiField"}, {"vocabularyLabel", "vocabView"}}) {
        EXPECT_LE(at(label).bottom(), at(control).top()) << label;
    }
    // Pop-ups line up in one column, whole-width rows span both, the buttons sit right.
    for (const char* popup : {"providerPopup", "modelPopup", "enginePopup", "localModelPopup", "duckSlider"}) {
        EXPECT_EQ(at(popup).left(), at("langPopup").left()) << popup;
    }
    EXPECT_EQ(at("apiField").left(), at("languageLabel").left());
    EXPECT_EQ(at("apiField").right(), at("langPopup").right());
    EXPECT_EQ(at("keyPageButton").right(), at("apiField").right());
    EXPECT_EQ(at("saveButton").right(), at("apiField").right());
}

TEST_F(SettingsDialogTest, NoTextIsCutOffInEitherLanguage) {
    for (const char* lang : {"nl", "en"}) {
        setInterfaceLanguage(QString::fromLatin1(lang));
        for (const int provider : {0, 1}) {
            dialog.present(fresh);
            choose(dialog.providerPopup(), provider);
            EXPECT_EQ(cutOffTexts(dialog), std::vector<std::string>{}) << lang << " " << provider;
        }
    }
}

TEST_F(SettingsDialogTest, ValuesNotOfferedShowAndSaveAsTheFirstItem) {
    Config odd = fresh;
    odd.appLanguage = QStringLiteral("de");
    odd.provider = QStringLiteral("azure");
    odd.model = QStringLiteral("gpt-9");
    odd.engine = QStringLiteral("turbo");
    odd.localModel = QStringLiteral("huge");
    dialog.present(odd);
    EXPECT_EQ(dialog.languagePopup()->currentIndex(), 0);
    EXPECT_EQ(dialog.providerPopup()->currentIndex(), 0);
    EXPECT_EQ(dialog.modelPopup()->currentIndex(), 0);
    EXPECT_EQ(dialog.enginePopup()->currentIndex(), 0);
    EXPECT_EQ(dialog.localModelPopup()->currentIndex(), 0);
    const SettingsEdit edit = dialog.edit();
    EXPECT_EQ(edit.appLanguage, "nl");
    EXPECT_EQ(edit.provider, "openai");
    EXPECT_EQ(edit.model, "gpt-4o-transcribe");
    EXPECT_EQ(edit.engine, "auto");
    EXPECT_EQ(edit.localModel, "large-v3-turbo");
}

// Every catalog model by name and disk size, in the interface language's numbers; the
// choice survives a change of language and is what Save hands over.
TEST_F(SettingsDialogTest, LocalModelRowListsTheCatalogWithSizesInTheLanguagesNumbers) {
    Config small = fresh;
    small.localModel = QStringLiteral("small");
    const std::pair<const char*, QStringList> languages[] = {
        {"nl", {"large-v3-turbo (1,6 GB)", "large-v3-turbo-q5_0 (574 MB)", "small (488 MB)", "base (148 MB)"}},
        {"en", {"large-v3-turbo (1.6 GB)", "large-v3-turbo-q5_0 (574 MB)", "small (488 MB)", "base (148 MB)"}},
    };
    for (const auto& [lang, titles] : languages) {
        setInterfaceLanguage(QString::fromLatin1(lang));
        dialog.present(small);
        QStringList shown;
        for (int i = 0; i < dialog.localModelPopup()->count(); ++i) shown << dialog.localModelPopup()->itemText(i);
        EXPECT_EQ(shown, titles) << lang;
        EXPECT_EQ(dialog.localModelPopup()->currentText(), titles.value(2)) << lang;
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("localModelLabel"))->text(),
                  QString::fromLatin1(lang) == "nl" ? "Lokaal model:" : "Local model:");
    }
    choose(dialog.localModelPopup(), 3);
    EXPECT_EQ(dialog.edit().localModel, "base");
}

TEST_F(SettingsDialogTest, ChoosingGroqShowsItsModelKeyFormStoredKeyAndPrice) {
    keys["groq"] = QStringLiteral("gsk_stored");
    dialog.present(fresh);
    choose(dialog.providerPopup(), 1);
    EXPECT_EQ(dialog.providerPopup()->currentText(), "Groq (voordeligste)");
    ASSERT_EQ(dialog.modelPopup()->count(), 1);
    EXPECT_EQ(dialog.modelPopup()->currentText(), "whisper-large-v3-turbo (snel & spotgoedkoop)");
    EXPECT_EQ(dialog.apiField()->placeholderText(), "gsk_…");
    EXPECT_EQ(dialog.apiField()->text(), "gsk_stored");
    EXPECT_TRUE(dialog.costLabel()->text().contains("$0,04 (≈ €0,04)")) << dialog.costLabel()->text().toStdString();
    EXPECT_EQ(dialog.edit().model, "whisper-large-v3-turbo");
}

TEST_F(SettingsDialogTest, PriceHintFollowsTheOpenAIModel) {
    dialog.present(fresh);
    const std::pair<int, const char*> cases[] = {
        {1, "$0,18 (≈ €0,17)"}, {2, "$0,36 (≈ €0,33)"}, {0, "$0,36 (≈ €0,33)"}};
    for (const auto& [index, price] : cases) {
        choose(dialog.modelPopup(), index);
        EXPECT_TRUE(dialog.costLabel()->text().contains(QString::fromUtf8(price))) << index;
    }

    setInterfaceLanguage(QStringLiteral("en"));
    dialog.present(fresh);
    choose(dialog.modelPopup(), 1);
    EXPECT_EQ(dialog.modelPopup()->currentText(), "gpt-4o-mini-transcribe (cheaper)");
    EXPECT_EQ(dialog.costLabel()->text(),
              "Cost with your own key: ~ $0,18 (≈ €0,17) per hour of speech · local Whisper is always free");
    EXPECT_EQ(dialog.edit().model, "gpt-4o-mini-transcribe");
}

TEST_F(SettingsDialogTest, SliderShowsWholePercentAndSavesTwoDecimals) {
    dialog.present(fresh);
    struct Case {
        double value;
        const char* label;
        double saved;
    };
    for (const Case& c : {Case{0.3, "30%", 0.3}, Case{0.125, "13%", 0.13}, Case{0.0, "0%", 0.0}}) {
        dialog.duckSlider()->setDoubleValue(c.value);  // as a drag would
        EXPECT_EQ(dialog.duckPercentLabel()->text(), c.label);
        EXPECT_DOUBLE_EQ(dialog.edit().duckVolume, c.saved) << c.value;
    }
    // The record's value shows at the next opening.
    Config quiet = fresh;
    quiet.duckVolume = 0.2;
    dialog.present(quiet);
    EXPECT_DOUBLE_EQ(dialog.duckSlider()->doubleValue(), 0.2);
    EXPECT_EQ(dialog.duckPercentLabel()->text(), "20%");
}

TEST_F(SettingsDialogTest, SaveHandsOverTheValuesAsTypedAndTheKeyTrimmed) {
    dialog.present(fresh);
    choose(dialog.modelPopup(), 1);
    choose(dialog.enginePopup(), 1);
    EXPECT_EQ(dialog.enginePopup()->currentText(), "Alleen cloud");
    EXPECT_EQ(dialog.spokenLanguagePopup()->currentText(), "Nederlands");
    choose(dialog.spokenLanguagePopup(), 0);
    EXPECT_EQ(dialog.spokenLanguagePopup()->currentText(), "Automatisch");
    dialog.vocabularyView()->setPlainText(QStringLiteral("  Talvo\nKubernetes  "));
    dialog.duckCheck()->setChecked(false);
    dialog.apiField()->setText(QStringLiteral("  sk-new-key \n"));  // pasted with a line break
    EXPECT_EQ(dialog.hotkeyModePopup()->currentText(), "Aan/uit: druk = start/stop");
    choose(dialog.hotkeyModePopup(), 1);
    EXPECT_EQ(dialog.panelPositionPopup()->currentText(), "Onderaan (midden)");
    choose(dialog.panelPositionPopup(), 1);
    EXPECT_FALSE(dialog.restoreClipboardCheck()->isChecked());
    dialog.restoreClipboardCheck()->setChecked(true);
    click(dialog.saveButton());

    EXPECT_EQ(saves.count(), 1);
    const SettingsEdit expected{QStringLiteral("nl"),
                                QStringLiteral("openai"),
                                QStringLiteral("sk-new-key"),
                                QStringLiteral("gpt-4o-mini-transcribe"),
                                QStringLiteral("openai"),
                                QStringLiteral("  Talvo\nKubernetes  "),
                                false,
                                0.08,
                                QStringLiteral("auto"),
                                QStringLiteral("large-v3-turbo"),
                                QString(),
                                50,
                                QStringLiteral("hold"),
                                QStringLiteral("top"),
                                true};
    EXPECT_EQ(dialog.edit(), expected);
    // Whether it stays open is the owner's call: a refused key must still be in its field.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.apiField()->text(), "  sk-new-key \n");

    dialog.apiField()->clear();
    EXPECT_EQ(dialog.edit().apiKey, "");
}

TEST_F(SettingsDialogTest, SwitchingProviderReplacesTheTypedKey) {
    keys["openai"] = QStringLiteral("sk-stored");
    dialog.present(fresh);
    EXPECT_EQ(dialog.apiField()->text(), "sk-stored");
    dialog.apiField()->setText(QStringLiteral("sk-typed"));
    choose(dialog.providerPopup(), 1);
    EXPECT_EQ(dialog.apiField()->text(), "");
    choose(dialog.providerPopup(), 0);
    EXPECT_EQ(dialog.apiField()->text(), "sk-stored");
    EXPECT_EQ(asked, (std::vector<QString>{"openai", "groq", "openai"}));

    choose(dialog.providerPopup(), 1);
    dialog.apiField()->setText(QStringLiteral("gsk_new"));
    const SettingsEdit edit = dialog.edit();
    EXPECT_EQ(edit.provider, "groq");
    EXPECT_EQ(edit.apiKey, "gsk_new");
    EXPECT_EQ(edit.model, "whisper-large-v3-turbo");
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseButtonOnlyHide) {
    keys["openai"] = QStringLiteral("sk-stored");
    const auto edit = [this] {
        choose(dialog.languagePopup(), 1);
        choose(dialog.providerPopup(), 1);
        dialog.apiField()->setText(QStringLiteral("gsk_typed"));
        choose(dialog.enginePopup(), 2);
        dialog.vocabularyView()->setPlainText(QStringLiteral("Van der Berg"));
        dialog.duckCheck()->setChecked(false);
        dialog.duckSlider()->setDoubleValue(0.25);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"cancel", [this] { click(dialog.cancelButton()); }},
        {"escape", [this] { QTest::keyClick(dialog.apiField(), Qt::Key_Escape); }},
        {"close", [this] { dialog.close(); }},
    };
    for (const auto& [way, leave] : ways) {
        dialog.present(fresh);
        EXPECT_EQ(dialog.languagePopup()->currentText(), "Nederlands") << way;
        EXPECT_EQ(dialog.providerPopup()->currentText(), "OpenAI") << way;
        EXPECT_EQ(dialog.apiField()->text(), "sk-stored") << way;
        EXPECT_EQ(dialog.vocabularyView()->toPlainText(), fresh.vocabulary) << way;
        EXPECT_TRUE(dialog.duckCheck()->isChecked()) << way;
        EXPECT_EQ(dialog.duckPercentLabel()->text(), "8%") << way;
        edit();
        leave();
        EXPECT_FALSE(dialog.isVisible()) << way;
    }
    EXPECT_EQ(saves.count(), 0);
}

TEST_F(SettingsDialogTest, ReturnSavesAndEachPresentSpeaksTheLanguageOfTheMoment) {
    dialog.present(fresh);
    choose(dialog.languagePopup(), 1);
    QTest::keyClick(dialog.apiField(), Qt::Key_Return);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(dialog.edit().appLanguage, "en");

    // Texts change at the next present, not before.
    setInterfaceLanguage(QStringLiteral("en"));
    EXPECT_EQ(dialog.windowTitle(), "Talvo-instellingen");
    Config english = fresh;
    english.appLanguage = QStringLiteral("en");
    dialog.present(english);
    EXPECT_EQ(dialog.windowTitle(), "Talvo Settings");
    EXPECT_EQ(dialog.languagePopup()->currentText(), "English");
    EXPECT_EQ(dialog.enginePopup()->currentText(), "Automatic (cloud, local as backup)");
    EXPECT_EQ(dialog.findChild<QLabel*>("duckVolumeLabel")->text(), "Remaining music volume:");
    EXPECT_EQ(dialog.saveButton()->text(), "Save");
    EXPECT_EQ(dialog.keyPageButton()->text(), "Create key ↗");
}

TEST_F(SettingsDialogTest, PresentingAgainShowsTheSameWindow) {
    dialog.present(fresh);
    QLineEdit* field = dialog.apiField();
    dialog.present(fresh);
    EXPECT_EQ(dialog.apiField(), field);
    EXPECT_EQ(field->window(), &dialog);
    int visible = 0;
    for (const QWidget* w : QApplication::topLevelWidgets()) visible += w->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1);
}

TEST_F(SettingsDialogTest, KeyButtonOpensTheChosenProvidersKeyPage) {
    dialog.present(fresh);
    click(dialog.keyPageButton());
    choose(dialog.providerPopup(), 1);
    click(dialog.keyPageButton());
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral(TALVO_OPENAI_KEYS_URL)));
    EXPECT_EQ(opener.opened[0].path(), "/api-keys");
    EXPECT_EQ(opener.opened[1], QUrl(QStringLiteral(TALVO_GROQ_KEYS_URL)));
    EXPECT_EQ(opener.opened[1].path(), "/keys");
    EXPECT_EQ(saves.count(), 0);
}

// The window's owner: Save stores into the config file and the secret store, then hides
// the window, or keeps it open when the store refused the key.
class SettingsSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.platform.secretStore = &systemSecretStore();
        h.storeKey(kOpenAIAccount, "");
        h.storeKey(kGroqAccount, "");
        launch();
    }
    void TearDown() override { setInterfaceLanguage(QStringLiteral("nl")); }
    // A new application, with Settings opened from its menu.
    void launch() {
        h.launch();
        h.app->dictation().showStatus(QStringLiteral("Klaar"));
        openSettings();
    }
    void openSettings() {
        menu()->actions().value(12)->trigger();  // "Instellingen…"
        dialog = h.app->settingsDialog();
        ASSERT_NE(dialog, nullptr);
    }
    QMenu* menu() const { return h.platform.statusBar.last->menu; }
    QString statusLine() const { return h.app->dictation().statusLine(); }
    std::optional<QString> storedKey(const QString& account) const {
        return Keychain(systemSecretStore()).get(account);
    }
    nlohmann::json config() const { return nlohmann::json::parse(readFile(h.paths.config).toStdString()); }

    AppHarness h;
    FakePlatform& platform = h.platform;
    SettingsDialog* dialog = nullptr;
};

TEST_F(SettingsSaveTest, SaveStoresEveryValueTheKeyOutsideTheFileAndHides) {
    choose(dialog->languagePopup(), 1);
    choose(dialog->providerPopup(), 1);
    dialog->apiField()->setText(QStringLiteral(" gsk_new\n"));
    choose(dialog->enginePopup(), 1);
    choose(dialog->localModelPopup(), 1);
    dialog->vocabularyView()->setPlainText(QStringLiteral("  Talvo\nKubernetes  "));
    dialog->duckCheck()->setChecked(false);
    dialog->duckSlider()->setDoubleValue(0.125);
    QTest::keyClick(dialog->apiField(), Qt::Key_Return);

    // The window goes once the keyring has taken the key.
    EXPECT_TRUE(platform.mainQueue.runUntil([&] { return !dialog->isVisible(); }, 20));
    const auto cfg = config();
    EXPECT_EQ(cfg["app_language"], "en");
    EXPECT_EQ(cfg["provider"], "groq");
    EXPECT_EQ(cfg["groq_model"], "whisper-large-v3-turbo");
    EXPECT_EQ(cfg["engine"], "openai");
    EXPECT_EQ(cfg["local_model"], "large-v3-turbo-q5_0");
    EXPECT_EQ(cfg["vocabulary"], "  Talvo\nKubernetes  ");
    EXPECT_EQ(cfg["duck_enabled"], false);
    EXPECT_DOUBLE_EQ(cfg["duck_volume"].get<double>(), 0.13);
    EXPECT_EQ(storedKey(kGroqAccount), QStringLiteral("gsk_new"));
    EXPECT_FALSE(readFile(h.paths.config).contains("gsk_new"));
    EXPECT_EQ(storedKey(kOpenAIAccount), std::nullopt);

    // English takes effect at once.
    EXPECT_EQ(interfaceLanguage(), "en");
    EXPECT_EQ(statusLine(), "Settings saved");
    QMenu* menu = platform.statusBar.last->menu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), "Settings saved");
    EXPECT_TRUE(h.log().contains(" Instellingen bewaard via venster\n"));

    // An empty field removes the stored key.
    openSettings();
    EXPECT_TRUE(platform.mainQueue.runUntil([&] { return dialog->apiField()->text() == "gsk_new"; }, 20));
    dialog->apiField()->clear();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(platform.mainQueue.runUntil([&] { return !dialog->isVisible(); }, 20));
    EXPECT_EQ(storedKey(kGroqAccount), std::nullopt);
    EXPECT_EQ(systemSecretStore().lookup(Keychain::service(), kGroqAccount), std::nullopt);
}

TEST_F(SettingsSaveTest, AKeyTheStoreRefusesIsReportedAndStaysInTheOpenWindow) {
    FakeSecretStore locked;
    locked.refuseWrites = true;
    platform.secretStore = &locked;
    launch();
    dialog->apiField()->setText(QStringLiteral("sk-new-key"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

    EXPECT_EQ(statusLine(), "⚠️ API-sleutel niet bewaard - is je sleutelring ontgrendeld?");
    EXPECT_EQ(platform.soundPlayer.played.back().first, "Basso");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->apiField()->text(), "sk-new-key");
    EXPECT_TRUE(h.log().contains("API-sleutel niet bewaard: sleutelring weigerde"));
    EXPECT_FALSE(h.log().contains("Instellingen bewaard via venster"));
}

TEST_F(SettingsSaveTest, CancelWritesNothing) {
    const QByteArray before = readFile(h.paths.config);
    choose(dialog->languagePopup(), 1);
    dialog->apiField()->setText(QStringLiteral("sk-typed"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(readFile(h.paths.config), before);
    EXPECT_EQ(storedKey(kOpenAIAccount), std::nullopt);
    EXPECT_EQ(interfaceLanguage(), "nl");
    EXPECT_EQ(statusLine(), "Klaar");
}

}  // namespace
