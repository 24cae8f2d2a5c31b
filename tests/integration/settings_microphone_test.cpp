// The Settings window's microphone and history rows on the whole application (fakes):
// what the pop-up offers, in which order and words, and what Save stores.
#include "AppHarness.h"
#include "TextFit.h"

#include "ui/SettingsDialog.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace talvo;
using namespace talvo::test;

namespace {

QStringList titles(const QComboBox& popup) {
    QStringList list;
    for (int i = 0; i < popup.count(); ++i) list << popup.itemText(i);
    return list;
}

struct SettingsMicrophoneTest : ::testing::Test {
    AppHarness h;

    SettingsDialog& open(const QByteArray& config) {
        h.writeConfig(config);
        h.platform.audioInput.sources = {{"alsa_input.usb-Blue_Yeti", "Yeti Stereo Microphone"},
                                         {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio"}};
        h.launch(enginesThatNeverFinish());
        for (QAction* a : h.platform.statusBar.last->menu->actions()) {
            if (a->text().startsWith(QStringLiteral("Instellingen")) ||
                a->text().startsWith(QStringLiteral("Settings")))
                a->trigger();
        }
        EXPECT_NE(h.app->settingsDialog(), nullptr);
        return *h.app->settingsDialog();
    }
    Config saved() const { return Config::fromBytes(readFile(h.paths.config)); }
};

TEST_F(SettingsMicrophoneTest, TheDefaultComesFirstThenTheMicrophonesByTheirDescriptions) {
    SettingsDialog& d = open(R"({"app_language": "nl"})");
    EXPECT_EQ(titles(*d.microphonePopup()),
              (QStringList{"Systeemstandaard", "Yeti Stereo Microphone", "Built-in Audio"}));
    EXPECT_EQ(d.microphonePopup()->currentIndex(), 0);
    EXPECT_EQ(d.historySizeField()->value(), 50);
    EXPECT_EQ(cutOffTexts(d), std::vector<std::string>{});

    // Stored by the name, not by the words shown.
    d.microphonePopup()->setCurrentIndex(1);
    d.historySizeField()->setValue(0);
    d.saveButton()->click();
    EXPECT_EQ(saved().microphone, "alsa_input.usb-Blue_Yeti");
    EXPECT_EQ(saved().historySize, 0);

    // And chosen again the next time, in English too.
    h.app->settings().update(QStringLiteral("app_language"), QStringLiteral("en"));
    SettingsDialog& again = open(readFile(h.paths.config));
    EXPECT_EQ(titles(*again.microphonePopup()).front(), "System default");
    EXPECT_EQ(again.microphonePopup()->currentText(), "Yeti Stereo Microphone");
    EXPECT_EQ(again.historySizeField()->text(), "off");
    EXPECT_EQ(cutOffTexts(again), std::vector<std::string>{});
}

TEST_F(SettingsMicrophoneTest, AStoredMicrophoneThatIsGoneStaysChosenUntilTheUserPicksAnother) {
    SettingsDialog& d = open(R"({"microphone": "alsa_input.usb-Old_Headset"})");
    EXPECT_EQ(titles(*d.microphonePopup()).last(), "alsa_input.usb-Old_Headset (niet gevonden)");
    EXPECT_EQ(d.microphonePopup()->currentIndex(), d.microphonePopup()->count() - 1);
    // Saving something else keeps the choice for when the headset is back.
    d.saveButton()->click();
    EXPECT_EQ(saved().microphone, "alsa_input.usb-Old_Headset");

    SettingsDialog& again = open(readFile(h.paths.config));
    again.microphonePopup()->setCurrentIndex(0);
    again.saveButton()->click();
    EXPECT_EQ(saved().microphone, "");
}

}  // namespace
